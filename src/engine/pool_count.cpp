// Counting one tree: on the calling thread alone, or on a pool: the light subtrees off a heavy path at once, in groups of about equal
// estimated work, then the path, whose division makes its large halves at once; every piece on
// scratch of its own, and only the calling thread calling the monitor.
//
// The light subtrees of a heavy path are whole blocks of positions after its bottom, which nothing
// else reads or writes until the path is counted: they need no lock. The critical path is the
// root's heavy path, below it the heaviest light subtree's, and so on: O(log N) paths.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/count_watch.hpp"
#include "engine/engine.hpp"
#include "engine/heavy_path.hpp"
#include "engine/piece_watch.hpp"
#include "engine/path_cost.hpp"
#include "engine/work_tally.hpp"

namespace nolone {

/// A divided path's forks on the pool, each piece on a spare scratch.
class Engine::PoolForks final : public PathForks {
 public:
  explicit PoolForks(Engine& engine) : engine_(engine) {}

  bool worth_forking(double work) const override { return work >= engine_.options_.fork_min_work; }

  void run_both(const std::function<void()>& first, const Piece& second) override {
    engine_.fork_pieces(first, [&](CountScratch& scratch, PieceWatch& watch) {
      second(scratch.products, [&watch] { watch.check(); });
    });
  }

  void build_light_subtrees(int lo, int hi) override {
    // On scratch lent for the time: the stretch's own holds only products.
    CountScratch& spare = engine_.borrow_spare(engine_.shared_.modulus);
    const std::unique_ptr<CountScratch, std::function<void(CountScratch*)>> lent(
        &spare, [this](CountScratch* scratch) { engine_.return_spare(*scratch); });
    PieceWatch watch(engine_, spare, false);
    const std::pair<int, int> run{lo, hi};
    engine_.count_runs(std::span(&run, 1), spare, watch);
    watch.publish();
  }

