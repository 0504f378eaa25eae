// Counts of a forest of at most 64 vertices in machine words: its neighbours as bit masks, its
// trees walked a layer at a time, and every count exact in 64 bits, as no count of k of n ≤ 64
// vertices reaches C(n, k) < 2^64. No engine, and no allocation once the scratch has grown.
// Time: O(n + m) to lay a forest out, O(n·K) multiply-adds to count it up to k = K.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nolone {

class SmallCount {
 public:
  /// The most vertices.
  static constexpr int LARGEST = 64;
  /// Up to this many vertices counted, every subset of them is looked at: fewer steps than
  /// building rows.
  static constexpr int ENUMERATED = 5;

  /// Lays out the forest on the vertices 0..n − 1, n ≤ 64, with `edges`, each end in 0..n − 1:
  /// the tree of `root`, or with root < 0 the whole forest.
  /// @return false, having laid nothing out, when the edges do not form a forest
  bool lay_out(int n, std::span<const std::array<std::uint8_t, 2>> edges, int root);

  /// The vertices that may be chosen: those of the root's tree, or of the forest's trees of two
  /// or more vertices.
  int vertices() const { return vertices_; }

  /// The counts for k = 0..last of what was laid out, exact: entry k is the number of ways to
  /// choose k vertices so that every chosen vertex has a chosen neighbour.
  /// Assumes 0 ≤ last ≤ vertices(). Valid until the next call.
  std::span<const std::uint64_t> counts(int last);

 private:
  /// A polynomial's coefficients, from degree 0, within the scratch.
  struct Row {
    std::size_t at = 0;
    int length = 0;
  };

  /// The three rows of the vertex `v`'s subtree: v unchosen; chosen with a chosen child; chosen
  /// without one (so it needs its parent chosen). Entry k counts k chosen vertices of the
  /// subtree, v among them, every one but v (in the last row) with a chosen neighbour.
  void build_rows(int v, int last);

  /// A new row of `length` zeros in the scratch.
  Row new_row(int length);
  std::uint64_t* at(Row row) { return scratch_.data() + row.at; }

  /// target ← target × factor, truncated at degree `last`, as a new row.
  Row times(Row target, Row factor, int last);

  std::array<std::uint64_t, LARGEST> neighbours_{};
  std::array<std::uint64_t, LARGEST> children_{};
  /// The vertices laid out, each after its parent: the trees' tops first.
  std::array<std::uint8_t, LARGEST> order_{};
  int laid_ = 0;
  /// The first vertices of the order, those of the trees counted.
  int counted_ = 0;
  /// The tops of the trees counted: the root, or one vertex of each tree of the forest.
  std::uint64_t tops_ = 0;
  int vertices_ = 0;
  std::array<Row, LARGEST> unchosen_{};
  std::array<Row, LARGEST> with_child_{};
  std::array<Row, LARGEST> without_child_{};
  std::vector<std::uint64_t> scratch_;
  std::size_t used_ = 0;
  std::vector<std::uint64_t> answer_;
  std::vector<std::uint64_t> product_;
};

}  // namespace nolone
