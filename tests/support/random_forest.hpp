// Seeded random trees and forests for stress tests, decoded from Prüfer sequences.
#pragma once

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/exhaustive_count.hpp"

namespace nolone::testing {

/// A uniformly random tree on the given labels, with its edges in random order and direction.
inline std::vector<Edge> random_tree(const std::vector<int>& labels, std::mt19937& rng) {
  const int size = static_cast<int>(labels.size());
  std::vector<Edge> edges;
  if (size < 2) {
    return edges;
  }
  std::uniform_int_distribution<int> pick(0, size - 1);
  std::vector<int> code(static_cast<std::size_t>(size - 2));
  std::vector<int> degree(static_cast<std::size_t>(size), 1);
  for (int& x : code) {
    x = pick(rng);
    ++degree[static_cast<std::size_t>(x)];
  }
  // Quadratic decoding is plenty for test sizes.
  for (const int x : code) {
    int leaf = 0;
    while (degree[static_cast<std::size_t>(leaf)] != 1) {
      ++leaf;
    }
    edges.emplace_back(leaf, x);
    --degree[static_cast<std::size_t>(leaf)];
    --degree[static_cast<std::size_t>(x)];
  }
  int first = -1;
  for (int v = 0; v < size; ++v) {
    if (degree[static_cast<std::size_t>(v)] == 1) {
      if (first < 0) {
        first = v;
      } else {
        edges.emplace_back(first, v);
      }
    }
  }
  for (auto& [u, v] : edges) {
    u = labels[static_cast<std::size_t>(u)];
    v = labels[static_cast<std::size_t>(v)];
    if (rng() % 2 == 0) {
      std::swap(u, v);
    }
  }
  std::shuffle(edges.begin(), edges.end(), rng);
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

/// The case as input text: the header, then one edge per line.
inline std::string to_input(const TreeCase& c) {
  std::string text = std::to_string(c.n) + " " + std::to_string(c.k) + "\n";
  for (const auto& [u, v] : c.edges) {
    text += std::to_string(u) + " " + std::to_string(v) + "\n";
  }
  return text;
}

}  // namespace nolone::testing