 private:
  Engine& engine_;
};

CountScratch& Engine::borrow_spare(std::uint32_t modulus) {
  CountScratch* spare = nullptr;
  {
    const std::lock_guard lock(spares_mutex_);
    if (idle_spares_.empty()) {
      spares_.push_back(std::make_unique<CountScratch>(options_.products));
      spare = spares_.back().get();
    } else {
      spare = idle_spares_.back();
      idle_spares_.pop_back();
    }
  }
  spare->products.set_modulus(modulus);
  // A piece's long products split their transforms as the engine's own do, on the engine's
  // present pool: the upper half of a divided path, on a piece, ends with its largest products
  // while the thread that forked it waits with nothing else to do (docs/performance.md).
  spare->products.run_both = own_.products.run_both;
  return *spare;
}

void Engine::return_spare(CountScratch& scratch) {
  // The transforms' buffers go back to the heap, for whichever thread's products need them
  // next: kept by each spare, they would add to the peak and each be faulted in afresh
  // (docs/performance.md).
  scratch.products.transforms = TransformScratch{};
  const std::lock_guard lock(spares_mutex_);
  idle_spares_.push_back(&scratch);
}

void Engine::fork_pieces(const std::function<void()>& first,
                         const std::function<void(CountScratch& scratch, PieceWatch& watch)>& second) {
  run_both(pool_, first, [&] {
    CountScratch& spare = borrow_spare(shared_.modulus);
    // Given back however the piece ends, a stop included.
    const std::unique_ptr<CountScratch, std::function<void(CountScratch*)>> lent(
        &spare, [this](CountScratch* scratch) { return_spare(*scratch); });
    PieceWatch watch(*this, spare, false);
    second(spare, watch);
    watch.publish();
  });
}

void Engine::start_shared(std::uint32_t modulus) {
  shared_.stop.store(false);
  shared_.vertices_done.store(0);
  shared_.work_done.store(0);
  shared_.passes_done.store(0);
  shared_.counting_thread = std::this_thread::get_id();
  shared_.modulus = modulus;
  progress_.work_done = 0;
}

void Engine::weigh_positions() {
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  const auto vertices = subtree_size_at.size();
  const PathTree tree{subtree_size_at, nullptr, K};
  work_before_.assign(vertices + 1, 0);
  // Each position's own work first, at work_before_[p + 1]; a divided path's all at its top.
  if (!counts_along_heavy_paths()) {
    for (std::size_t position = 0; position < vertices; ++position) {
      work_before_[position + 1] = row_cost(tree, static_cast<int>(position));
    }
  } else {
    const CostModel model(own_.products);
    for (int bottom = static_cast<int>(vertices) - 1; bottom >= 0;) {
      const int top = heavy_path_top(subtree_size_at, bottom);
      if (const PathPlan plan = plan_path(tree, model, top, bottom); plan.divided) {
        work_before_[static_cast<std::size_t>(top) + 1] = plan.costs.divided;
      } else {
        for (int position = top; position <= bottom; ++position) {
          work_before_[static_cast<std::size_t>(position) + 1] = row_cost(tree, position);
        }
      }
      bottom = top - 1;
    }
  }
  for (std::size_t position = 1; position <= vertices; ++position) {
    work_before_[position] += work_before_[position - 1];
  }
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

void Engine::count_on_pool() {
  start_shared(own_.products.modulus().value());
  weigh_positions();
  PieceWatch watch(*this, own_, false);
  count_subtree(0, own_, watch);
  watch.publish();
  if (tally_.weighed()) {
    report_on_pool(PoolReport::pieces_done);
  }
}

void Engine::count_subtree(int root, CountScratch& scratch, PieceWatch& watch) {
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  const auto size_at = [&](int position) { return subtree_size_at[static_cast<std::size_t>(position)]; };
  const int end = root + size_at(root);
  std::vector<std::pair<int, int>> runs;
  if (counts_along_heavy_paths()) {
    // The heavy path is root..bottom, each vertex's heavy child right after it; its light
    // subtrees fill the positions after its bottom, a leaf.
    int bottom = root;
    while (size_at(bottom) > 1) {
      ++bottom;
    }
    const PathTree tree{subtree_size_at, DP.data(), K};
    if (plan_path(tree, CostModel(scratch.products), root, bottom).divided) {
      // The division builds each stretch's light subtrees as it needs them.
      PoolForks forks(*this);
      count_path_divided(tree, scratch.products, root, bottom, [&watch] { watch.check(); }, &forks);
      watch.add_vertices(static_cast<std::uint64_t>(bottom - root + 1));
      return;
    }
    if (bottom + 1 < end) {
      runs.emplace_back(bottom + 1, end);
    }
    count_runs(runs, scratch, watch);
    scratch.ready_rows(static_cast<std::size_t>(std::min(size_at(root), K)) + 2);
    watch.start_run(bottom + 1);
    count_range(root, bottom + 1, DP.data(), scratch, watch, nullptr);
    watch.end_run(root);
    return;
  }
  // Laid out otherwise, the chain of largest children, whose other children's subtrees lie in
  // up to two runs beside the largest one's.
  std::vector<int> chain;
  for (int position = root;;) {
    chain.push_back(position);
    const int position_end = position + size_at(position);
    if (position_end == position + 1) {
      break;
    }
    int largest = position + 1;
    for (int child = position + 1; child < position_end; child += size_at(child)) {
      if (size_at(child) > size_at(largest)) {
        largest = child;
      }
    }
    if (largest > position + 1) {
      runs.emplace_back(position + 1, largest);
    }
    if (largest + size_at(largest) < position_end) {
      runs.emplace_back(largest + size_at(largest), position_end);
    }
    position = largest;
  }
  count_runs(runs, scratch, watch);
  scratch.ready_rows(static_cast<std::size_t>(std::min(size_at(root), K)) + 2);
  std::size_t built = 0;
  for (auto position = chain.rbegin(); position != chain.rend(); ++position) {
    dfs2(*position, DP.data(), scratch);
    if (++built % 8192 == 0) {
      watch.add_vertices(8192);
      watch.check();
    }
  }
  watch.add_vertices(built % 8192);
}

void Engine::count_runs(std::span<const std::pair<int, int>> runs, CountScratch& scratch, PieceWatch& watch) {
  if (runs.empty()) {
    return;
  }
  const double min_work = options_.fork_min_work;
  double total = 0;
  for (const auto& [lo, hi] : runs) {
    total += run_work(lo, hi);
  }
  const auto serially = [&](int lo, int hi) {
    scratch.ready_rows(static_cast<std::size_t>(std::min(hi - lo, K)) + 2);
    watch.start_run(hi);
    count_range(lo, hi, DP.data(), scratch, watch, nullptr);
    watch.end_run(lo);
  };
  if (runs.size() > 1) {
    // Split the list where the work before reaches half, each side holding a run at least.
    std::size_t split = 1;
    double before = run_work(runs[0].first, runs[0].second);
    while (split + 1 < runs.size() && before + run_work(runs[split].first, runs[split].second) <= total / 2) {
      before += run_work(runs[split].first, runs[split].second);
      ++split;
    }
    const std::span<const std::pair<int, int>> left = runs.first(split);
    const std::span<const std::pair<int, int>> right = runs.subspan(split);
    if (std::min(before, total - before) >= min_work) {
      fork_pieces([&] { count_runs(left, scratch, watch); },
                  [&](CountScratch& spare, PieceWatch& spare_watch) { count_runs(right, spare, spare_watch); });
    } else if (total < 2 * min_work) {
      for (const auto& [lo, hi] : runs) {
        serially(lo, hi);
      }
    } else {
      count_runs(left, scratch, watch);
      count_runs(right, scratch, watch);
    }
    return;
  }
  const auto [lo, hi] = runs[0];
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  const auto size_at = [&](int position) { return subtree_size_at[static_cast<std::size_t>(position)]; };
  if (total < 2 * min_work) {
    serially(lo, hi);
    return;
  }
  if (lo + size_at(lo) == hi) {
    count_subtree(lo, scratch, watch);
    return;
  }
  // Several subtrees: split between two of them, where the work before is nearest half.
  int split = lo + size_at(lo);
  int best = split;
  double best_gap = total;
  for (; split < hi; split += size_at(split)) {
    const double gap = std::abs(run_work(lo, split) - total / 2);
    if (gap < best_gap) {
      best_gap = gap;
      best = split;
    }
    if (run_work(lo, split) >= total / 2) {
      break;
    }
  }
  const std::pair<int, int> halves[] = {{lo, best}, {best, hi}};
  const double left_work = run_work(lo, best);
  if (std::min(left_work, total - left_work) >= min_work) {
    fork_pieces([&] { count_runs(std::span(halves, 1), scratch, watch); },
                [&](CountScratch& spare, PieceWatch& spare_watch) {
                  count_runs(std::span(halves + 1, 1), spare, spare_watch);
                });
  } else {
    count_runs(std::span(halves, 1), scratch, watch);
    count_runs(std::span(halves + 1, 1), scratch, watch);
  }
}

void Engine::report_on_pool(PoolReport what, int pass_built_from) {
  const auto vertices = static_cast<std::uint64_t>(tree_size());
  progress_.vertices = vertices;
  switch (what) {
    case PoolReport::pieces:
      progress_.vertices_done = std::min(shared_.vertices_done.load(std::memory_order_relaxed), vertices);
      break;
    case PoolReport::pieces_done:
      progress_.vertices_done = vertices;
      break;
    case PoolReport::pass:
      progress_.vertices_done = vertices - static_cast<std::uint64_t>(pass_built_from);
      progress_.primes_done = shared_.passes_done.load(std::memory_order_relaxed);
      break;
  }
  if (monitor_.progress) {
    if (tells_work()) {
      if (!tally_.weighed()) {
        tally_.weigh(tallied_count(), tree_size());
      }
      const double whole = tally_.whole();
      double done = 0;
      if (what == PoolReport::pass) {
        done = tally_.passes_work(progress_.primes_done);
      } else if (what == PoolReport::pieces_done) {
        done = whole;
      } else {
        done = std::min(shared_.work_done.load(std::memory_order_relaxed), MOST_CREDITED * whole);
      }
      progress_.work = whole;
      progress_.work_done = std::max(progress_.work_done, done);
    }
    monitor_.progress(progress_);
  }
  if (monitor_.stop && monitor_.stop()) {
    shared_.stop.store(true);
    throw CountStopped{};
  }
}

}  // namespace nolone
