// Counts of a forest of at most 64 or 128 vertices in machine words: its neighbours as bit masks,
// its trees taken in the order of their numbers where each vertex is numbered above its parent,
// else walked a layer at a time, and every count exact in a word as wide as the mask, as no
// count of k of n vertices reaches C(n, k) < 2^n. No engine, and no allocation once the scratch
// has grown.
// Time: O(n + m) to lay a forest out, O(n·K) multiply-adds to count it up to k = K, one for
// each pair of vertices of two subtrees joined at a vertex; a leaf costs one add an entry of its
// parent's row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "library/small_rows.hpp"

namespace nolone {

/// Counts in words of `Mask`, 64 or 128 bits: a vertex a bit.
template <typename Mask>
class WordCount {
 public:
  /// The most vertices.
  static constexpr int LARGEST = 8 * sizeof(Mask);
  /// Up to this many vertices counted, every subset of them is looked at: fewer steps than
  /// building rows.
  static constexpr int ENUMERATED = 5;

  /// Lays out the forest with `edges`, pairs whose ends lie in 0..LARGEST − 1: the tree of
  /// `root`, or with root < 0 the whole forest.
  /// @return false when the edges do not form a forest, and what was laid out is not to be
  ///         counted
  template <typename Edge>
  bool lay_out(std::span<const Edge> edges, int root) {
    // With fewer edges than ENUMERATED, a forest may be one whose subsets are counted one by
    // one, from the neighbours that only the walk sets; a forest of more edges has more
    // vertices.
    if (root < 0 && edges.size() >= ENUMERATED && lay_out_in_numbers(edges)) {
      return true;
    }
    return lay_out_by_walk(edges, root);
  }

  /// The vertices that may be chosen: those of the root's tree, or of the forest's trees of two
  /// or more vertices.
  int vertices() const { return counted_; }

  /// The counts for k = 0..last of what was laid out, exact: entry k is the number of ways to
  /// choose k vertices so that every chosen vertex has a chosen neighbour.
  /// Assumes 0 ≤ last ≤ vertices(). Valid until the next call.
  std::span<const Mask> counts(int last);

 private:
  /// Lays out the whole forest in the order of its vertex numbers, where that order is one: where
  /// every vertex has at most one neighbour numbered below it, its parent. So it is for a tree
  /// numbered from its root down, as generators of every tree on n vertices number them.
  /// @return false, with nothing laid out, where a vertex has two lower neighbours or an edge is
  ///         a loop
  template <typename Edge>
  bool lay_out_in_numbers(std::span<const Edge> edges);

  /// Lays out as lay_out does, each tree walked a layer at a time from its top.
  template <typename Edge>
  bool lay_out_by_walk(std::span<const Edge> edges, int root);

  std::array<Mask, LARGEST> neighbours_{};
  std::array<Mask, LARGEST> children_{};
  /// The vertices laid out, each after its parent: the trees' tops first.
  std::array<std::uint8_t, LARGEST> order_{};
  /// The first vertices of the order, those of the trees counted.
  int counted_ = 0;
  /// The vertices counted.
  Mask laid_ = 0;
  /// The tops of the trees counted: the root, or one vertex of each tree of the forest.
  Mask tops_ = 0;
  SmallRows<std::uint32_t, Mask> narrow_scratch_;
  SmallRows<std::uint64_t, Mask> wide_scratch_;
  SmallRows<Word128, Mask> widest_scratch_;
  std::vector<Mask> answer_;
};

/// Forests of at most 64 vertices, as a Forest keeps them in itself.
class SmallCount : public WordCount<std::uint64_t> {};

/// Forests of at most 128 vertices with an edge.
class MediumCount : public WordCount<Word128> {};

extern template class WordCount<std::uint64_t>;
extern template class WordCount<Word128>;

}  // namespace nolone
