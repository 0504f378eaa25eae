// The engine's case: its slots filled from the edges, peeled and laid out; and its checkpoints,
// with the work of the count under way weighed and tallied for their reports.
#include "engine/engine.hpp"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "engine/path_cost.hpp"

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
    tally_work(built_from, divided_done);
    monitor_.progress(progress_);
  }
  if (monitor_.stop && monitor_.stop()) {
    throw CountStopped{};
  }
}

void Engine::weigh(int built_from) {
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  const PathTree tree{subtree_size_at, nullptr, K};
  std::vector<double>& blocks = tally_.block_costs;
  blocks.assign((subtree_size_at.size() >> BLOCK_BITS) + 1, 0);
  for (int position = 0; position < tree_size(); ++position) {
    blocks[static_cast<std::size_t>(position) >> BLOCK_BITS] += row_cost(tree, position);
  }
  tally_.pass_ends.clear();
  const CostModel model(own_.products);
  if (pass_primes_.empty()) {
    const PassWork work = estimate_pass(model, built_from);
    tally_.pass_ends.push_back(work.whole);
    tally_.pass_done = work.from_built;
  } else {
    // The primes' passes differ only where transforms do: by how long a transform each prime
    // allows of its own. Each reach met is weighed once; without divided paths there are no
    // transforms to weigh, and one weight does for every prime.
    std::vector<std::pair<std::size_t, PassWork>> weighed_reaches;
    double work = 0;
    for (const std::uint32_t prime : pass_primes_) {
      const std::size_t reach = counts_along_heavy_paths() ? own_.products.own_reach_of(prime) : 0;
      auto known = std::find_if(weighed_reaches.begin(), weighed_reaches.end(),
                                [&](const auto& weighed) { return weighed.first == reach; });
      if (known == weighed_reaches.end()) {
        weighed_reaches.emplace_back(reach, estimate_pass(CostModel(own_.products, reach), built_from));
        known = weighed_reaches.end() - 1;
      }
      if (tally_.pass_ends.size() == progress_.primes_done) {
        tally_.pass_done = known->second.from_built;
      }
      work += known->second.whole;
      tally_.pass_ends.push_back(work);
    }
  }
  tally_.credited_from = built_from;
  tally_.weighed = true;
}

void Engine::credit_rows(int built_from) {
  constexpr int BLOCK = 1 << BLOCK_BITS;
  const PathTree tree{layout_.subtree_size_at(), nullptr, K};
  int& from = tally_.credited_from;
  while (from > built_from) {
    // Between two reports lie whole blocks, but where a path divided ends.
    if ((from & (BLOCK - 1)) == 0 && from - BLOCK >= built_from) {
      from -= BLOCK;
      tally_.pass_done += tally_.block_costs[static_cast<std::size_t>(from) >> BLOCK_BITS];
    } else {
      --from;
      tally_.pass_done += row_cost(tree, from);
    }
  }
}

void Engine::tally_work(int built_from, double divided_done) {
  if (!tally_.weighed) {
    if (monitor_.weigh && !monitor_.weigh()) {
      progress_.work_done = 0;
      progress_.work = 0;
      return;
    }
    weigh(built_from);
  }
  credit_rows(built_from);
  const std::size_t pass = pass_primes_.empty() ? 0 : progress_.primes_done;
  const double pass_start = pass > 0 ? tally_.pass_ends[pass - 1] : 0;
  const double pass_end = tally_.pass_ends[pass];
  progress_.work = tally_.pass_ends.back();
  // The end of a pass is its whole estimate, exactly; before it, the credits add up the same
  // estimates, so they stay short of it by the work left, and never pass it but by rounding.
  progress_.work_done = built_from == 0 ? pass_end : std::min(pass_start + tally_.pass_done + divided_done, pass_end);
}

void Engine::credit_divided_path(int top, int bottom, double cost) {
  if (!tally_.weighed) {
    return;
  }
  credit_rows(bottom + 1);
  tally_.pass_done += cost;
  tally_.credited_from = top;
}

}  // namespace nolone
