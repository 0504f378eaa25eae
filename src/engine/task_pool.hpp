// A fixed set of threads for two kinds of work: jobs, such as the cases of a batch, each run by one
// thread from start to end; and forks within a job, two pieces of a count that may run at once,
// whose forking thread helps with other forks while it waits for its own.
// Cost: a fork or a job takes a lock and may wake a thread, a few microseconds: forks are meant
// for pieces of a count that take a millisecond or more.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nolone {

class TaskPool {
 public:
  /// Starts `threads` ≥ 0 threads, or as many of them as the system allows. With none, jobs
  /// cannot be run and forks run in turn on the forking thread.
  explicit TaskPool(int threads);

  /// Runs every job given, then stops the threads.
  ~TaskPool();

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// The number of threads the pool runs: fewer than asked for where the system had no room.
  int threads() const { return static_cast<int>(threads_.size()); }

  /// Has `job` run by one of the threads, later, with that thread's number, 0..threads() − 1: a
  /// thread runs one job at a time, so what a thread number owns is used by one job at a time.
  /// A job must not throw. Assumes threads() ≥ 1.
  void submit(std::function<void(int thread)> job);

  /// Runs `first` and `second`, `second` on another thread if one is free, and returns when both
  /// are done. While `second` runs elsewhere, the calling thread runs other forks, never jobs.
  /// When either throws, the exception (the first's, if both do) is thrown again here once both
  /// have ended. May be called from any thread, in the pool or not.
  void run_both(const std::function<void()>& first, const std::function<void()>& second);

 private:
  /// A fork's second piece, on the stack of the thread that waits for it.
  struct Fork {
    const std::function<void()>* piece = nullptr;
    /// The forking thread's task tag, which the piece runs under wherever it runs.
    const void* tag = nullptr;
    bool done = false;
    std::exception_ptr error;
  };

  /// A thread's loop: forks first, then jobs, until the pool stops and no job is left.
  void serve(int thread);

  /// Runs `fork`'s piece, then marks it done and tells every waiting thread, with `lock` held
  /// before and after but not while the piece runs.
  void run_fork(Fork& fork, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  /// Told when a fork or a job is added, a fork is done, or the pool stops.
  std::condition_variable changed_;
  std::deque<Fork*> forks_;
  std::deque<std::function<void(int)>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

/// The number of cores this process may run on (its CPU affinity), at least 1.
int usable_cores();

/// What the calling thread works for: a tag its caller set (TaskTag), which a fork's second piece
/// carries to whichever thread runs it. Null where none is set.
const void* task_tag();

/// Sets the calling thread's task tag while it lives, and the one before again after.
class TaskTag {
 public:
  explicit TaskTag(const void* tag);
  ~TaskTag();
  TaskTag(const TaskTag&) = delete;
  TaskTag& operator=(const TaskTag&) = delete;

 private:
  const void* before_;
};

/// Runs `first` and `second` on `pool`'s threads as TaskPool::run_both does, or one after the
/// other when `pool` is null.
inline void run_both(TaskPool* pool, const std::function<void()>& first, const std::function<void()>& second) {
  if (pool == nullptr) {
    first();
    second();
  } else {
    pool->run_both(first, second);
  }
}

/// Runs `work` `workers` ≥ 1 times at once where `pool` has threads free (the calling thread one
/// of them), or once when `pool` is null, and returns when every run has ended: each run takes
/// its share of a common supply until none is left. Exceptions as in TaskPool::run_both.
inline void run_on_workers(TaskPool* pool, int workers, const std::function<void()>& work) {
  if (pool == nullptr || workers <= 1) {
    work();
    return;
  }
  pool->run_both(work, [&] { run_on_workers(pool, workers - 1, work); });
}

}  // namespace nolone
