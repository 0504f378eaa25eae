// A forest's edges taken in: n and each end checked, the vertices numbered by rank where those
// with an edge are few among n; and the words of every fault that keeps edges from a forest.
// Time: O(m) for m edges, O(m log m) where the vertices are numbered by rank.
#include <algorithm>
#include <span>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/edge_check.hpp"
#include "library/forest_edges.hpp"

namespace nolone {

namespace {

/// Vertices are numbered by rank among those with an edge from this many vertices per edge on:
/// below it, a slot per vertex costs memory in proportion to the edges all the same.
constexpr std::int64_t VERTICES_PER_EDGE_KEPT = 4;

/// "edge 3: " for the edge at index 2.
std::string edge_prefix(std::size_t index) { return "edge " + std::to_string(index + 1) + ": "; }

/// Throws ForestError for the first edge at fault among `edges`, if any: pairs of vertex
/// numbers, or of slots of `renumbered` where that is given.
void refuse_first_fault(std::span<const std::pair<int, int>> edges, const Forest::Edges* renumbered) {
  std::vector<Edge> given;
  given.reserve(edges.size());
  for (const auto& [u, v] : edges) {
    if (renumbered != nullptr) {
      given.push_back({static_cast<int>(renumbered->vertex_of(u)), static_cast<int>(renumbered->vertex_of(v))});
    } else {
      given.push_back({u, v});
    }
  }
  const std::optional<EdgeFault> fault = first_bad_edge(given);
  if (fault) {
    const Edge& at = given[fault->index];
    // Named as given, whatever the slots.
    const std::int64_t u = at.u;
    const std::int64_t v = at.v;
    std::string words;
    ForestFault kind = ForestFault::cycle;
    switch (fault->kind) {
      case EdgeFault::Kind::loop:
        kind = ForestFault::loop;
        words = "joins vertex " + std::to_string(u) + " to itself";
        break;
      case EdgeFault::Kind::repeated_edge:
        kind = ForestFault::repeated_edge;
        words = std::to_string(u) + "-" + std::to_string(v) + " repeats an earlier edge";
        break;
      case EdgeFault::Kind::cycle:
        words = std::to_string(u) + "-" + std::to_string(v) + " closes a cycle";
        break;
    }
    throw ForestError(edge_prefix(fault->index) + words, kind, fault->index, u, v);
  }
}

}  // namespace

void Forest::check_size(std::int64_t n) {
  if (n < 0 || n > largest_forest) {
    throw std::invalid_argument("n = " + std::to_string(n) + " is outside 0.." + std::to_string(largest_forest));
  }
}

void Forest::refuse_end(std::int64_t n, std::span<const std::pair<int, int>> inside, std::size_t index,
                        const std::string& end, std::int64_t u, std::int64_t v) {
  // An edge before it may be at fault first.
  refuse_first_fault(inside, nullptr);
  throw ForestError(edge_prefix(index) + "vertex " + end + " is outside 0.." + std::to_string(n - 1),
                    ForestFault::vertex_out_of_range, index, u, v);
}

void Forest::take(std::vector<std::pair<int, int>>&& edges) {
  const std::int64_t n = n_;
  check_size(n);
  if (keep_small(std::span<const std::pair<int, int>>(edges))) {
    return;
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [u, v] = edges[i];
    if (u < 0 || u >= n || v < 0 || v >= n) [[unlikely]] {
      refuse_end(n, std::span(edges).first(i), i, std::to_string(u < 0 || u >= n ? u : v), u, v);
    }
  }
  adopt(n, edges);
  std::vector<std::pair<int, int>>().swap(edges);
}

void Forest::adopt(std::int64_t n, std::span<const std::pair<int, int>> inside) {
  auto forest = std::make_shared<Edges>();
  forest->slots = static_cast<int>(n);
  if (n > VERTICES_PER_EDGE_KEPT * static_cast<std::int64_t>(inside.size()) + 1024) {
    std::vector<int>& named = forest->named;
    named.reserve(2 * inside.size());
    for (const auto& [u, v] : inside) {
      named.push_back(u);
      named.push_back(v);
    }
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    forest->slots = static_cast<int>(named.size());
  }
  forest->edges.assign(inside.begin(), inside.end());
  if (!forest->named.empty()) {
    for (auto& [u, v] : forest->edges) {
      u = forest->slot_of(u);
      v = forest->slot_of(v);
    }
  }
  edges_ = std::move(forest);
}

int Forest::Edges::slot_of(std::int64_t vertex) const {
  if (named.empty()) {
    return static_cast<int>(vertex);
  }
  const auto at = std::lower_bound(named.begin(), named.end(), vertex);
  return at != named.end() && *at == vertex ? static_cast<int>(at - named.begin()) : slots;
}

void refuse_forest(const Forest::Edges& forest) {
  refuse_first_fault(forest.edges, forest.named.empty() ? nullptr : &forest);
  // The engine found no forest, so an edge is at fault.
  throw std::logic_error("edges found to form no forest, and then to form one");
}

std::shared_ptr<const Forest::Edges> Forest::shared_edges() const {
  if (!small()) {
    return edges_;
  }
  auto forest = std::make_shared<Edges>();
  forest->slots = static_cast<int>(n_);
  for (const auto& [u, v] : small_edges()) {
    forest->edges.emplace_back(u, v);
  }
  return forest;
}

Forest Forest::tree_of(std::int64_t vertex) const {
  if (vertex < 0 || vertex >= n_) {
    throw std::invalid_argument("vertex " + std::to_string(vertex) + " is outside 0.." + std::to_string(n_ - 1));
  }
  Forest tree = *this;
  tree.tree_of_ = vertex;
  return tree;
}

}  // namespace nolone
