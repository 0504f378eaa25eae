// The library's counts one after another on one thread: the same answers after counts of other
// forests, of other kinds, after a stopped count, from a control's callback while another count
// runs, and from several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

/// A random forest on 0..n−1, as the library takes it, and its counts (exact ones up to 1000
/// vertices) as a new thread gives them, before any other count.
struct Sample {
  Forest forest;
  std::vector<std::uint32_t> counts;
  std::vector<std::string> exact;
};

Forest random_library_forest(int n, std::mt19937& rng) {
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  if (n > 1) {
    for (const auto& [u, v] : random_forest(n - 1, rng)) {
      edges.emplace_back(u, v);
    }
  }
  return Forest(n, edges);
}

Sample sample(int n, std::mt19937& rng) {
  Sample s{random_library_forest(n, rng), {}, {}};
  std::thread([&] {
    s.counts = count_polynomial(s.forest, n);
    if (n <= 1000) {
      s.exact = count_polynomial_exact(s.forest, n);
    }
  }).join();
  return s;
}

TEST(LibraryEngine, CountsOnAKeptEngineAreThoseOfANewOne) {
  std::mt19937 rng(41);
  std::vector<Sample> samples;
  // The last is large enough for the count to call its control's stop.
  for (const int n : {1, 2, 30, 700, 9000}) {
    samples.push_back(sample(n, rng));
  }
  // Each in turn, exact counts and counts modulo a number interleaved.
  for (int round = 0; round < 2; ++round) {
    for (const Sample& s : samples) {
      EXPECT_EQ(count_polynomial(s.forest, s.forest.size()), s.counts);
      if (!s.exact.empty()) {
        EXPECT_EQ(count_polynomial_exact(s.forest, s.forest.size()), s.exact);
      }
      EXPECT_EQ(count(s.forest, s.forest.size() / 2), s.counts[static_cast<std::size_t>(s.forest.size() / 2)]);
    }
  }
  // A stopped count leaves the engine fit for the next.
  const Sample& large = samples.back();
  Control stop_at_once;
  stop_at_once.stop = [] { return true; };
  EXPECT_THROW(count_polynomial(large.forest, large.forest.size(), default_modulus, stop_at_once), Cancelled);
  EXPECT_EQ(count_polynomial(large.forest, large.forest.size()), large.counts);
  // A count made from a callback while another count runs.
  std::vector<std::uint32_t> inner;
  Control count_inside;
  count_inside.stop = [&] {
    if (inner.empty()) {
      inner = count_polynomial(samples[2].forest, samples[2].forest.size());
    }
    return false;
  };
  EXPECT_EQ(count_polynomial(large.forest, large.forest.size(), default_modulus, count_inside), large.counts);
  EXPECT_EQ(inner, samples[2].counts);
}

TEST(LibraryEngine, ThreadsCountAtOnceOnEnginesOfTheirOwn) {
  std::mt19937 rng(42);
  std::vector<Sample> samples;
  for (int i = 0; i < 24; ++i) {
    samples.push_back(sample(std::uniform_int_distribution<int>(50, 3000)(rng), rng));
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(2, 0);
  for (std::size_t t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = t; i < samples.size(); i += 2) {
          wrong[t] += count_polynomial(samples[i].forest, samples[i].forest.size()) != samples[i].counts;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(2, 0));
}

}  // namespace
}  // namespace nolone::testing
