// The engine's case: its slots filled from the edges, peeled and laid out; and its checkpoints.
#include "engine/engine.hpp"

#include <algorithm>

#include "engine/path_cost.hpp"

namespace nolone {

Engine::Engine(EngineOptions options)
    : options_(options), products_(options.products), exact_primes_(options.friendly_prime_limit) {}

void Engine::load(int n, std::span<const Edge> edges) {
  N = n;
  sons.reset(n);
  // Each edge joins its ends' neighbour counts and XORs in a loop of its own: with random vertex
  // numbers every update misses the caches, and apart from the reading, many of them are under
  // way at once (docs/performance.md).
  for (const auto& [u, v] : edges) {
    VertexSlot& u_slot = sons.touch(u);
    ++u_slot.neighbours();
    u_slot.neighbour_xor() ^= static_cast<std::uint32_t>(v);
    VertexSlot& v_slot = sons.touch(v);
    ++v_slot.neighbours();
    v_slot.neighbour_xor() ^= static_cast<std::uint32_t>(u);
  }
  edge_count_ = static_cast<std::int64_t>(edges.size());
}

bool Engine::peel_forest(int root) { return layout_.peel_forest(sons, N, edge_count_, root); }

bool Engine::slot_used(int v) const {
  const VertexSlot* const page = sons.page(static_cast<std::size_t>(v >> PagedSlots::PAGE_BITS));
  return page != nullptr && page[v & (PagedSlots::PAGE_SLOTS - 1)].neighbours() != 0;
}

void Engine::place_tree(int root, int k) {
  K = k;
  layout_.place_tree(sons, root, counts_along_heavy_paths());
}

void Engine::checkpoint(std::uint64_t vertices_done, std::uint64_t vertices) {
  progress_.vertices_done = vertices_done;
  progress_.vertices = vertices;
  if (monitor_.progress) {
    monitor_.progress(progress_);
  }
  if (monitor_.stop && monitor_.stop()) {
    throw CountStopped{};
  }
}

}  // namespace nolone
