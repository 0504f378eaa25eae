// Many forests counted at once: spread over threads, each forest on one, its counts in its own
// place; the first forest at fault, in the batch's order, is told.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "nolone/nolone.hpp"

namespace nolone {

/// What a batch runs with: its caller's control, the threads it may use, and counters kept from
/// batch to batch, one a thread, each on one thread.
struct BatchSetup {
  const Control* control = nullptr;
  int threads = 1;
  std::vector<std::unique_ptr<Counter>>* counters = nullptr;
};

/// Calls `count_one(counter, index)` once for each index in 0..forests − 1, on up to
/// setup.threads threads (the calling one among them), each with a counter of its own; the
/// control's `stop` and `progress` are called from the calling thread alone, progress telling
/// the forests done.
/// @throws BatchError for the lowest index whose count threw anything but Cancelled or
///         std::bad_alloc, which are thrown as they are; Cancelled when `stop` ends it
void run_batch(const BatchSetup& setup, std::size_t forests, const std::function<void(Counter&, std::size_t)>& count_one);

}  // namespace nolone
