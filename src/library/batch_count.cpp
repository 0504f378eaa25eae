// Many forests counted at once, spread over threads.
#include "library/batch_count.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace nolone {

namespace {

using Clock = std::chrono::steady_clock;

/// Progress is told at most this often.
constexpr std::chrono::milliseconds TELLING_INTERVAL{5};

/// What every thread of a batch shares.
struct Shared {
  std::size_t forests = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  /// Set when a count failed or the batch is stopped: no forest is begun after that.
  std::atomic<bool> stopping{false};
  std::mutex failure_mutex;
  std::size_t failed_index = std::numeric_limits<std::size_t>::max();
  std::exception_ptr failure;
  std::exception_ptr ending;  ///< Cancelled or std::bad_alloc, thrown as it is
};

/// Counts forests on `counter` until none is left, or the batch stops. `between` is called after
/// each forest (on the calling thread: stop and progress).
void count_forests(Shared& shared, Counter& counter, const std::function<void(Counter&, std::size_t)>& count_one,
                   const std::function<void()>& between) {
  for (;;) {
    if (shared.stopping.load(std::memory_order_relaxed)) {
      return;
    }
    const std::size_t index = shared.next.fetch_add(1, std::memory_order_relaxed);
    if (index >= shared.forests) {
      return;
    }
    try {
      count_one(counter, index);
    } catch (const Cancelled&) {
      const std::lock_guard lock(shared.failure_mutex);
      shared.ending = shared.ending ? shared.ending : std::current_exception();
      shared.stopping = true;
      return;
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(shared.failure_mutex);
      shared.ending = shared.ending ? shared.ending : std::current_exception();
      shared.stopping = true;
      return;
    } catch (...) {
      // Indices are taken in order, so every index below this one is taken already and will
      // end: the lowest failure is known once all threads are done.
      const std::lock_guard lock(shared.failure_mutex);
      if (index < shared.failed_index) {
        shared.failed_index = index;
        shared.failure = std::current_exception();
      }
      shared.stopping = true;
      return;
    }
    shared.done.fetch_add(1, std::memory_order_relaxed);
    if (between) {
      between();
    }
  }
}

}  // namespace

void run_batch(const BatchSetup& setup, std::size_t forests, const std::function<void(Counter&, std::size_t)>& count_one) {
  Shared shared;
  shared.forests = forests;
  const Control& control = *setup.control;
  const auto threads = static_cast<std::size_t>(std::max<std::size_t>(1, std::min<std::size_t>(
      static_cast<std::size_t>(std::max(setup.threads, 1)), forests)));
  std::vector<std::unique_ptr<Counter>>& counters = *setup.counters;
  // The calling thread's counter asks the caller's stop; the others ask whether the batch stops.
  while (counters.size() < threads) {
    counters.push_back(std::make_unique<Counter>());
  }
  Control first;
  first.stop = [&control, &shared] {
    if (control.stop && control.stop()) {
      shared.stopping = true;
    }
    return shared.stopping.load(std::memory_order_relaxed);
  };
  counters[0]->set_control(std::move(first));
  for (std::size_t i = 1; i < threads; ++i) {
    Control other;
    other.stop = [&shared] { return shared.stopping.load(std::memory_order_relaxed); };
    counters[i]->set_control(std::move(other));
  }
  Clock::time_point next_telling = Clock::now() + TELLING_INTERVAL;
  const auto tell = [&](bool at_end) {
    if (!control.progress || (!at_end && Clock::now() < next_telling)) {
      return;
    }
    Progress progress;
    progress.forests_done = shared.done.load(std::memory_order_relaxed);
    progress.forests = forests;
    progress.done = forests == 0 ? 1.0 : static_cast<double>(progress.forests_done) / static_cast<double>(forests);
    control.progress(progress);
    next_telling = Clock::now() + TELLING_INTERVAL;
  };
  const std::function<void()> between = [&] {
    if (control.stop && control.stop()) {
      shared.stopping = true;
    }
    tell(false);
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t i = 1; i < threads; ++i) {
      helpers.emplace_back([&shared, &counters, &count_one, i] {
        count_forests(shared, *counters[i], count_one, std::function<void()>());
      });
    }
    count_forests(shared, *counters[0], count_one, between);
    // The helpers are joined here, before anything they wrote is read.
  }
  // A forest at fault comes first: the other threads' counts may have stopped for it.
  if (shared.failure) {
    std::string message = "forest " + std::to_string(shared.failed_index) + ": ";
    try {
      std::rethrow_exception(shared.failure);
    } catch (const std::exception& error) {
      message += error.what();
    } catch (...) {
      message += "unknown error";
    }
    throw BatchError(message, shared.failed_index, shared.failure);
  }
  if (shared.ending) {
    std::rethrow_exception(shared.ending);
  }
  if (shared.stopping) {
    throw Cancelled();
  }
  tell(true);
}

}  // namespace nolone
