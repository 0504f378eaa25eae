// The task pool: one lock over both queues; forks are few and long, jobs are whole cases.
#include "engine/task_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace nolone {

TaskPool::TaskPool(int threads) {
  threads_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
  for (int thread = 0; thread < threads; ++thread) {
    try {
      threads_.emplace_back([this, thread] { serve(thread); });
    } catch (const std::system_error&) {
      // The system has no room for another thread, as under a tight memory limit: the pool
      // runs with those it has.
      break;
    }
  }
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void TaskPool::submit(std::function<void(int thread)> job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

namespace {

/// The calling thread's task tag: each thread's own, so no other thread reads or writes it.
thread_local const void* current_tag = nullptr;

}  // namespace

const void* task_tag() { return current_tag; }

TaskTag::TaskTag(const void* tag) : before_(current_tag) { current_tag = tag; }

TaskTag::~TaskTag() { current_tag = before_; }

void TaskPool::run_fork(Fork& fork, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    const TaskTag working_for(fork.tag);
    (*fork.piece)();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  fork.error = std::move(error);
  fork.done = true;
  changed_.notify_all();
}

void TaskPool::serve(int thread) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!forks_.empty()) {
      // The oldest fork is the largest piece: its forker split it first.
      Fork* const fork = forks_.front();
      forks_.pop_front();
      run_fork(*fork, lock);
    } else if (!jobs_.empty()) {
      std::function<void(int)> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job(thread);
      // The job's captures go before the lock is taken again: they may own much memory.
      job = nullptr;
      lock.lock();
    } else if (stopping_) {
      return;
    } else {
      changed_.wait(lock);
    }
  }
}

void TaskPool::run_both(const std::function<void()>& first, const std::function<void()>& second) {
  if (threads_.empty()) {
    first();
    second();
    return;
  }
  Fork fork;
  fork.piece = &second;
  fork.tag = task_tag();
  {
    const std::lock_guard lock(mutex_);
    forks_.push_back(&fork);
  }
  changed_.notify_one();
  std::exception_ptr first_error;
  try {
    first();
  } catch (...) {
    first_error = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  if (const auto queued = std::find(forks_.begin(), forks_.end(), &fork); queued != forks_.end()) {
    // No thread took it: run it here.
    forks_.erase(queued);
    run_fork(fork, lock);
  }
  while (!fork.done) {
    if (!forks_.empty()) {
      // The newest fork is the likeliest to be a piece of the one awaited.
      Fork* const other = forks_.back();
      forks_.pop_back();
      run_fork(*other, lock);
    } else {
      changed_.wait(lock);
    }
  }
  lock.unlock();
  if (first_error) {
    std::rethrow_exception(first_error);
  }
  if (fork.error) {
    std::rethrow_exception(fork.error);
  }
}

int usable_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }
  return std::max(1, CPU_COUNT(&cores));
}

}  // namespace nolone
