// The order of counting.
#include "tree_order.hpp"

#include <algorithm>

namespace nolone {

std::vector<int> peel_order;
std::vector<int> subtree_size_at;

bool peel_forest() {
  peel_order.clear();
  const auto last_page = static_cast<std::size_t>(N >> PagedSlots::PAGE_BITS);
  for (std::size_t page = 0; page <= last_page; ++page) {
    VertexSlot* const slots = sons.page(page);
    if (slots == nullptr) {
      continue;  // no vertex here has a neighbour
    }
    const int first = static_cast<int>(page << PagedSlots::PAGE_BITS);
    const int count = std::min(PagedSlots::PAGE_SLOTS, N - first + 1);
    for (int i = 0; i < count; ++i) {
      const int scanned = first + i;
      int v = scanned;
      VertexSlot* slot = slots + i;
      // A leaf is peeled off, and so is each neighbour it leaves a leaf that the scan has passed;
      // the others the scan finds when it gets to them. Vertex 1 stays, the root of its tree.
      while (slot->neighbours == 1 && v != 1) {
        const int parent = static_cast<int>(slot->neighbour_xor);
        slot->neighbours = 0;
        peel_order.push_back(v);
        VertexSlot& up = sons[parent];
        up.neighbour_xor ^= static_cast<std::uint32_t>(v);
        --up.neighbours;
        up.size += slot->size;
        if (parent > scanned) {
          break;
        }
        v = parent;
        slot = &up;
      }
    }
  }
  // Every edge is peeled with the leaf it joins to the rest, so a cycle keeps its edges.
  return static_cast<std::int64_t>(peel_order.size()) == std::int64_t{N} - 1;
}

int place_tree() {
  VertexSlot& root = sons.touch(1);
  root.position = 0;
  // A placed vertex's neighbour count, spent by the peeling, now holds the next free position
  // in its block: where its next child's block begins.
  root.neighbours = 1;
  subtree_size_at.resize(static_cast<std::size_t>(root.size));
  subtree_size_at[0] = root.size;
  // Parents come before their children in the peeling order backwards.
  for (auto peeled = peel_order.rbegin(); peeled != peel_order.rend(); ++peeled) {
    VertexSlot& slot = sons[*peeled];
    VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor)];
    if (parent.position == NO_POSITION) {
      continue;  // a vertex of the other tree
    }
    slot.position = static_cast<std::int32_t>(parent.neighbours);
    parent.neighbours += static_cast<std::uint32_t>(slot.size);
    slot.neighbours = static_cast<std::uint32_t>(slot.position) + 1;
    subtree_size_at[static_cast<std::size_t>(slot.position)] = slot.size;
  }
  return root.size;
}

}  // namespace nolone
