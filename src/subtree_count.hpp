// The state table and the memoised subtree counting over the tree rooted at vertex 1.
#pragma once

#include <cstdint>

#include "case_values.hpp"

namespace nolone {

/// DP[v][k][P][S]: the number of ways, modulo MOD, to choose k proper descendants of v so that
/// no chosen vertex is alone, given that v is chosen (S = 1) or not (S = 0) and that v's parent
/// is chosen (P = 1) or not. −1 marks a value not yet computed in the current case.
extern std::int64_t DP[VERTEX_SLOTS][COUNT_SLOTS][2][2];

/// Marks every entry the current case can read (slots 0..N, counts 0..K) as not computed.
/// Assumes 0 ≤ N < VERTEX_SLOTS and K < COUNT_SLOTS.
void reset_table();

/// The number of ways, modulo MOD, to choose k proper descendants of v with no chosen vertex alone.
/// @param v              a vertex of the current case's tree, rooted at vertex 1
/// @param k              how many descendants to choose; any value up to K (negative gives 0)
/// @param parent_chosen  1 when v's parent is chosen (the root's missing parent never is)
/// @param self_chosen    1 when v itself is chosen
/// @param parent         v's parent, −1 for the root
/// @return a residue in 0..MOD-1
/// Assumes `sons` holds a tree on the slots reset by `reset_table`.
std::int64_t dfs3(int v, int k, int parent_chosen, int self_chosen, int parent);

/// Builds the whole row DP[v][0..K][parent_chosen][self_chosen] from the rows of v's children.
/// Called by `dfs3` only, with parent_chosen already 0 when self_chosen is 0.
void dfs2(int v, int parent_chosen, int self_chosen, int parent);

}  // namespace nolone
