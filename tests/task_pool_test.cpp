// The task pool: forks nested and failing, jobs never sharing a thread number, jobs that fork.
// These also run under ThreadSanitizer (the tsan preset).
#include "engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nolone {
namespace {

/// The sum of values[lo..hi), split in halves down to short runs, each half a fork.
std::uint64_t forked_sum(TaskPool* pool, const std::vector<std::uint64_t>& values, std::size_t lo, std::size_t hi) {
  if (hi - lo <= 64) {
    return std::accumulate(values.begin() + static_cast<std::ptrdiff_t>(lo),
                           values.begin() + static_cast<std::ptrdiff_t>(hi), std::uint64_t{0});
  }
  const std::size_t middle = lo + (hi - lo) / 2;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  run_both(
      pool, [&] { low = forked_sum(pool, values, lo, middle); }, [&] { high = forked_sum(pool, values, middle, hi); });
  return low + high;
}

TEST(TaskPool, NestedForksAddUpOnAnyNumberOfThreads) {
  std::vector<std::uint64_t> values(100'000);
  std::iota(values.begin(), values.end(), std::uint64_t{1});
  const std::uint64_t expected = std::uint64_t{100'000} * 100'001 / 2;
  EXPECT_EQ(forked_sum(nullptr, values, 0, values.size()), expected);
  for (const int threads : {0, 1, 3}) {
    TaskPool pool(threads);
    EXPECT_EQ(forked_sum(&pool, values, 0, values.size()), expected) << threads << " threads";
  }
}

TEST(TaskPool, AFailingPieceIsThrownOnceBothHaveEnded) {
  TaskPool pool(2);
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> other_ended = false;
    EXPECT_THROW(pool.run_both([] { throw std::runtime_error("first"); }, [&] { other_ended = true; }),
                 std::runtime_error);
    EXPECT_TRUE(other_ended);
    other_ended = false;
    EXPECT_THROW(pool.run_both([&] { other_ended = true; }, [] { throw std::runtime_error("second"); }),
                 std::runtime_error);
    EXPECT_TRUE(other_ended);
    // Both fail: the first piece's exception is the one thrown.
    try {
      pool.run_both([] { throw std::logic_error("first"); }, [] { throw std::runtime_error("second"); });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::logic_error&) {
    } catch (...) {
      ADD_FAILURE() << "the second piece's exception was thrown";
    }
  }
}

TEST(TaskPool, JobsRunOnceEachAndNeverShareAThreadNumberEvenWhenTheyFork) {
  constexpr int THREADS = 3;
  constexpr int JOBS = 200;
  std::array<std::atomic<int>, THREADS> running{};
  std::atomic<int> overlaps = 0;
  std::vector<std::atomic<int>> runs(JOBS);
  std::vector<std::uint64_t> values(5'000, 1);
  std::vector<std::uint64_t> sums(JOBS);
  {
    TaskPool pool(THREADS);
    for (int job = 0; job < JOBS; ++job) {
      pool.submit([&, job](int thread) {
        if (running[static_cast<std::size_t>(thread)].fetch_add(1) != 0) {
          ++overlaps;
        }
        // While this job waits for its forks, its thread helps with other jobs' forks only.
        sums[static_cast<std::size_t>(job)] = forked_sum(&pool, values, 0, values.size());
        ++runs[static_cast<std::size_t>(job)];
        running[static_cast<std::size_t>(thread)].fetch_sub(1);
      });
    }
  }  // the pool runs every job before it stops
  EXPECT_EQ(overlaps, 0);
  for (int job = 0; job < JOBS; ++job) {
    EXPECT_EQ(runs[static_cast<std::size_t>(job)], 1) << "job " << job;
    EXPECT_EQ(sums[static_cast<std::size_t>(job)], values.size()) << "job " << job;
  }
}

// A fork's pieces run under the forking thread's task tag, on whichever thread runs them, nested
// forks too; each thread has its own tag back once the pieces are done, and jobs start with none.
TEST(TaskPool, PiecesCarryTheirForksTaskTag) {
  TaskPool pool(3);
  const int owner = 0;
  std::atomic<int> wrong = 0;
  std::atomic<int> pieces = 0;
  const std::function<void(int)> fork_down = [&](int depth) {
    if (task_tag() != &owner) {
      ++wrong;
    }
    ++pieces;
    if (depth > 0) {
      // Slow enough that idle threads take the second pieces.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      pool.run_both([&] { fork_down(depth - 1); }, [&] { fork_down(depth - 1); });
    }
  };
  {
    const TaskTag tagged(&owner);
    fork_down(6);
  }
  EXPECT_EQ(pieces.load(), 127);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(task_tag(), nullptr);
  std::atomic<int> tagged_jobs = 0;
  std::atomic<int> jobs_done = 0;
  for (int job = 0; job < 6; ++job) {
    pool.submit([&](int) {
      tagged_jobs += task_tag() != nullptr ? 1 : 0;
      ++jobs_done;
    });
  }
  while (jobs_done.load() < 6) {
    std::this_thread::yield();
  }
  EXPECT_EQ(tagged_jobs.load(), 0);
}

}  // namespace
}  // namespace nolone
