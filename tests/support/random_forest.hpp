// Seeded random trees and forests for stress tests, decoded from Prüfer sequences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/exhaustive_count.hpp"
#include "support/prufer_code.hpp"

namespace nolone::testing {

/// A uniformly random Prüfer code of a tree on 0..size-1 (size ≥ 2): size-2 entries.
inline PruferCode random_prufer_code(int size, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, size - 1);
  PruferCode code(static_cast<std::size_t>(size - 2));
  for (int& x : code) {
    x = pick(rng);
  }
  return code;
}

/// Puts `edges`, on 0..labels.size()-1, on the given labels, turns each one around with
/// probability 1/2 and shuffles their order.
inline void scatter_edges(std::vector<Edge>& edges, const std::vector<int>& labels, std::mt19937& rng) {
  for (auto& [u, v] : edges) {
    u = labels[static_cast<std::size_t>(u)];
    v = labels[static_cast<std::size_t>(v)];
    if (rng() % 2 == 0) {
      std::swap(u, v);
    }
  }
  std::shuffle(edges.begin(), edges.end(), rng);
}

/// A uniformly random tree on the given labels, with its edges in random order and direction.
inline std::vector<Edge> random_tree(const std::vector<int>& labels, std::mt19937& rng) {
  const int size = static_cast<int>(labels.size());
  if (size < 2) {
    return {};
  }
  std::vector<Edge> edges = decode_prufer_by_search(random_prufer_code(size, rng));
  scatter_edges(edges, labels, rng);
  return edges;
}

/// As random_tree on the labels 1..size, decoded in linear time, for trees of any size.
inline std::vector<Edge> large_random_tree(int size, std::mt19937& rng) {
  if (size < 2) {
    return {};
  }
  std::vector<Edge> edges = decode_prufer(random_prufer_code(size, rng));
  std::vector<int> labels(static_cast<std::size_t>(size));
  std::iota(labels.begin(), labels.end(), 1);
  scatter_edges(edges, labels, rng);
  return edges;
}

/// N−1 random edges on the slots 0..n: two random trees on a random split of the slots, so
/// vertex 1 may be a leaf, an inner vertex or alone, and vertex 0 is used like any other.
inline std::vector<Edge> random_forest(int n, std::mt19937& rng) {
  std::vector<int> slots(static_cast<std::size_t>(n) + 1);
  std::iota(slots.begin(), slots.end(), 0);
  std::shuffle(slots.begin(), slots.end(), rng);
  const auto split = std::uniform_int_distribution<std::size_t>(1, slots.size() - 1)(rng);
  std::vector<Edge> edges = random_tree({slots.begin(), slots.begin() + static_cast<long>(split)}, rng);
  const std::vector<Edge> second = random_tree({slots.begin() + static_cast<long>(split), slots.end()}, rng);
  edges.insert(edges.end(), second.begin(), second.end());
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

/// A uniformly random tree on the vertices first..first + size − 1, as 64-bit pairs, the way a
/// library caller gives them.
inline std::vector<std::pair<std::int64_t, std::int64_t>> random_tree_from(std::int64_t first, int size,
                                                                           std::mt19937& rng) {
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  for (const auto& [u, v] : large_random_tree(size, rng)) {
    edges.emplace_back(first + u - 1, first + v - 1);
  }
  return edges;
}

/// The case as input text: the header, then one edge per line.
inline std::string to_input(const TreeCase& c) {
  std::string text = std::to_string(c.n) + " " + std::to_string(c.k) + "\n";
  for (const auto& [u, v] : c.edges) {
    text += std::to_string(u) + " " + std::to_string(v) + "\n";
  }
  return text;
}

}  // namespace nolone::testing
