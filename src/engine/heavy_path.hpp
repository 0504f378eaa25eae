// Counting a heavy path at once: the rows of its top vertex from the rows of its vertices' light
// children, as a product of 3×3 matrices of polynomials split by weight.
// Time: O(W log² W) multiply-adds with transforms, for a path whose vertices and light subtrees
// hold W vertices; the light children's products add O(W log² W) over the whole tree.
#pragma once

#include <functional>

#include "arith/product_context.hpp"
#include "engine/path_tree.hpp"

namespace nolone {

/// What lets a divided path make two large stretches at once, each on products of its own.
class PathForks {
 public:
  /// The products and checkpoint of a piece running at once with another.
  using Piece = std::function<void(ProductContext& products, const std::function<void()>& checkpoint)>;

  /// Whether a stretch of this estimated work (path_cost.hpp) is worth a piece of its own: a fork
  /// costs a few microseconds, and a piece on cold scratch pays its page faults.
  virtual bool worth_forking(double work) const = 0;

  /// Runs `first` and `second` at once where a thread is free, `second` on products of its own
  /// modulo the same modulus, and returns when both are done (rethrowing what either threw).
  virtual void run_both(const std::function<void()>& first, const Piece& second) = 0;

  /// Builds the rows of positions lo..hi−1, the light subtrees of a stretch's vertices, just
  /// before the stretch reads them: so the light subtrees of different stretches are built at
  /// once, each with its stretch's products, rather than all before the path.
  virtual void build_light_subtrees(int lo, int hi) = 0;

 protected:
  ~PathForks() = default;
};

/// Writes the rows of the vertex at `top` into the tree's state table, from the rows of the light
/// children of the vertices top..bottom, which must be built already (without `forks`); the rows of the path's
/// other vertices are not built. `checkpoint` is called between the products of the division,
/// before each stretch and after each product of matrices (the largest take the longest), and
/// may throw to stop it. Scratch is freed before it returns.
/// With `forks`, the two halves of large divisions are made at once, and the light subtrees are
/// built by them as each stretch needs them rather than before; the answer is the same.
/// Assumes the tree was laid out with heavy children first, and the path runs from `top` down to
/// the leaf at `bottom`.
void count_path_divided(const PathTree& tree, ProductContext& products, int top, int bottom,
                        const std::function<void()>& checkpoint, PathForks* forks = nullptr);

}  // namespace nolone
