// Counting a heavy path at once: the rows of its top vertex from the rows of its vertices' light
// children, as a product of 3×3 matrices of polynomials split by weight.
// Time: O(W log² W) multiply-adds with transforms, for a path whose vertices and light subtrees
// hold W vertices; the light children's products add O(W log² W) over the whole tree.
#pragma once

#include <functional>

#include "arith/product_context.hpp"
#include "engine/path_tree.hpp"

namespace nolone {

/// Writes the rows of the vertex at `top` into the tree's state table, from the rows of the light
/// children of the vertices top..bottom, which must be built already; the rows of the path's
/// other vertices are not built. `checkpoint` is called between the products of the division,
/// before each stretch and after each product of matrices (the largest take the longest), and
/// may throw to stop it. Scratch is freed before it returns.
/// Assumes the tree was laid out with heavy children first, and the path runs from `top` down to
/// the leaf at `bottom`.
void count_path_divided(const PathTree& tree, ProductContext& products, int top, int bottom,
                        const std::function<void()>& checkpoint);

}  // namespace nolone
