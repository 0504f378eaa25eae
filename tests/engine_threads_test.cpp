// Counts on a task pool against the same counts on one thread: trees of several shapes with every
// piece forked, exact counts with their primes at once, and stops asked mid-count, after which
// the engine counts as before. These also run under ThreadSanitizer (the tsan preset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arith/products.hpp"
#include "engine/engine.hpp"
#include "engine/task_pool.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

/// A tree on 1..n of the given shape (random: uniform, from a Prüfer code), its labels shuffled
/// so that vertex 1 sits anywhere.
std::vector<Edge> shaped_tree(const std::string& shape, int n, std::mt19937& rng) {
  if (shape == "random") {
    return large_random_tree(n, rng);
  }
  std::vector<Edge> edges;
  const int spine = std::max(1, n / 3);
  for (int v = 2; v <= n; ++v) {
    int parent = 1;
    if (shape == "path") {
      parent = v - 1;
    } else if (shape == "caterpillar") {
      parent = v <= spine ? v - 1 : std::uniform_int_distribution<int>(1, spine)(rng);
    } else if (shape == "binary") {
      parent = v / 2;
    }  // a star otherwise
    edges.push_back({parent, v});
  }
  std::vector<int> labels(static_cast<std::size_t>(n) + 1);
  std::iota(labels.begin(), labels.end(), 0);
  std::shuffle(labels.begin() + 1, labels.end(), rng);
  scatter_edges(edges, labels, rng);
  return edges;
}

/// Engine options that fork every piece they can: paths divided or not, products through
/// transforms from 2 coefficients on, so that small trees take every way a large one does.
EngineOptions forking(PathCounting counting) {
  EngineOptions options;
  options.path_counting = counting;
  options.products.set_every_threshold(2);
  options.split_tree = true;
  options.fork_min_work = 0;
  return options;
}

/// Loads the tree of `edges` on 1..n into `engine`, laid out for counts up to K.
void load_tree(Engine& engine, int n, const std::vector<Edge>& edges, int K) {
  std::vector<nolone::Edge> engine_edges;
  for (const auto& [u, v] : edges) {
    engine_edges.push_back({u, v});
  }
  engine.load(n, engine_edges);
  EXPECT_TRUE(engine.peel_forest(1));
  engine.place_tree(1, K);
}

/// The counts of the tree of `edges` on 1..n for k = 0..K, modulo `modulus`, on `engine`.
std::vector<Residue> counts_on(Engine& engine, int n, const std::vector<Edge>& edges, int K, std::uint32_t modulus) {
  load_tree(engine, n, edges, K);
  engine.set_modulus(modulus);
  engine.count_tree();
  std::vector<Residue> counts;
  for (int k = 0; k <= K; ++k) {
    counts.push_back(engine.root_count(k));
  }
  return counts;
}

/// The exact counts of the tree of `edges` on 1..n for k = 0..K, in decimal.
std::vector<std::string> exact_on(Engine& engine, int n, const std::vector<Edge>& edges, int K, bool root_only) {
  load_tree(engine, n, edges, K);
  std::vector<std::string> counts;
  EXPECT_TRUE(engine.exact_counts(0, root_only, 10, counts));
  return counts;
}

const PathCounting COUNTINGS[] = {PathCounting::divide_always, PathCounting::by_cost};

TEST(EngineThreads, PoolsOfAnySizeCountAsOneThread) {
  std::mt19937 rng(7);
  for (const PathCounting counting : COUNTINGS) {
    for (const std::string shape : {"random", "path", "caterpillar", "binary", "star"}) {
      const int n = std::uniform_int_distribution<int>(400, 2500)(rng);
      const std::vector<Edge> edges = shaped_tree(shape, n, rng);
      // Divided paths need the whole polynomial; by cost, a truncated one lays the tree out in
      // the plain order, which splits at the largest children instead.
      const int K = counting == PathCounting::divide_always ? n : std::uniform_int_distribution<int>(3, 60)(rng);
      for (const std::uint32_t modulus : {998244353U, 1000000007U}) {
        Engine alone(forking(counting));
        const std::vector<Residue> expected = counts_on(alone, n, edges, K, modulus);
        for (const int threads : {0, 1, 2, 3}) {
          TaskPool pool(threads);
          Engine engine(forking(counting));
          engine.set_pool(&pool);
          const std::string name = shape + ", n = " + std::to_string(n) + ", K = " + std::to_string(K) + ", modulus " +
                                   std::to_string(modulus) + ", " + std::to_string(threads) + " threads";
          EXPECT_EQ(counts_on(engine, n, edges, K, modulus), expected) << name;
          // The same products are made wherever they run, and the engine adds up their work.
          const WorkCount work = engine.work();
          const WorkCount expected_work = alone.work();
          EXPECT_EQ(work.multiply_adds, expected_work.multiply_adds) << name;
          EXPECT_EQ(work.butterflies, expected_work.butterflies) << name;
          EXPECT_EQ(work.row_coefficients, expected_work.row_coefficients) << name;
          // A second count on the same engine reuses its spare scratch.
          EXPECT_EQ(counts_on(engine, n, edges, K, modulus), expected) << name << ", again";
        }
      }
    }
  }
}

