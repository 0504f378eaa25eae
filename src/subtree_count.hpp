// The state table and the memoised subtree counting over the tree rooted at vertex 1.
#pragma once

#include <cstdint>

#include "case_values.hpp"

namespace nolone {

/// DP[v][P][S][k]: the number of ways, modulo MOD, to choose k proper descendants of v so that
/// no chosen vertex is alone, given that v is chosen (S = 1) or not (S = 0) and that v's parent
/// is chosen (P = 1) or not. Each (v, P, S) is one contiguous row. The three rows of a vertex
/// are built together; DP[v][0][0][0] is NOT_BUILT until the current case builds them. Rows of
/// an unchosen v are kept under P = 0 only, so DP[v][1][0] is never used.
extern Residue DP[VERTEX_SLOTS][2][2][POLY_ENTRIES];

/// A value no residue takes: it marks rows not built.
inline constexpr Residue NOT_BUILT = 0xFFFFFFFF;

/// row_degree[v][P][S]: the degree of the row DP[v][P][S], at most min(size of v's subtree − 1, K);
/// every entry above it is 0 and is not stored. The (0, 1) row of a leaf, the zero polynomial,
/// has degree −1, so that its parent's products skip it.
extern int row_degree[VERTEX_SLOTS][2][2];

/// Marks the rows of slots 0..N as not built. Assumes 0 ≤ N < VERTEX_SLOTS.
/// Time: O(N), whatever K is.
void reset_table();

/// The number of ways, modulo MOD, to choose k proper descendants of v with no chosen vertex alone.
/// @param v              a vertex of the current case's tree, rooted at vertex 1
/// @param k              how many descendants to choose; any value up to K (negative gives 0)
/// @param parent_chosen  1 when v's parent is chosen (the root's missing parent never is)
/// @param self_chosen    1 when v itself is chosen
/// @param parent         v's parent, −1 for the root
/// @return a residue in 0..MOD-1
/// Assumes `sons` holds a forest on the slots reset by `reset_table`, and 0 ≤ K ≤ N.
std::int64_t dfs3(int v, int k, int parent_chosen, int self_chosen, int parent);

/// Builds the three rows of v, DP[v][0][0], DP[v][0][1] and DP[v][1][1], from the rows of v's
/// children, building those first where the current case has not. Called through `dfs3`, and
/// by itself for v's children.
void dfs2(int v, int parent);

}  // namespace nolone
