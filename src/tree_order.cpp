// The order of counting.
#include "tree_order.hpp"

#include <algorithm>

namespace nolone {

HugeVector<int> peel_order;
HugeVector<int> subtree_size_at;

namespace {

/// The leaves waiting to be peeled, in the order they became leaves.
HugeVector<int> leaves;

}  // namespace

bool peel_forest() {
  // Every vertex joins the leaves at most once: when it is found a leaf, or when it becomes one.
  // The case has all its N−1 edges, so room for N + 1 is in proportion to the input.
  const auto slots_in_case = static_cast<std::size_t>(N) + 1;
  if (leaves.size() < slots_in_case) {
    leaves.resize(slots_in_case);
  }
  peel_order.resize(slots_in_case);
  // The first leaves, from a scan of the slots. The loops below test nothing that depends on a
  // tree's shape, so the processor need not guess: 10 % less time on a random tree of a million
  // vertices than a scan that climbs from each leaf it finds.
  std::size_t waiting = 0;
  const auto last_page = static_cast<std::size_t>(N >> PagedSlots::PAGE_BITS);
  for (std::size_t page = 0; page <= last_page; ++page) {
    const VertexSlot* const slots = sons.page(page);
    if (slots == nullptr) {
      continue;  // no vertex here has a neighbour
    }
    const int first = static_cast<int>(page << PagedSlots::PAGE_BITS);
    const int count = std::min(PagedSlots::PAGE_SLOTS, N - first + 1);
    for (int i = 0; i < count; ++i) {
      leaves[waiting] = first + i;
      waiting += (slots[i].neighbours == 1) & (first + i != 1);
    }
  }
  // A leaf is peeled off into its one neighbour, which may become a leaf in turn; vertex 1 stays,
  // the root of its tree. A leaf whose neighbour was peeled off into it first is the last vertex
  // of its tree, and stays too: it changes nothing, itself standing in for its parent.
  std::size_t peeled = 0;
  for (std::size_t next = 0; next < waiting; ++next) {
    const int v = leaves[next];
    VertexSlot& slot = sons[v];
    const std::uint32_t peel = slot.neighbours == 1 ? 1 : 0;
    const int parent = peel != 0 ? static_cast<int>(slot.neighbour_xor) : v;
    VertexSlot& up = sons[parent];
    slot.neighbours -= peel;
    up.neighbours -= peel;
    up.neighbour_xor ^= static_cast<std::uint32_t>(v) & (0U - peel);
    up.size += static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.size) & (0U - peel));
    peel_order[peeled] = v;
    peeled += peel;
    leaves[waiting] = parent;
    waiting += (up.neighbours == 1) & (parent != 1) & (peel != 0);
  }
  peel_order.resize(peeled);
  // Every edge is peeled with the leaf it joins to the rest, so a cycle keeps its edges.
  return static_cast<std::int64_t>(peeled) == std::int64_t{N} - 1;
}

namespace {

/// A placed vertex's state while its children are placed, in the first 8 bytes of its slot, which
/// the peeling has spent: the next free position for a light child in the low half (never 0, which
/// tells placed vertices from those of the other tree), and in the high half the heavy child's
/// subtree size until that child takes its place, right after the vertex, then 0. One 64-bit value
/// so that each step loads and stores it once: with separate halves the million-vertex random tree
/// at K = 2 took 1.2 times as long.
std::uint64_t placing_state(const VertexSlot& slot) {
  return std::uint64_t{slot.neighbours} | std::uint64_t{slot.neighbour_xor} << 32;
}

void set_placing_state(VertexSlot& slot, std::uint64_t state) {
  slot.neighbours = static_cast<std::uint32_t>(state);
  slot.neighbour_xor = static_cast<std::uint32_t>(state >> 32);
}

/// Gives `slot` its `position`, readies it to place its children, and records its subtree size
/// there. Its heavy child, the largest (the first met of equal ones), will sit right after it,
/// at position + 1, and its other children in blocks after the heavy child's subtree.
/// Assumes `slot.position` holds the largest child's subtree size, or is negative for a leaf.
void place(VertexSlot& slot, std::uint32_t position) {
  const auto heaviest = static_cast<std::uint32_t>(std::max(slot.position, 0));
  slot.position = static_cast<std::int32_t>(position);
  set_placing_state(slot, (position + 1 + heaviest) | std::uint64_t{heaviest} << 32);
  subtree_size_at[position] = slot.size;
}

}  // namespace

void place_tree(bool heavy_first) {
  if (heavy_first) {
    // Until the tree is laid out, `position` holds the largest child's subtree size, or stays
    // negative without a child.
    for (const int v : peel_order) {
      const VertexSlot& slot = sons[v];
      VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor)];
      parent.position = std::max(parent.position, slot.size);
    }
  }
  VertexSlot& root = sons.touch(1);
  subtree_size_at.resize(static_cast<std::size_t>(root.size));
  place(root, 0);
  // Parents come before their children in the peeling order backwards.
  for (auto peeled = peel_order.rbegin(); peeled != peel_order.rend(); ++peeled) {
    VertexSlot& slot = sons[*peeled];
    VertexSlot& parent = sons[static_cast<int>(slot.neighbour_xor)];
    const std::uint64_t state = placing_state(parent);
    if ((state & 0xFFFFFFFF) == 0) {
      continue;  // a vertex of the other tree, whose XOR may still name its parent
    }
    // Whether this is the heavy child, as a mask: a branch here would be mispredicted at random.
    const auto size = static_cast<std::uint32_t>(slot.size);
    const std::uint64_t heavy = 0 - static_cast<std::uint64_t>(state >> 32 == size);
    const std::uint64_t light_position = state & 0xFFFFFFFF;
    const std::uint64_t heavy_position = static_cast<std::uint32_t>(parent.position) + 1;
    set_placing_state(parent, ((state & 0xFFFFFFFF) & heavy) | ((state + size) & ~heavy));
    place(slot, static_cast<std::uint32_t>((heavy_position & heavy) | (light_position & ~heavy)));
  }
}

}  // namespace nolone
