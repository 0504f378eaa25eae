// Many forests counted at once: the calling thread and jobs on a pool take them in turn.
#include "library/batch_count.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace nolone {

namespace {

using Clock = std::chrono::steady_clock;

/// Progress is told, and stop asked while the calling thread waits, at most this often.
constexpr std::chrono::milliseconds TELLING_INTERVAL{5};

/// What every thread of a batch shares: held by the jobs too, as a busy pool may start one after
/// the batch is over.
struct Shared {
  std::size_t forests = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  /// Set when a count failed or the batch is stopped: no forest is begun after that.
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  /// Told when a job ends.
  std::condition_variable job_ended;
  /// Under the mutex: the jobs counting now, and whether the batch is over, after which a job
  /// that starts does nothing.
  int running = 0;
  bool over = false;
  /// Under the mutex: the lowest forest whose count failed, and how.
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
      const std::lock_guard lock(shared.mutex);
      shared.ending = shared.ending ? shared.ending : std::current_exception();
      shared.stopping = true;
      return;
    } catch (const std::bad_alloc&) {
      const std::lock_guard lock(shared.mutex);
      shared.ending = shared.ending ? shared.ending : std::current_exception();
      shared.stopping = true;
      return;
    } catch (...) {
      // Indices are taken in order, so every index below this one is taken already and will
      // end: the lowest failure is known once all threads are done.
      const std::lock_guard lock(shared.mutex);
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

/// Has `pool` run `count_one` over the batch's forests on `counter` as a job, unless the batch is
/// over by the time the job starts.
void submit_job(TaskPool& pool, const std::shared_ptr<Shared>& shared, Counter& counter,
                const std::function<void(Counter&, std::size_t)>& count_one) {
  pool.submit([shared, &counter, &count_one](int /*thread*/) {
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->over) {
        // The counter and count_one may be gone: the batch's caller has returned.
        return;
      }
      ++shared->running;
    }
    count_forests(*shared, counter, count_one, std::function<void()>());
    {
      const std::lock_guard lock(shared->mutex);
      --shared->running;
    }
    shared->job_ended.notify_all();
  });
}

}  // namespace

void run_batch(const BatchSetup& setup, std::size_t forests, const std::function<void(Counter&, std::size_t)>& count_one) {
  const auto shared = std::make_shared<Shared>();
  shared->forests = forests;
  const Control& control = *setup.control;
  // One job a thread of the pool, and none beyond one a forest besides the calling thread's.
  const std::size_t jobs = setup.pool == nullptr || forests == 0
                               ? 0
                               : std::min(static_cast<std::size_t>(std::max(setup.pool->threads(), 0)), forests - 1);
  std::vector<std::unique_ptr<Counter>>& counters = *setup.counters;
  while (counters.size() < jobs + 1) {
    counters.push_back(std::make_unique<Counter>());
  }
  Clock::time_point next_telling = Clock::now() + TELLING_INTERVAL;
  const auto tell = [&](bool at_end) {
    if (!control.progress || (!at_end && Clock::now() < next_telling)) {
      return;
    }
    Progress progress;
    progress.forests_done = shared->done.load(std::memory_order_relaxed);
    progress.forests = forests;
    progress.done = forests == 0 ? 1.0 : static_cast<double>(progress.forests_done) / static_cast<double>(forests);
    control.progress(progress);
    next_telling = Clock::now() + TELLING_INTERVAL;
  };
  const std::function<void()> between = [&] {
    if (control.stop && control.stop()) {
      shared->stopping = true;
    }
    tell(false);
  };
  // The calling thread's counter asks the caller's stop, and tells the batch's progress while it
  // counts; the others ask whether the batch stops.
  Shared* const state = shared.get();
  Control first;
  first.stop = [&control, state] {
    if (control.stop && control.stop()) {
      state->stopping = true;
    }
    return state->stopping.load(std::memory_order_relaxed);
  };
  if (control.progress) {
    first.progress = [&tell](const Progress& /*forest*/) { tell(false); };
  }
  counters[0]->set_control(std::move(first));
  for (std::size_t i = 1; i <= jobs; ++i) {
    Control other;
    other.stop = [state] { return state->stopping.load(std::memory_order_relaxed); };
    counters[i]->set_control(std::move(other));
  }
  for (std::size_t i = 1; i <= jobs; ++i) {
    submit_job(*setup.pool, shared, *counters[i], count_one);
  }
  try {
    count_forests(*shared, *counters[0], count_one, between);
    // Out of forests, the calling thread still asks and tells until the jobs under way end: a
    // stop then ends their counts too.
    std::unique_lock lock(shared->mutex);
    while (shared->running > 0) {
      shared->job_ended.wait_for(lock, TELLING_INTERVAL);
      if (shared->running > 0) {
        lock.unlock();
        between();
        lock.lock();
      }
    }
    shared->over = true;
  } catch (...) {
    // What stop or progress threw: the jobs under way stop, and are waited for, as they count
    // into the caller's places.
    shared->stopping = true;
    std::unique_lock lock(shared->mutex);
    shared->job_ended.wait(lock, [&] { return shared->running == 0; });
    shared->over = true;
    throw;
  }
  // A forest at fault comes first: the other threads' counts may have stopped for it.
  if (shared->failure) {
    std::string message = "forest " + std::to_string(shared->failed_index) + ": ";
    try {
      std::rethrow_exception(shared->failure);
    } catch (const std::exception& error) {
      message += error.what();
    } catch (...) {
      message += "unknown error";
    }
    throw BatchError(message, shared->failed_index, shared->failure);
  }
  if (shared->ending) {
    std::rethrow_exception(shared->ending);
  }
  if (shared->stopping) {
    throw Cancelled();
  }
  tell(true);
}

}  // namespace nolone
