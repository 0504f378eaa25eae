// The first edge that keeps a list of edges from being a forest.
#include "engine/edge_check.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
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
  // Each named vertex starts as a set of its own; a root links to itself. Fewer than 2^32
  // vertices are named, as fewer than 2^31 edges are given.
  std::vector<std::uint32_t> link(named.size());
  std::iota(link.begin(), link.end(), std::uint32_t{0});
  std::vector<std::uint32_t> set_size(named.size(), 1);
  const auto find_root = [&](std::uint32_t v) {
    while (link[v] != v) {
      link[v] = link[link[v]];
      v = link[v];
    }
    return v;
  };
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int u = edges[i].u;
    const int v = edges[i].v;
    std::uint32_t u_root = find_root(index_of(u));
    std::uint32_t v_root = find_root(index_of(v));
    if (u_root != v_root) {
      if (set_size[u_root] < set_size[v_root]) {
        std::swap(u_root, v_root);
      }
      link[v_root] = u_root;
      set_size[u_root] += set_size[v_root];
      continue;
    }
    if (u == v) {
      return EdgeFault{i, "joins vertex " + std::to_string(u) + " to itself"};
    }
    const bool repeated = std::any_of(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(i),
                                      [&](const Edge& e) { return (e.u == u && e.v == v) || (e.u == v && e.v == u); });
    return EdgeFault{
        i, std::to_string(u) + "-" + std::to_string(v) + (repeated ? " repeats an earlier edge" : " closes a cycle")};
  }
  return std::nullopt;
}

}  // namespace nolone
