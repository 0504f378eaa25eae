// The rows of a small forest's trees counted in machine words, the three rows of a vertex side by
// side in the lanes of one vector, so that one multiply-add serves all three.
// Time: O(n·K) vector multiply-adds for counts up to k = K; a vertex's first child that is not a
// leaf costs a copy of its rows, and a leaf one add an entry of its parent's row. A vertex whose
// subtree is the same as in the last count costs nothing: its rows stand from then.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nolone {

/// Words of 128 bits, for counts of up to 128 vertices and masks of as many.
using Word128 = unsigned __int128;

/// The lowest vertex of a nonempty mask.
inline int lowest_vertex(std::uint64_t mask) { return std::countr_zero(mask); }
inline int lowest_vertex(Word128 mask) {
  const auto low = static_cast<std::uint64_t>(mask);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(mask >> 64));
}

/// The highest vertex of a nonempty mask.
inline int highest_vertex(std::uint64_t mask) { return 63 - std::countl_zero(mask); }
inline int highest_vertex(Word128 mask) {
  const auto high = static_cast<std::uint64_t>(mask >> 64);
  return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<std::uint64_t>(mask));
}

/// The vertices of a mask.
inline int vertex_count(std::uint64_t mask) { return std::popcount(mask); }
inline int vertex_count(Word128 mask) {
  return std::popcount(static_cast<std::uint64_t>(mask)) + std::popcount(static_cast<std::uint64_t>(mask >> 64));
}

/// The words a count works in, and the rows it leaves there for the next count: each vertex's
/// rows at a place of their own, kept where the vertex's subtree is the same in the next forest.
/// Forests one after another from a generator share most of their subtrees.
template <typename Word, typename Mask>
struct SmallRows {
  static constexpr int LARGEST = 8 * sizeof(Mask);

  std::vector<Word> words;
  /// The vertices whose rows stand in `words`, each for the subtree it had in the last count.
  Mask standing = 0;
  /// The degree the rows were counted to.
  int last = -1;
  /// Of each vertex of the last count: its children, and its subtree's size, which with the
  /// degree gives its rows' length.
  std::array<Mask, LARGEST> children{};
  std::array<int, LARGEST> subtree{};
};

/// A forest laid out for counting: its vertices each after its parent, their children as masks.
template <typename Mask>
struct SmallLayout {
  std::span<const std::uint8_t> order;  ///< the vertices counted, each after its parent
  const Mask* children = nullptr;       ///< of each vertex
  Mask tops = 0;                        ///< the tops of the trees counted
  int places = 0;                       ///< past the highest vertex counted
};

/// Writes into `counts`[0..last] the counts of the forest laid out, exact modulo 2^32, and so
/// exact where the forest has at most 32 vertices (every count is below C(32, 16) < 2^32).
/// `scratch` grows as needed; the rows it holds from the last count are kept where they still
/// hold, and it is left for the next.
void count_rows(const SmallLayout<std::uint64_t>& layout, int last, SmallRows<std::uint32_t, std::uint64_t>& scratch,
                std::span<std::uint64_t> counts);

/// As above, exact modulo 2^64: exact for at most 64 vertices.
void count_rows(const SmallLayout<std::uint64_t>& layout, int last, SmallRows<std::uint64_t, std::uint64_t>& scratch,
                std::span<std::uint64_t> counts);

/// As above, exact modulo 2^128: exact for at most 128 vertices.
void count_rows(const SmallLayout<Word128>& layout, int last, SmallRows<Word128, Word128>& scratch,
                std::span<Word128> counts);

}  // namespace nolone
