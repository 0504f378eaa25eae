// The checkpoints of a piece of a count on a pool: what it did, added to what all pieces share,
// and a report on the counting thread or, elsewhere, a look whether to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/engine.hpp"
#include "engine/path_cost.hpp"

namespace nolone {

/// The checkpoints of one piece of a count on the pool. It adds what the piece has done to what
/// the pieces share; on the counting thread it reports, elsewhere it only looks whether the
/// counting thread was told to stop, and throws CountStopped then.
class Engine::PieceWatch final : public CountWatch {
 public:
  /// @param pass  whether the piece counts an exact count's passes, each a run over the tree
  PieceWatch(Engine& engine, CountScratch& scratch, bool pass)
      : engine_(engine), scratch_(scratch), published_(scratch.products.work()), pass_(pass) {}

  /// A run of positions below `hi` is about to be counted.
  void start_run(int hi) { run_from_ = hi; }

  /// The run is counted down to `lo`.
  void end_run(int lo) {
    pending_vertices_ += static_cast<std::uint64_t>(run_from_ - lo);
    run_from_ = lo;
  }

  /// `count` vertices were counted outside any run.
  void add_vertices(std::uint64_t count) { pending_vertices_ += count; }

  void rows_built(int built_from) override {
    pending_vertices_ += static_cast<std::uint64_t>(run_from_ - built_from);
    run_from_ = built_from;
    check();
  }

  void dividing(int /*bottom*/, double /*done*/) override { check(); }

  void divided(int /*top*/, int /*bottom*/, double /*cost*/) override { check(); }

  /// Adds what the piece did since the last checkpoint to what the pieces share, without a report.
  void publish() {
    SharedCount& shared = engine_.shared_;
    const WorkCount now = scratch_.products.work();
    shared.work_done.fetch_add(work_cost(now.since(published_)), std::memory_order_relaxed);
    published_ = now;
    shared.vertices_done.fetch_add(pending_vertices_, std::memory_order_relaxed);
    pending_vertices_ = 0;
  }

  /// publish, then a look at the stop flag, then a report on the counting thread.
  void check() {
    publish();
    // Once stopped, the counting thread too may still run pieces of other threads' forks while
    // it waits for its own: they end at once, unreported.
    if (engine_.shared_.stop.load(std::memory_order_relaxed)) {
      throw CountStopped{};
    }
    if (std::this_thread::get_id() == engine_.shared_.counting_thread) {
      engine_.report_on_pool(pass_ ? PoolReport::pass : PoolReport::pieces, run_from_);
    }
  }

 private:
  Engine& engine_;
  CountScratch& scratch_;
  WorkCount published_;
  std::uint64_t pending_vertices_ = 0;
  int run_from_ = 0;
  bool pass_;
};

}  // namespace nolone
