// An independent count of a whole graph for tests: every subset of its vertices tried.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nolone::testing {

/// For k = 0..n, the number of k-subsets of the vertices 0..n−1 of the graph with `edges` in
/// which every chosen vertex has a chosen neighbour, exactly. Assumes n ≤ 24.
/// Time: O(2^n · n).
inline std::vector<std::uint64_t> all_subsets_counts(int n, const std::vector<std::pair<int, int>>& edges) {
  std::vector<std::uint32_t> neighbours(static_cast<std::size_t>(n), 0);
  for (const auto& [u, v] : edges) {
    neighbours[static_cast<std::size_t>(u)] |= std::uint32_t{1} << v;
    neighbours[static_cast<std::size_t>(v)] |= std::uint32_t{1} << u;
  }
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(n) + 1, 0);
  for (std::uint32_t chosen = 0; chosen < (std::uint32_t{1} << n); ++chosen) {
    bool nobody_alone = true;
    for (int i = 0; i < n && nobody_alone; ++i) {
      nobody_alone = (chosen >> i & 1U) == 0 || (chosen & neighbours[static_cast<std::size_t>(i)]) != 0;
    }
    if (nobody_alone) {
      ++counts[static_cast<std::size_t>(std::popcount(chosen))];
    }
  }
  return counts;
}

/// The counts as the tool writes a line of them: apart by single spaces, each reduced modulo
/// `modulus` unless it is 0.
inline std::string counts_line(const std::vector<std::uint64_t>& counts, std::uint64_t modulus = 0) {
  std::string line;
  for (const std::uint64_t count : counts) {
    if (!line.empty()) {
      line += ' ';
    }
    line += std::to_string(modulus == 0 ? count : count % modulus);
  }
  return line;
}

}  // namespace nolone::testing