// Matrix products long enough for their transforms to run on several threads: the same entries
// and the same butterflies as on one, modulo a transform prime and through the carriers, by a
// matrix and by a column, with residues p − 1 where they make the largest sums.
TEST(EngineThreads, ProductsSplitBetweenThreadsAreThoseOfOneThread) {
  std::mt19937 rng(11);
  const std::size_t length = SPLIT_LENGTH / 2 + 5;  // products of about SPLIT_LENGTH coefficients
  for (const std::uint32_t modulus : {998244353U, 2147483647U}) {
    for (const int columns : {3, 1}) {
      std::vector<Polynomial> a(9);
      std::vector<Polynomial> b(3 * static_cast<std::size_t>(columns));
      for (auto* matrix : {&a, &b}) {
        for (Polynomial& polynomial : *matrix) {
          polynomial.resize(length);
          for (Residue& value : polynomial) {
            value = rng() % 4 == 0 ? modulus - 1 : static_cast<Residue>(rng() % modulus);
          }
        }
      }
      a[4].resize(40);  // a short pair among the long ones
      const int limit = static_cast<int>(2 * length);
      ProductContext alone({}, modulus);
      std::vector<Polynomial> expected(3 * static_cast<std::size_t>(columns));
      multiply_matrices(alone, a, b, expected, 3, 3, columns, limit);
      for (const int threads : {1, 2}) {
        TaskPool pool(threads);
        ProductContext split({}, modulus);
        split.run_both = [&pool](const std::function<void()>& first, const std::function<void()>& second) {
          pool.run_both(first, second);
        };
        std::vector<Polynomial> c(expected.size());
        multiply_matrices(split, a, b, c, 3, 3, columns, limit);
        const std::string name =
            "modulo " + std::to_string(modulus) + ", " + std::to_string(columns) + " columns, " + std::to_string(threads);
        EXPECT_EQ(c, expected) << name;
        EXPECT_EQ(split.work().butterflies, alone.work().butterflies) << name;
      }
    }
  }
}

// Pieces of a split tree whose own long products split their transforms too, on the pool the
// engine has now: one engine counts on a pool, then on another after the first is gone, with the
// spares of the first count kept. Trees of 60 000 vertices make products of SPLIT_LENGTH and more
// in the pieces that hold the upper halves of their heavy paths' splits.
TEST(EngineThreads, PiecesSplitTheirLongProductsOnTheEnginesPresentPool) {
  std::mt19937 rng(12);
  const int n = 60000;
  EngineOptions options;
  options.split_tree = true;
  options.fork_min_work = 0;
  for (const std::string shape : {"random", "caterpillar"}) {
    const std::vector<Edge> edges = shaped_tree(shape, n, rng);
    Engine alone(options);
    const std::vector<Residue> expected = counts_on(alone, n, edges, n, 998244353);
    Engine engine(options);
    for (const int threads : {2, 3}) {
      TaskPool pool(threads);
      engine.set_pool(&pool);
      EXPECT_EQ(counts_on(engine, n, edges, n, 998244353), expected) << shape << ", " << threads << " threads";
    }
  }
}

TEST(EngineThreads, ExactCountsOnAPoolAreThoseOfOneThread) {
  std::mt19937 rng(8);
  for (const PathCounting counting : COUNTINGS) {
    for (const std::string shape : {"random", "caterpillar", "binary"}) {
      const int n = std::uniform_int_distribution<int>(150, 500)(rng);
      const std::vector<Edge> edges = shaped_tree(shape, n, rng);
      const bool root_only = rng() % 2 == 0;
      Engine alone(forking(counting));
      const std::vector<std::string> expected = exact_on(alone, n, edges, n, root_only);
      for (const int threads : {0, 1, 3}) {
        TaskPool pool(threads);
        Engine engine(forking(counting));
        engine.set_pool(&pool);
        EXPECT_EQ(exact_on(engine, n, edges, n, root_only), expected) << shape << ", " << threads << " threads";
      }
    }
  }
}

TEST(EngineThreads, AStopOnAPoolEndsTheCountAndTheEngineCountsAfterwards) {
  std::mt19937 rng(9);
  const int n = 30000;
  const std::vector<Edge> edges = shaped_tree("random", n, rng);
  EngineOptions options;
  options.split_tree = true;
  options.fork_min_work = 0;
  Engine alone(options);
  const std::vector<Residue> expected = counts_on(alone, n, edges, n, 998244353);
  std::mt19937 exact_rng(10);
  const std::vector<Edge> exact_edges = shaped_tree("random", 3000, exact_rng);
  const std::vector<std::string> expected_exact = exact_on(alone, 3000, exact_edges, 3000, true);
  TaskPool pool(2);
  for (const bool exact : {false, true}) {
    for (const int stop_at : {1, 3, 10}) {
      Engine engine(options);
      engine.set_pool(&pool);
      const std::thread::id caller = std::this_thread::get_id();
      int asked = 0;
      int elsewhere = 0;
      std::vector<double> work_told;
      Monitor monitor;
      monitor.stop = [&] {
        elsewhere += std::this_thread::get_id() != caller;
        return ++asked == stop_at;
      };
      monitor.progress = [&](const CountProgress& at) {
        elsewhere += std::this_thread::get_id() != caller;
        work_told.push_back(at.work_done);
      };
      engine.set_monitor(monitor);
      if (exact) {
        EXPECT_THROW(exact_on(engine, 3000, exact_edges, 3000, true), CountStopped);
      } else {
        EXPECT_THROW(counts_on(engine, n, edges, n, 998244353), CountStopped);
      }
      EXPECT_EQ(asked, stop_at) << (exact ? "exact" : "modular");
      EXPECT_EQ(elsewhere, 0) << "the monitor was called from a thread of the pool";
      EXPECT_TRUE(std::is_sorted(work_told.begin(), work_told.end())) << "progress went back";
      // Counted again to the end, with the monitor never stopping it.
      engine.set_monitor({});
      EXPECT_EQ(counts_on(engine, n, edges, n, 998244353), expected) << "stopped at report " << stop_at;
      EXPECT_EQ(exact_on(engine, 3000, exact_edges, 3000, true), expected_exact);
    }
  }
}

}  // namespace
}  // namespace nolone::testing
