// The standard benchmark workloads, as input text: random trees, paths and stars of 204 vertices
// with K uniform in 0..204, and tiny random trees of 1 to 4 vertices; and the large ones, a
// random tree, a path, a caterpillar, a binary tree or a star of any size N with a given K.
// Time: O(N) per large case.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/random_forest.hpp"

namespace nolone::bench {

inline constexpr int LARGEST = 204;

/// `cases` cases of the workload `kind` ("random", "path", "star" or "tiny"), or "" for an
/// unknown kind. `fixed_k` ≥ 0 gives every case that K instead of a random one.
inline std::string workload(std::string_view kind, long cases, unsigned seed, int fixed_k = -1) {
  std::mt19937 rng(seed);
  std::vector<int> labels;
  std::vector<testing::Edge> fixed;
  for (int v = 1; v <= LARGEST; ++v) {
    labels.push_back(v);
    if (v > 1) {
      fixed.emplace_back(kind == "path" ? v - 1 : 1, v);
    }
  }
  std::string text;
  for (long i = 0; i < cases; ++i) {
    testing::TreeCase c;
    if (kind == "tiny") {
      c.n = std::uniform_int_distribution<int>(1, 4)(rng);
      c.k = std::uniform_int_distribution<int>(0, c.n + 1)(rng);
      c.edges = testing::random_tree({labels.begin(), labels.begin() + c.n}, rng);
    } else if (kind == "random" || kind == "path" || kind == "star") {
      c.n = LARGEST;
      c.k = fixed_k >= 0 ? fixed_k : std::uniform_int_distribution<int>(0, LARGEST)(rng);
      c.edges = kind == "random" ? testing::random_tree(labels, rng) : fixed;
    } else {
      return "";
    }
    text += testing::to_input(c);
  }
  return text;
}

/// `cases` cases of the large workload `kind`, or "" for an unknown kind: "big-random", a
/// uniformly random tree on the vertices 1..n with its edges in random order and direction;
/// "big-path", the path 1–2–…–n; "big-caterpillar", the path 1–2–…–n/2 with every other vertex
/// a leg on a random one of it; "big-binary", vertex v below v/2; "big-star", every vertex on 1.
/// Every case has the given n ≥ 1 and k.
inline std::string large_workload(std::string_view kind, long cases, unsigned seed, int n, int k) {
  if (kind != "big-random" && kind != "big-path" && kind != "big-caterpillar" && kind != "big-binary" &&
      kind != "big-star") {
    return "";
  }
  std::mt19937 rng(seed);
  std::string text;
  for (long i = 0; i < cases; ++i) {
    std::vector<testing::Edge> edges;
    if (kind == "big-random") {
      edges = testing::large_random_tree(n, rng);
    } else {
      edges.reserve(static_cast<std::size_t>(n));
      const int spine = std::max(1, n / 2);
      for (int v = 2; v <= n; ++v) {
        int parent = 1;
        if (kind == "big-path" || (kind == "big-caterpillar" && v <= spine)) {
          parent = v - 1;
        } else if (kind == "big-caterpillar") {
          parent = std::uniform_int_distribution<int>(1, spine)(rng);
        } else if (kind == "big-binary") {
          parent = v / 2;
        }
        edges.emplace_back(parent, v);
      }
    }
    text += testing::to_input({n, k, std::move(edges)});
  }
  return text;
}

}  // namespace nolone::bench
