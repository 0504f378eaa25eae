// The order of counting: leaves peeled off the forest one by one, then the counted tree laid out
// in depth-first order, so that every subtree is one block of positions.
// Time: O(N), with a few accesses per vertex to its own slot and its parent's, which do not wait
// on one another from vertex to vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "memory/huge_pages.hpp"
#include "engine/paged_slots.hpp"

namespace nolone {

/// The peeling and the layout of one case's forest, with the arrays they fill, kept from case to
/// case.
class TreeLayout {
 public:
  /// Peels leaves off the forest in `sons` (slots 0..last, holding `edges` edges) until each of
  /// its trees is down to one vertex: `root` for its tree, the last one met for the others. A
  /// peeled vertex keeps its parent in `neighbour_xor`, and has its subtree's size. With
  /// `join_trees`, the last vertex of each other tree of two or more vertices is then made a
  /// child of `root`, as if an edge joined them: `root`'s tree is the whole forest.
  /// @return true when every edge was peeled, that is when the edges form a forest
  bool peel_forest(PagedSlots& sons, int last, std::int64_t edges, int root, bool join_trees = false);

  /// Gives the vertices of `root`'s tree their positions, the root at 0, each vertex's heavy
  /// child right after it when `heavy_first`, and fills subtree_size_at().
  /// Assumes peel_forest has peeled the whole forest around `root`.
  void place_tree(PagedSlots& sons, int root, bool heavy_first);

  /// subtree_size_at()[p]: the number of vertices in the subtree of the vertex at position p.
  /// The children of the vertex at p sit at p + 1, then right after each other's subtrees, up to
  /// p + subtree_size_at()[p]. Laid out heavy first, the first child, at p + 1, is the heavy
  /// child: no other child's subtree is larger. So a heavy path, which goes from a vertex to its
  /// heavy child down to a leaf, is a run of positions whose last is the first leaf after its
  /// first, and a vertex at p > 0 is the top of its heavy path exactly when p − 1 is a leaf.
  std::span<const int> subtree_size_at() const { return subtree_size_at_; }

 private:
  /// Places the root's tree with each vertex's children in the order the peeling met them last.
  void place_in_peeling_order(PagedSlots& sons);
  /// Places the root's tree, already at 0, with heavy children first.
  void place_with_heavy_children_first(PagedSlots& sons);
  void place_heavy_first(VertexSlot& slot, std::int32_t position);

  /// The vertices in the order they were peeled: each after all its children.
  HugeVector<int> peel_order_;
  HugeVector<int> subtree_size_at_;
  /// The leaves waiting to be peeled, in the order they became leaves.
  HugeVector<int> leaves_;
};

}  // namespace nolone
