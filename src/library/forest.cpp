// The forest's check: its edges' ends in range, then joined edge by edge, the first edge that
// joins two vertices already joined named with its fault. Time: O(m α) for m edges, and
// O(m log m) where the vertices with an edge are few among n and are numbered afresh.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/disjoint_sets.hpp"
#include "engine/edge_check.hpp"
#include "library/checked_forest.hpp"

namespace nolone {

namespace {

/// Slots are numbered afresh, by rank among the vertices with an edge, from this many vertices
/// per edge on: below it, a slot per vertex costs memory in proportion to the edges all the same.
constexpr std::int64_t VERTICES_PER_EDGE_KEPT = 4;

ForestFault fault_of(EdgeFault::Kind kind) {
  switch (kind) {
    case EdgeFault::Kind::loop:
      return ForestFault::loop;
    case EdgeFault::Kind::repeated_edge:
      return ForestFault::repeated_edge;
    case EdgeFault::Kind::cycle:
      break;
  }
  return ForestFault::cycle;
}

/// "edge 3: " for the edge at index 2.
std::string edge_prefix(std::size_t index) { return "edge " + std::to_string(index + 1) + ": "; }

}  // namespace

void Forest::check(std::int64_t n, std::span<const std::pair<std::int64_t, std::int64_t>> edges,
                   const WideEnd* wide) {
  if (n < 0 || n > largest_forest) {
    throw std::invalid_argument("n = " + std::to_string(n) + " is outside 0.." + std::to_string(largest_forest));
  }
  const auto outside = [n](std::int64_t end) { return end < 0 || end >= n; };
  // The edges before the first with an end out of range are checked as a forest: one of them
  // may be at fault first.
  std::size_t inside = 0;
  while (inside < edges.size() && !outside(edges[inside].first) && !outside(edges[inside].second)) {
    ++inside;
  }
  auto checked = std::make_shared<Checked>();
  checked->n = n;
  // The vertices with an edge, by rank, where they are few among n.
  std::vector<int> named;
  const bool renumbered = n > VERTICES_PER_EDGE_KEPT * static_cast<std::int64_t>(inside) + 1024;
  if (renumbered) {
    named.reserve(2 * inside);
    for (std::size_t i = 0; i < inside; ++i) {
      named.push_back(static_cast<int>(edges[i].first));
      named.push_back(static_cast<int>(edges[i].second));
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
  }
  const auto slot_of = [&](std::int64_t vertex) {
    if (!renumbered) {
      return static_cast<int>(vertex);
    }
    return static_cast<int>(std::lower_bound(named.begin(), named.end(), static_cast<int>(vertex)) - named.begin());
  };
  const int slots = renumbered ? static_cast<int>(named.size()) : static_cast<int>(n);
  checked->slots = slots;
  std::vector<Edge>& slot_edges = checked->edges;
  slot_edges.reserve(inside + 1);
  // Fewer than 2^31 slots.
  DisjointSets trees(static_cast<std::size_t>(slots));
  for (std::size_t i = 0; i < inside; ++i) {
    const auto [u, v] = edges[i];
    const int u_slot = slot_of(u);
    const int v_slot = slot_of(v);
    slot_edges.push_back({u_slot, v_slot});
    if (!trees.join(static_cast<std::uint32_t>(u_slot), static_cast<std::uint32_t>(v_slot))) {
      // Told with the vertices as given: the same edge is at fault, as the tool's check finds it.
      std::vector<Edge> given;
      given.reserve(i + 1);
      for (std::size_t j = 0; j <= i; ++j) {
        given.push_back({static_cast<int>(edges[j].first), static_cast<int>(edges[j].second)});
      }
      const std::optional<EdgeFault> fault = first_bad_edge(given);
      const EdgeFault::Kind kind = fault ? fault->kind : EdgeFault::Kind::cycle;
      const std::string text = fault ? fault->fault : std::to_string(u) + "-" + std::to_string(v) + " closes a cycle";
      throw ForestError(edge_prefix(i) + text, fault_of(kind), i, u, v);
    }
  }
  if (inside < edges.size() || wide != nullptr) {
    const std::size_t index = inside < edges.size() ? inside : wide->edge;
    const std::int64_t u = inside < edges.size() ? edges[index].first : wide->u;
    const std::int64_t v = inside < edges.size() ? edges[index].second : wide->v;
    const std::string end = inside < edges.size() ? std::to_string(outside(u) ? u : v) : wide->written;
    throw ForestError(edge_prefix(index) + "vertex " + end + " is outside 0.." + std::to_string(n - 1),
                      ForestFault::vertex_out_of_range, index, u, v);
  }
  for (std::uint32_t slot = 0; slot < static_cast<std::uint32_t>(slots); ++slot) {
    if (trees.is_root(slot) && trees.set_size(slot) > 1) {
      slot_edges.push_back({static_cast<int>(slot), slots});
    }
  }
  checked_ = std::move(checked);
}

std::int64_t Forest::size() const { return checked_->n; }

}  // namespace nolone
