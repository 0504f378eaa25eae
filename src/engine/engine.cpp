// The engine's case: its slots filled from the edges, peeled and laid out; and a count of the
// laid-out tree, on the calling thread or split on the pool, with the calling thread's checkpoints.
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

/// The engine's checkpoints for a count on the calling thread alone: a report, with the work
/// the tally credits, and a look whether to stop.
class Engine::EngineWatch final : public CountWatch {
 public:
  explicit EngineWatch(Engine& engine) : engine_(engine) {}

  void rows_built(int built_from) override { engine_.checkpoint(built_from); }

  void dividing(int bottom, double done) override {
    engine_.checkpoint(bottom + 1, engine_.monitor_.progress ? done : 0);
  }

  void divided(int top, int bottom, double cost) override {
    engine_.tally_.credit_divided_path(top, bottom, cost);
    // The root's path ends the count, which the last report tells.
    if (top > 0) {
      engine_.checkpoint(top);
    }
  }

 private:
  Engine& engine_;
};

void Engine::count_tree() {
  own_.ready_rows(static_cast<std::size_t>(K) + 2);
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  const auto vertices = static_cast<int>(subtree_size_at.size());
  if (DP.size() < 3 * subtree_size_at.size()) {
    DP.resize(3 * subtree_size_at.size());
  }
  // A pass of an exact count is weighed with the others.
  if (pass_primes_.empty()) {
    tally_.forget();
  }
  tally_.start_pass(vertices);
  if (pool_ != nullptr && options_.split_tree) {
    count_on_pool();
    return;
  }
  EngineWatch watch(*this);
  count_range(0, vertices, DP.data(), own_, watch, nullptr);
  // A count that tells its work ends each pass with a report of all of it.
  if (tally_.weighed()) {
    checkpoint(0);
  }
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
  if (monitor_.stop && monitor_.stop()) {
    throw CountStopped{};
  }
}

}  // namespace nolone
