// Batches of forests on one counter: the counts of each as if counted alone, on any number of
// threads; the first forest at fault named by its index; a stop and progress told from the
// calling thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

/// Seeded forests of 1 to 3000 vertices: small ones counted in words, larger ones on the engine.
std::vector<Forest> mixed_forests(int count, std::mt19937& rng) {
  const int sizes[] = {1, 2, 5, 20, 64, 65, 128, 129, 700, 3000};
  std::vector<Forest> forests;
  for (int i = 0; i < count; ++i) {
    const int n = sizes[rng() % std::size(sizes)];
    forests.emplace_back(n + 1, random_forest(n, rng));
  }
  return forests;
}

TEST(Batch, CountsEachForestAsAloneOnAnyNumberOfThreads) {
  std::mt19937 rng(2026);
  const std::vector<Forest> forests = mixed_forests(40, rng);
  std::vector<std::vector<std::uint32_t>> alone;
  std::vector<std::vector<std::string>> alone_exact;
  for (const Forest& forest : forests) {
    alone.push_back(count_polynomial(forest, forest.size(), 998244353));
    alone_exact.push_back(count_polynomial_exact(forest, 40));
  }
  for (const int threads : {1, 2, 4}) {
    Control control;
    control.threads = threads;
    Counter counter(control);
    // Twice on one counter: the batch's counters are kept and reused.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(counter.count_polynomials(forests, largest_forest, 998244353), alone) << threads;
      EXPECT_EQ(counter.count_polynomials_exact(forests, 40), alone_exact) << threads;
    }
  }
  Counter counter;
  EXPECT_TRUE(counter.count_polynomials({}, 5).empty());
}

TEST(Batch, NamesTheFirstForestAtFaultWhateverThreadFindsIt) {
  std::mt19937 rng(5);
  std::vector<Forest> forests = mixed_forests(30, rng);
  forests[7] = Forest(4, {{0, 1}, {1, 2}, {2, 0}});
  forests[20] = Forest(3, {{0, 0}});
  for (const int threads : {1, 3}) {
    Control control;
    control.threads = threads;
    Counter counter(control);
    try {
      counter.count_polynomials(forests, 10);
      FAIL() << "no error";
    } catch (const BatchError& error) {
      EXPECT_EQ(error.index(), 7U);
      EXPECT_STREQ(error.what(), "forest 7: edge 3: 2-0 closes a cycle");
      EXPECT_THROW(std::rethrow_exception(error.cause()), ForestError);
    }
    // The counter counts on after a failed batch.
    EXPECT_EQ(counter.count_polynomials(std::span(forests).first(7), 3).size(), 7U);
  }
  Counter counter;
  EXPECT_THROW(counter.count_polynomials(forests, 3, 1), std::invalid_argument);
  EXPECT_THROW(counter.count_polynomials_exact(forests, 3, 40), std::invalid_argument);
}

TEST(Batch, StopsAndTellsProgressFromTheCallingThread) {
  std::mt19937 rng(11);
  const std::vector<Forest> forests = mixed_forests(200, rng);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere = false;
  std::vector<Progress> told;
  Control control;
  control.threads = 3;
  control.progress = [&](const Progress& progress) {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    told.push_back(progress);
  };
  Counter counter(control);
  counter.count_polynomials(forests, largest_forest);
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().forests_done, forests.size());
  EXPECT_EQ(told.back().forests, forests.size());
  EXPECT_DOUBLE_EQ(told.back().done, 1.0);
  for (std::size_t i = 1; i < told.size(); ++i) {
    EXPECT_LE(told[i - 1].forests_done, told[i].forests_done);
  }
  int asked = 0;
  control.progress = nullptr;
  control.stop = [&] {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    return ++asked > 3;
  };
  counter.set_control(control);
  EXPECT_THROW(counter.count_polynomials(forests, largest_forest), Cancelled);
  EXPECT_FALSE(elsewhere);
}

/// A path on n vertices.
Forest path(int n) {
  std::vector<std::pair<int, int>> edges;
  for (int v = 1; v < n; ++v) {
    edges.emplace_back(v - 1, v);
  }
  return Forest(n, std::move(edges));
}

/// The threads of this process now.
std::ptrdiff_t process_threads() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

/// A batch run on the counter's own threads or on a pool lent by its control.
struct BatchThreads {
  const char* name;
  int own_threads;
  int pool_threads;
};

const BatchThreads BATCH_THREADS[] = {{"own threads", 2, 0}, {"pool", 0, 1}, {"pool of 3", 0, 3}};

TEST(Batch, StopEndsTheLastForestOnAnotherThreadOnceTheCallingThreadRunsOut) {
  // A short forest and a long one on two threads: the calling thread, done with one, listens on
  // while the other counts, and the stop it is then asked ends that count.
  const std::vector<Forest> forests = {path(20000), path(1000000)};
  for (const auto& [name, own_threads, pool_threads] : BATCH_THREADS) {
    std::optional<ThreadPool> pool;
    if (pool_threads > 0) {
      pool.emplace(pool_threads);
    }
    std::size_t last_done = 0;
    int asked_after_one = 0;
    Control control;
    control.threads = own_threads;
    control.pool = pool ? &*pool : nullptr;
    control.progress = [&](const Progress& progress) { last_done = progress.forests_done; };
    control.stop = [&] {
      asked_after_one += last_done == 1 ? 1 : 0;
      return last_done == 1;
    };
    Counter counter(control);
    EXPECT_THROW(counter.count_polynomials(forests, largest_forest, 998244353), Cancelled) << name;
    EXPECT_GT(asked_after_one, 0) << name;
    EXPECT_EQ(last_done, 1U) << name;
    // The counter counts on, the stop no longer asked for.
    control.stop = nullptr;
    counter.set_control(control);
    EXPECT_EQ(counter.count_polynomials(std::span(forests).first(1), 3, 998244353),
              (std::vector<std::vector<std::uint32_t>>{{1, 0, 19999, 19998}}))
        << name;
  }
}

TEST(Batch, StartsNoThreadOfItsOwn) {
  std::mt19937 rng(3);
  const std::vector<Forest> forests = mixed_forests(60, rng);
  for (const auto& [name, own_threads, pool_threads] : BATCH_THREADS) {
    std::optional<ThreadPool> pool;
    if (pool_threads > 0) {
      pool.emplace(pool_threads);
    }
    Control control;
    control.threads = own_threads;
    control.pool = pool ? &*pool : nullptr;
    std::ptrdiff_t most = 0;
    control.stop = [&] {
      most = std::max(most, process_threads());
      return false;
    };
    Counter counter(control);
    const std::ptrdiff_t before = process_threads();
    for (int round = 0; round < 2; ++round) {
      counter.count_polynomials(forests, largest_forest);
      counter.count_polynomials_exact(forests, 30);
    }
    EXPECT_EQ(most, before) << name;
    EXPECT_EQ(process_threads(), before) << name;
  }
}

}  // namespace
}  // namespace nolone::testing
