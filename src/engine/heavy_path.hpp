// Counting a heavy path at once: the rows of its top vertex from the rows of its vertices' light
// children, as a product of 3×3 matrices of polynomials split by weight.
// Time: O(W log² W) multiply-adds with transforms, for a path whose vertices and light subtrees
// hold W vertices; the light children's products add O(W log² W) over the whole tree.
#pragma once

namespace nolone {

/// Whether counting the heavy path of positions top..bottom at once is estimated to cost less
/// than building its vertices' rows one by one (`dfs2`), or is forced by `path_counting`.
/// Assumes the tree was laid out with heavy children first, and the path runs from `top` down to
/// the leaf at `bottom`. Time: O(bottom − top) when K is large enough for it to pay, else O(1).
bool divide_pays(int top, int bottom);

/// Writes the rows of the vertex at `top` into DP, from the rows of the light children of the
/// vertices top..bottom, which must be built already; the rows of the path's other vertices are
/// not built. Assumes what divide_pays assumes. Scratch is freed before it returns.
void count_path_divided(int top, int bottom);

}  // namespace nolone
