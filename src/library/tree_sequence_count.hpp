// Counts of trees that follow one another, each numbered from its root down as a walk meets its
// vertices (as nauty's tree generator numbers them), each counted again from the last only where
// it changed: the vertices from the first changed entry of its parent array on, and those above
// them. Exact in machine words for n ≤ 64.
// Time: for each vertex counted again, a product of its parent's rows so far (kept from the last
// tree) with its own, O(a·b) multiply-adds of three lanes for parts of a and b vertices; a tree
// that differs from the last in its last few entries costs their path to the root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nolone {

class TreeSequenceCount {
 public:
  /// The most vertices.
  static constexpr int LARGEST = 64;

  /// The counts for k = 0..n of the tree `parents` (n entries, entry i the parent of vertex
  /// i + 1 of the vertices 1..n, 0 for the root, vertex 1; the parent of vertex j is j − 1 or
  /// an ancestor of j − 1), whose entries before `first_changed` are those of the last tree
  /// counted: everything from there on, and the vertices above, is counted again. 0, or a tree
  /// of another n than the last, counts it whole. Entry k is the number of ways to choose k
  /// vertices so that every chosen vertex has a chosen neighbour.
  /// Assumes 1 ≤ n ≤ LARGEST and a parent array as described. Valid until the next call.
  std::span<const std::uint64_t> count(std::span<const int> parents, int first_changed);

 private:
  friend struct SequenceKernel;

  /// Room for the rows of every vertex, in words of 32 bits for n ≤ 32 and 64 beyond.
  void make_room(int n);

  /// The words of one vertex's rows: four lanes to an entry, n + 1 entries and one more, which a
  /// product made two entries at a time may write.
  static constexpr std::size_t room(int n) { return 4 * (static_cast<std::size_t>(n) + 2); }

  int n_ = 0;
  bool wide_ = false;
  bool avx2_ = false;
  /// Each vertex's parent, numbered from 0 (−1 for the root).
  std::array<int, LARGEST> parent_{};
  /// Each vertex's last child, and its sibling before it: −1 for none.
  std::array<int, LARGEST> last_child_{};
  std::array<int, LARGEST> sibling_before_{};
  /// Each vertex's subtree size, and the size of its parent's rows so far (through this child):
  /// the parent and the subtrees of its children up to this one.
  std::array<int, LARGEST> size_{};
  std::array<int, LARGEST> size_through_{};
  /// For each vertex but the root, its parent's rows through it: the three rows of the parent's
  /// subtree of its children up to this one, in four lanes to an entry, room(n) words a vertex.
  std::vector<std::uint32_t> narrow_rows_;
  std::vector<std::uint64_t> wide_rows_;
  /// Each vertex's depth: 0 for the root.
  std::array<int, LARGEST> depth_{};
  /// The open vertices of a walk: a path down from the root.
  std::array<int, LARGEST> open_{};
  std::array<std::uint64_t, LARGEST + 1> counts_{};
};

}  // namespace nolone
