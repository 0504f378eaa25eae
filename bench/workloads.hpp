// The standard benchmark workloads, as input text: random trees, paths and stars of 204 vertices
// with K uniform in 0..204, and tiny random trees of 1 to 4 vertices.
#pragma once

#include <random>
#include <string>
#include <string_view>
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

}  // namespace nolone::bench
