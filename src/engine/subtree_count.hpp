// The state table and the subtree counting over vertex 1's tree, children before parents.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/case_values.hpp"
#include "engine/huge_pages.hpp"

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

/// How the heavy paths are counted: each as estimated cheaper (by default), or every one at once
/// by divide and conquer, or every one vertex by vertex. Tests force the division on small trees;
/// benchmarks compare the ways.
enum class PathCounting { by_cost, divide_always, one_by_one };
extern PathCounting path_counting;

/// Below this truncation degree no heavy path is counted at once: building the rows vertex by
/// vertex costs O(K) a vertex, which a division only beats when K is large. By the estimate a
/// long path pays from K of about 4000; a random tree of a million vertices took the same time
/// either way at K = 1500 and K = 4000, and the path at K = 1000 took 6 to 15 % longer with the
/// heavy-first layout this needs when the threshold was 512.
inline constexpr int DIVIDE_MIN_DEGREE = 4096;

/// Whether the counting of the current case may divide heavy paths, so that the tree must be
/// laid out with heavy children first (which costs a pass over the tree with a random access a
/// vertex: 1.3 times the time of a random tree of a million vertices at K = 2).
bool counts_along_heavy_paths();

/// Builds the rows of every vertex of vertex 1's tree, each after its children's.
/// The rows are built path by path, each path's from the bottom up, vertex by vertex with `dfs2`
/// or, where that is estimated to cost more, only its top's, at once.
/// Assumes `place_tree` has laid the tree out, with heavy children first when
/// counts_along_heavy_paths(), and K ≥ 0 is the truncation degree.
/// Time: O(N·K) multiply-adds at most, O(N log² N) with transforms for the whole polynomial;
/// memory 3 residues per vertex besides 5 rows of scratch, and O(N) for a divided path.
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
