// A forest as the library's counter takes it: checked, on vertex slots the engine counts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/edge_check.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// A checked forest of n vertices, on the engine's slots 0..slots, slot `slots` standing for no
/// vertex: the root of the one tree the counter counts, joined by an edge to one vertex of each
/// of the forest's trees of two or more vertices. Never chosen, it makes the count of that tree
/// the product of the forest's trees'. A vertex without an edge has no slot of its own where
/// the vertices with one are few among n: it can only stay unchosen, and changes no count.
struct Forest::Checked {
  std::int64_t n = 0;
  int slots = 0;
  std::vector<Edge> edges;
};

}  // namespace nolone
