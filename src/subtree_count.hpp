// The state table and the subtree counting over vertex 1's tree, children before parents.
#pragma once

#include <cstdint>
#include <vector>

#include "case_values.hpp"
#include "huge_pages.hpp"

namespace nolone {

/// The state table. For the vertex v at position p of vertex 1's tree, of subtree size s, its
/// three rows lie at DP[3p], one after the other, each min(s, K + 1) entries long: entry k is the
/// number of ways, modulo MOD, to choose k proper descendants of v so that no chosen vertex is
/// alone, given that
///   - out:   v is not chosen (then whether its parent is does not matter);
///   - in:    v is chosen, and so is its parent;
///   - alone: v is chosen and its parent is not, so v needs a chosen child.
/// The rows fit in the entries 3p..3(p + s) − 1 of v's subtree, which only v's descendants used
/// before: each vertex's rows are built over its children's once those are used up.
extern HugeVector<Residue> DP;

/// Builds the rows of every vertex of vertex 1's tree, each after its children's.
/// Assumes `place_tree` has laid the tree out, and K ≥ 0 is the truncation degree.
/// Time: O(N·K) multiply-adds; memory 3 residues per vertex besides 5 rows of scratch.
void count_tree();

/// Builds the rows of the vertex at `position` from its children's.
void dfs2(int position);

/// The number of ways, modulo MOD, to choose k proper descendants of vertex 1 with no chosen
/// vertex alone, from its built rows.
/// @param k              how many descendants to choose, at most K (negative gives 0)
/// @param parent_chosen  1 when the vertex's parent counts as chosen (vertex 1 has none, so 0)
/// @param self_chosen    1 when vertex 1 itself is chosen
/// @return a residue in 0..MOD−1
Residue dfs3(std::int64_t k, int parent_chosen, int self_chosen);

/// The count for k chosen vertices of vertex 1's tree: vertex 1 is not chosen, or it is, and
/// having no parent it needs a chosen child.
/// @param k  at most K; negative gives 0
Residue root_count(std::int64_t k);

/// The count for K when it needs no counting: 1 or 0, or −1 when it needs counting.
/// @param slot_0_alone  whether no edge of the case names slot 0
int answer_without_counting(bool slot_0_alone);

}  // namespace nolone
