// An independent counter for tests: tries every K-subset of vertex 1's tree. Time: O(2^c · c).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace nolone::testing {

using Edge = std::pair<int, int>;

/// One case as the tool reads it.
struct TreeCase {
  int n = 1;
  int k = 0;
  std::vector<Edge> edges;
};

/// The number of k-subsets of the tree holding vertex 1 in which every chosen vertex has a
/// chosen neighbour, modulo 1000000007. Assumes the tree holds at most 20 vertices.
inline std::int64_t exhaustive_count(const TreeCase& c) {
  int largest = 1;
  for (const auto& [u, v] : c.edges) {
    largest = std::max({largest, u, v});
  }
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(largest) + 1);
  for (const auto& [u, v] : c.edges) {
    adjacent[static_cast<std::size_t>(u)].push_back(v);
    adjacent[static_cast<std::size_t>(v)].push_back(u);
  }
  // Number the vertices of vertex 1's tree 0..size-1 and record each one's neighbours as a mask.
  std::vector<int> index(adjacent.size(), -1);
  std::vector<int> order{1};
  index[1] = 0;
  for (std::size_t next = 0; next < order.size(); ++next) {
    for (const int w : adjacent[static_cast<std::size_t>(order[next])]) {
      if (index[static_cast<std::size_t>(w)] < 0) {
        index[static_cast<std::size_t>(w)] = static_cast<int>(order.size());
        order.push_back(w);
      }
    }
  }
  const auto size = order.size();
  std::vector<std::uint32_t> neighbours(size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    for (const int w : adjacent[static_cast<std::size_t>(order[i])]) {
      neighbours[i] |= std::uint32_t{1} << index[static_cast<std::size_t>(w)];
    }
  }
  std::int64_t ways = 0;
  for (std::uint32_t chosen = 0; chosen < (std::uint32_t{1} << size); ++chosen) {
    if (std::popcount(chosen) != c.k) {
      continue;
    }
    bool nobody_alone = true;
    for (std::size_t i = 0; i < size && nobody_alone; ++i) {
      nobody_alone = (chosen >> i & 1U) == 0 || (chosen & neighbours[i]) != 0;
    }
    ways += nobody_alone ? 1 : 0;
  }
  return ways % 1000000007;
}

}  // namespace nolone::testing
