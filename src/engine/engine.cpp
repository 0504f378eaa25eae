// The engine's case: its slots filled from the edges, peeled and laid out; and the calling
// thread's checkpoints, which report progress and ask whether to stop.
#include "engine/engine.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "engine/count_watch.hpp"
#include "engine/work_tally.hpp"

namespace nolone {

Engine::Engine(EngineOptions options)
    : options_(options), own_(options.products), exact_primes_(options.friendly_prime_limit) {}

Engine::~Engine() = default;

WorkCount Engine::work() const {
  WorkCount work = own_.products.work();
  // The spares are idle between counts, which is when this is asked.
  for (const std::unique_ptr<CountScratch>& spare : spares_) {
    work += spare->products.work();
  }
  return work;
}

void Engine::set_pool(TaskPool* pool) {
  pool_ = pool;
  // The long products of the engine's own count run their transforms on the pool too.
  own_.products.run_both = nullptr;
  if (pool != nullptr) {
    own_.products.run_both = [pool](const std::function<void()>& first, const std::function<void()>& second) {
      pool->run_both(first, second);
    };
  }
}

namespace {

/// Fills `sons`, reset, from `edges`, pairs of slot numbers of any kind.
template <typename EdgeList>
void fill_slots(PagedSlots& sons, const EdgeList& edges) {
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
}

}  // namespace

void Engine::load(int n, std::span<const Edge> edges) {
  N = n;
  sons.reset(n);
  fill_slots(sons, edges);
  edge_count_ = static_cast<std::int64_t>(edges.size());
}

void Engine::load(int n, std::span<const std::pair<int, int>> edges) {
  N = n;
  sons.reset(n);
  fill_slots(sons, edges);
  edge_count_ = static_cast<std::int64_t>(edges.size());
}

bool Engine::peel_forest(int root, bool join_trees) {
  return layout_.peel_forest(sons, N, edge_count_, root, join_trees);
}

void Engine::place_tree(int root, int k) {
  K = k;
  layout_.place_tree(sons, root, counts_along_heavy_paths());
}

void Engine::checkpoint(int built_from, double divided_done) {
  const auto vertices = static_cast<std::uint64_t>(tree_size());
  progress_.vertices_done = vertices - static_cast<std::uint64_t>(built_from);
  progress_.vertices = vertices;
  if (monitor_.progress) {
    if (tells_work()) {
      const WorkShare work = tally_.report(tallied_count(), built_from, divided_done);
      progress_.work_done = work.done;
      progress_.work = work.whole;
    } else {
      progress_.work_done = 0;
      progress_.work = 0;
    }
    monitor_.progress(progress_);
  }
  stop_if_asked();
}

}  // namespace nolone
