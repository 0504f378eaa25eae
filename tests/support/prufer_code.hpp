// Decoding Prüfer codes into trees: a plain quadratic decoder and a linear one for large trees.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace nolone::testing {

/// A Prüfer code of a tree on the vertices 0..size-1: size-2 entries, each in 0..size-1.
using PruferCode = std::vector<int>;

/// The degree each vertex of the tree of `code` has: one more than its count in the code.
inline std::vector<int> degrees_of(const PruferCode& code) {
  std::vector<int> degree(code.size() + 2, 1);
  for (const int x : code) {
    ++degree[static_cast<std::size_t>(x)];
  }
  return degree;
}

/// The tree of `code` on 0..size-1, where size = code.size() + 2: for each entry x in turn, the
/// edge (smallest leaf, x), then the edge joining the last two vertices, smaller one first.
/// Time: O(size²), plenty for test sizes.
inline std::vector<std::pair<int, int>> decode_prufer_by_search(const PruferCode& code) {
  const std::size_t size = code.size() + 2;
  std::vector<int> degree = degrees_of(code);
  std::vector<std::pair<int, int>> edges;
  edges.reserve(size - 1);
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
  for (std::size_t v = 0; v < size; ++v) {
    if (degree[v] == 1) {
      if (first < 0) {
        first = static_cast<int>(v);
      } else {
        edges.emplace_back(first, static_cast<int>(v));
      }
    }
  }
  return edges;
}

/// The same tree as decode_prufer_by_search, with the same edges in the same order and
/// direction. The smallest leaf is tracked instead of searched for: a cursor only moves up, and
/// an entry that has just become a leaf below the cursor is the next smallest leaf itself.
/// Time: O(size).
inline std::vector<std::pair<int, int>> decode_prufer(const PruferCode& code) {
  const std::size_t size = code.size() + 2;
  std::vector<int> degree = degrees_of(code);
  std::vector<std::pair<int, int>> edges;
  edges.reserve(size - 1);
  std::size_t cursor = 0;
  while (degree[cursor] != 1) {
    ++cursor;
  }
  std::size_t leaf = cursor;
  for (const int x : code) {
    const auto joined = static_cast<std::size_t>(x);
    edges.emplace_back(static_cast<int>(leaf), x);
    --degree[leaf];
    if (--degree[joined] == 1 && joined < cursor) {
      leaf = joined;
    } else {
      do {
        ++cursor;
      } while (degree[cursor] != 1);
      leaf = cursor;
    }
  }
  // Vertex size-1 is never the smallest leaf while another leaf remains, so it is one of the
  // last two, and the larger.
  edges.emplace_back(static_cast<int>(leaf), static_cast<int>(size - 1));
  return edges;
}

}  // namespace nolone::testing
