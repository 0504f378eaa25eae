// The first edge of a list that keeps it from being a forest: a loop, a repeated edge or an edge
// that closes a cycle.
// Time: O(m log m) to number the m edges' vertices, O(m α) for disjoint sets joined by size with
// paths halved, and O(m) more to tell a repeated edge from a cycle. Memory follows the edges,
// whatever numbers they name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace nolone {

/// An edge between two vertex numbers, as read.
struct Edge {
  int u;
  int v;
};

/// What keeps a list of edges from being a forest.
struct EdgeFault {
  enum class Kind { loop, repeated_edge, cycle };
  std::size_t index;  ///< the first edge at fault, from 0
  Kind kind;
};

/// The first edge at fault among `edges`: the first whose ends the edges before it already join.
/// @return nothing when the edges form a forest
std::optional<EdgeFault> first_bad_edge(std::span<const Edge> edges);

}  // namespace nolone
