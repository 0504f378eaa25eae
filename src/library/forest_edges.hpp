// A forest's edges as the library's counter takes them: on vertex slots the engine counts, and
// how to name the edge at fault in one that is no forest.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "memory/huge_pages.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// A forest of n vertices on the engine's slots 0..slots − 1, each end of each edge in range.
/// Slot `slots` is free: the root that stands for no vertex, from which a count of the whole
/// forest hangs every tree. A vertex is its own slot, unless the vertices with an edge are few
/// among n: then they are numbered by rank (`named`), and the others, which can only stay
/// unchosen and change no count, have none.
struct Forest::Edges {
  int slots = 0;
  /// In large pages apart from the heap where they are many: a large forest's list lives as
  /// long as the forest, and would otherwise sit amid the heap that its counts' products reuse.
  HugeVector<std::pair<int, int>> edges;
  /// The vertex of each slot, where they are numbered by rank; empty otherwise.
  std::vector<int> named;

  /// The vertex of `slot`.
  std::int64_t vertex_of(int slot) const { return named.empty() ? slot : named[static_cast<std::size_t>(slot)]; }

  /// The slot of `vertex`, in 0..n − 1: `slots` for a vertex without an edge and a slot.
  int slot_of(std::int64_t vertex) const;
};

/// Throws ForestError for the first edge of `forest` at fault, which its slots' edges are found
/// not to form a forest, named with its vertices. Time: O(m log m).
[[noreturn]] void refuse_forest(const Forest::Edges& forest);

}  // namespace nolone
