// What counting a heavy path sees of the laid-out tree: subtree sizes, the state table, and the
// truncation degree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "arith/modular.hpp"

namespace nolone {

/// A tree laid out with heavy children first (TreeLayout), and its state table, whose rows are
/// truncated at K. A heavy path is a run of positions top..bottom, from a vertex down to the first
/// leaf after it.
struct PathTree {
  std::span<const int> subtree_size_at;
  Residue* DP;
  int K;

  int size_at(int position) const { return subtree_size_at[static_cast<std::size_t>(position)]; }

  /// The weight of the stretch of positions lo..hi−1 of the path ending at `bottom`: its vertices
  /// and their light subtrees, which is the top's subtree less the subtree below the stretch.
  std::int64_t weight(int lo, int hi, int bottom) const { return size_at(lo) - (hi <= bottom ? size_at(hi) : 0); }
};

/// The top of the heavy path that ends at the leaf at `bottom`, in a tree laid out with heavy
/// children first: the first position after a leaf, or the root.
inline int heavy_path_top(std::span<const int> subtree_size_at, int bottom) {
  int top = bottom;
  while (top > 0 && subtree_size_at[static_cast<std::size_t>(top) - 1] > 1) {
    --top;
  }
  return top;
}

}  // namespace nolone
