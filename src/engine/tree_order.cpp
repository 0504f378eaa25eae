// The order of counting.
#include "engine/tree_order.hpp"

#include <algorithm>

namespace nolone {

bool TreeLayout::peel_forest(PagedSlots& sons, int last, std::int64_t edges, int root, bool join_trees) {
  // Every vertex joins the leaves at most once: when it is found a leaf, or when it becomes one.
  // The case has all its edges, so room for its slots is in proportion to the input.
  const auto slots_in_case = static_cast<std::size_t>(last) + 1;
  HugeVector<int>& leaves = leaves_;
  HugeVector<int>& peel_order = peel_order_;
  if (leaves.size() < slots_in_case) {
    leaves.resize(slots_in_case);
  }
  peel_order.resize(slots_in_case);
  // The first leaves, from a scan of the slots. The loops below test nothing that depends on a
  // tree's shape, so the processor need not guess, as it must in a scan that climbs from each
  // leaf it finds (docs/performance.md).
  std::size_t waiting = 0;
  const auto last_page = static_cast<std::size_t>(last >> PagedSlots::PAGE_BITS);
  for (std::size_t page = 0; page <= last_page; ++page) {
    const VertexSlot* const slots = sons.page(page);
    if (slots == nullptr) {
      continue;  // no vertex here has a neighbour
    }
    const int first = static_cast<int>(page << PagedSlots::PAGE_BITS);
    const int count = std::min(PagedSlots::PAGE_SLOTS, last - first + 1);
    for (int i = 0; i < count; ++i) {
      leaves[waiting] = first + i;
      waiting += (slots[i].neighbours() == 1) & (first + i != root);
    }
  }
  // A leaf is peeled off into its one neighbour, which may become a leaf in turn; the root stays. A leaf whose
  // neighbour was peeled off into it first is the last vertex of its tree, and stays too: it changes nothing, itself
  // standing in for its parent.
  std::size_t peeled = 0;
  // With join_trees, the last vertex of each other tree, in leaves[0..ended): each is written at
  // or before the entry just read, which no later step reads.
  std::size_t ended = 0;
  for (std::size_t next = 0; next < waiting; ++next) {
    const int v = leaves[next];
    VertexSlot& slot = sons[v];
    const std::uint32_t peel = slot.neighbours() == 1 ? 1 : 0;
    const int parent = peel != 0 ? static_cast<int>(slot.neighbour_xor()) : v;
    VertexSlot& up = sons[parent];
    slot.neighbours() -= peel;
    up.neighbours() -= peel;
    up.neighbour_xor() ^= static_cast<std::uint32_t>(v) & (0U - peel);
    up.size() += static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.size()) & (0U - peel));
    peel_order[peeled] = v;
    peeled += peel;
    leaves[waiting] = parent;
    waiting += (up.neighbours() == 1) & (parent != root) & (peel != 0);
    if (join_trees) {
      leaves[ended] = v;
      ended += 1 - peel;
    }
  }
  const bool forest = static_cast<std::int64_t>(peeled) == edges;
  if (join_trees && forest) {
    // Each other tree hangs from the root by its last vertex, after every vertex peeled.
    VertexSlot& top = sons.touch(root);
    peel_order.resize(peeled + ended);
    for (std::size_t i = 0; i < ended; ++i) {
      VertexSlot& end = sons[leaves[i]];
      end.neighbour_xor() = static_cast<std::uint32_t>(root);
      top.size() += end.size();
      peel_order[peeled + i] = leaves[i];
    }
    return true;
  }
  peel_order.resize(peeled);
  // Every edge is peeled with the leaf it joins to the rest, so a cycle keeps its edges.
  return forest;
}

void TreeLayout::place_in_peeling_order(PagedSlots& sons) {
  // Parents come before their children in the peeling order backwards.
  for (auto peeled = peel_order_.rbegin(); peeled != peel_order_.rend(); ++peeled) {
    VertexSlot& slot = sons[*peeled];
    VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor())];
    if (parent.position() == NO_POSITION) {
      continue;  // a vertex of another tree
    }
    slot.position() = static_cast<std::int32_t>(parent.next_child_position());
    parent.next_child_position() += static_cast<std::uint32_t>(slot.size());
    slot.next_child_position() = static_cast<std::uint32_t>(slot.position()) + 1;
    subtree_size_at_[static_cast<std::size_t>(slot.position())] = slot.size();
  }
}

/// Gives `slot` its `position` with its heavy child, the largest (the first met of equal ones),
/// to come right after it, at position + 1, and its other children in blocks after the heavy
/// child's subtree. Assumes `slot.largest_child_size` is set, and the slot's parent is no longer
/// needed.
void TreeLayout::place_heavy_first(VertexSlot& slot, std::int32_t position) {
  const std::int32_t heaviest = std::max(slot.largest_child_size(), 0);
  slot.position() = position;
  slot.next_child_position() = static_cast<std::uint32_t>(position + 1 + heaviest);
  slot.waiting_heavy_size() = static_cast<std::uint32_t>(heaviest);
  subtree_size_at_[static_cast<std::size_t>(position)] = slot.size();
}

void TreeLayout::place_with_heavy_children_first(PagedSlots& sons) {
  for (auto peeled = peel_order_.rbegin(); peeled != peel_order_.rend(); ++peeled) {
    VertexSlot& slot = sons[*peeled];
    VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor())];
    if (!parent.placed_during_layout()) {
      continue;  // a vertex of another tree
    }
    // Whether this is the heavy child, as a mask: a branch here would be mispredicted at random.
    const auto size = static_cast<std::uint32_t>(slot.size());
    const std::uint32_t heavy = 0U - static_cast<std::uint32_t>(parent.waiting_heavy_size() == size);
    const std::uint32_t position =
        ((static_cast<std::uint32_t>(parent.position()) + 1) & heavy) | (parent.next_child_position() & ~heavy);
    parent.next_child_position() += size & ~heavy;
    parent.waiting_heavy_size() &= ~heavy;
    place_heavy_first(slot, static_cast<std::int32_t>(position));
  }
}

void TreeLayout::place_tree(PagedSlots& sons, int root_vertex, bool heavy_first) {
  VertexSlot& root = sons.touch(root_vertex);
  subtree_size_at_.resize(static_cast<std::size_t>(root.size()));
  if (!heavy_first) {
    root.position() = 0;
    root.next_child_position() = 1;
    subtree_size_at_[0] = root.size();
    place_in_peeling_order(sons);
    return;
  }
  // The largest child's subtree size stays negative without a child. This pass waits on a random
  // access a vertex, so it is made only when paths may be divided (docs/performance.md).
  for (const int v : peel_order_) {
    const VertexSlot& slot = sons[v];
    VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor())];
    parent.largest_child_size() = std::max(parent.largest_child_size(), slot.size());
  }
  place_heavy_first(root, 0);
  place_with_heavy_children_first(sons);
}

}  // namespace nolone
