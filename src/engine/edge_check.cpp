// The first edge that keeps a list of edges from being a forest.
#include "engine/edge_check.hpp"

#include "engine/disjoint_sets.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace nolone {

std::optional<EdgeFault> first_bad_edge(std::span<const Edge> edges) {
  std::vector<int> named;
  named.reserve(2 * edges.size());
  for (const Edge& edge : edges) {
    named.push_back(edge.u);
    named.push_back(edge.v);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  const auto index_of = [&](int v) {
    return static_cast<std::uint32_t>(std::lower_bound(named.begin(), named.end(), v) - named.begin());
  };
  // Fewer than 2^32 vertices are named, as fewer than 2^31 edges are given.
  DisjointSets trees(named.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int u = edges[i].u;
    const int v = edges[i].v;
    if (trees.join(index_of(u), index_of(v))) {
      continue;
    }
    if (u == v) {
      return EdgeFault{i, EdgeFault::Kind::loop};
    }
    const bool repeated = std::any_of(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(i),
                                      [&](const Edge& e) { return (e.u == u && e.v == v) || (e.u == v && e.v == u); });
    return EdgeFault{i, repeated ? EdgeFault::Kind::repeated_edge : EdgeFault::Kind::cycle};
  }
  return std::nullopt;
}

}  // namespace nolone
