// The order of counting: leaves peeled off the forest one by one, then vertex 1's tree laid out
// in depth-first order, so that every subtree is one block of positions.
// Time: O(N), with a few accesses per vertex to its own slot and its parent's, which do not wait
// on one another from vertex to vertex.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/case_values.hpp"
#include "engine/huge_pages.hpp"

namespace nolone {

/// The vertices in the order they were peeled: each after all its children.
extern HugeVector<int> peel_order;

/// subtree_size_at[p]: the number of vertices in the subtree of the vertex at position p of
/// vertex 1's tree. The children of the vertex at p sit at p + 1, then right after each other's
/// subtrees, up to p + subtree_size_at[p]. The first, at p + 1, is the heavy child: no other
/// child's subtree is larger. So a heavy path, which goes from a vertex to its heavy child down
/// to a leaf, is a run of positions whose last is the first leaf after its first, and a vertex
/// at p > 0 is the top of its heavy path exactly when p − 1 is a leaf.
extern HugeVector<int> subtree_size_at;

/// Peels leaves off the forest in `sons` until each tree is down to one vertex, vertex 1 for its
/// tree. A peeled vertex keeps its parent in `neighbour_xor`, and has its subtree's size.
/// @return true when every edge was peeled, that is when the edges form a forest
/// Assumes `sons` holds the N−1 edges of the current case.
bool peel_forest();

/// Gives the vertices of vertex 1's tree their positions, vertex 1 at 0, each vertex's heavy
/// child right after it, and fills `subtree_size_at`, whose entry 0 is then the number of vertices in vertex 1's tree.
/// Assumes `peel_forest` has peeled the whole forest.
void place_tree(bool heavy_first);

}  // namespace nolone
