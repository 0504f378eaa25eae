// The state table and the subtree counting over the tree rooted at vertex 1, children before
// parents in an explicit order.
#pragma once

#include <cstdint>
#include <vector>

#include "case_values.hpp"

namespace nolone {

/// The degrees of one vertex's three rows; every entry above a row's degree is 0 and not stored.
/// Each degree is at most min(size of the vertex's subtree − 1, K), and out ≤ in.
struct RowDegrees {
  int out;    ///< row (P, S) = (0, 0): the vertex not chosen
  int in;     ///< row (1, 1): the vertex chosen, its parent too
  int alone;  ///< row (0, 1): the vertex chosen, its parent not; −1 (the zero polynomial) for a
              ///< leaf, else equal to `in`. Stored with in + 1 entries all the same.
};

/// The state table: the rows of the vertices whose own rows are built and whose parent's are not
/// yet, as a stack. For vertex v, entry k of a row is the number of ways, modulo MOD, to choose k
/// proper descendants of v so that no chosen vertex is alone, given that v is chosen (S = 1) or
/// not (S = 0) and that v's parent is chosen (P = 1) or not; an unchosen v does not care about its
/// parent. A vertex's rows lie together: out, then in, then alone; `row_degrees` holds one entry
/// per vertex on the stack, in the same order. Those vertices' subtrees are disjoint, so the stack
/// never holds more than 3·(N + 1) residues.
extern std::vector<Residue> DP;
extern std::vector<RowDegrees> row_degrees;

/// Builds the rows of every vertex of vertex 1's tree, each after its children's, by a
/// depth-first walk with an explicit stack. Leaves vertex 1's rows alone on the state table.
/// @return the number of vertices in vertex 1's tree
/// Assumes `sons` holds a forest on the slots 0..N and 0 ≤ K.
/// Time: O(N·K) multiply-adds; memory O(N) besides the rows.
std::int64_t count_tree();

/// Builds a vertex's rows from its children's, which are the top `child_count` row sets of the
/// state table: pops those and pushes the vertex's.
void dfs2(int child_count);

/// The number of ways, modulo MOD, to choose k proper descendants of the vertex whose rows are on
/// top of the state table (vertex 1 after `count_tree`) with no chosen vertex alone.
/// @param k              how many descendants to choose, at most K (negative gives 0)
/// @param parent_chosen  1 when the vertex's parent is chosen (vertex 1 has none, so 0)
/// @param self_chosen    1 when the vertex itself is chosen
/// @return a residue in 0..MOD−1
Residue dfs3(std::int64_t k, int parent_chosen, int self_chosen);

/// The count for k chosen vertices of the tree whose rows `count_tree` built: vertex 1 is not
/// chosen, or it is, and having no parent it needs a chosen child.
/// @param k  at most K; negative gives 0
Residue root_count(std::int64_t k);

/// The count for K when it needs no counting: 1 or 0, or −1 when it needs counting.
/// Assumes `sons` holds the current case.
int answer_without_counting();

}  // namespace nolone
