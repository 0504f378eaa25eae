// Many forests counted at once: spread over threads, each forest on one, its counts in its own
// place; the first forest at fault, in the batch's order, is told.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/task_pool.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// What a batch runs with: its caller's control, the threads it may use besides the calling one,
/// and counters kept from batch to batch, one a thread, each on one thread.
struct BatchSetup {
  const Control* control = nullptr;
  /// The counter's own threads or the control's pool, not owned; null for the calling thread
  /// alone.
  TaskPool* pool = nullptr;
  std::vector<std::unique_ptr<Counter>>* counters = nullptr;
};

/// Calls `count_one(counter, index)` once for each index in 0..forests − 1, on the calling thread
/// and, as jobs, on up to forests − 1 of the pool's threads, each with a counter of its own; no
/// thread is started. The control's `stop` and `progress` are called from the calling thread
/// alone, every few milliseconds until every forest is done, also while the last run on other
/// threads; progress tells the forests done. A job that a busy pool starts only once the batch
/// is over does nothing.
/// @throws BatchError for the lowest index whose count threw anything but Cancelled or
///         std::bad_alloc, which are thrown as they are; Cancelled when `stop` ends it; what
///         `stop` or `progress` throw, once the counts under way have stopped
void run_batch(const BatchSetup& setup, std::size_t forests, const std::function<void(Counter&, std::size_t)>& count_one);

}  // namespace nolone
