// The rows of a small forest's trees counted in machine words, the three rows of a vertex side by
// side in the lanes of one vector, so that one multiply-add serves all three.
// Time: O(n·K) vector multiply-adds for counts up to k = K; a leaf costs one add.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace nolone {

/// A forest laid out for counting: its vertices each after its parent, their children as masks.
struct SmallLayout {
  std::span<const std::uint8_t> order;  ///< the vertices counted, each after its parent
  const std::array<std::uint64_t, 64>* children = nullptr;
  std::uint64_t tops = 0;  ///< the tops of the trees counted
};

/// Four lanes of 32 or 64 bits: v unchosen (U); v chosen, each child as it may be (A); v
/// chosen, every child unchosen (Z); and one unused. Kept in the scratch as four words each,
/// which holds no more than its words' alignment.
using Lanes32 = std::uint32_t __attribute__((vector_size(16)));
using Lanes64 = std::uint64_t __attribute__((vector_size(32)));

/// Writes into `counts`[0..last] the counts of the forest laid out, exact modulo 2^32, and so
/// exact where the forest has at most 32 vertices (every count is below C(32, 16) < 2^32).
/// `scratch` grows as needed and is kept for the next forest.
void count_rows(const SmallLayout& layout, int last, std::vector<std::uint32_t>& scratch, std::span<std::uint64_t> counts);

/// As above, exact modulo 2^64: exact for at most 64 vertices.
void count_rows(const SmallLayout& layout, int last, std::vector<std::uint64_t>& scratch, std::span<std::uint64_t> counts);

}  // namespace nolone
