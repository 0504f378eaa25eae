// Whole answers against the exhaustive counter on seeded random small forests.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/exhaustive_count.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"

namespace nolone::testing {
namespace {

TEST(ExhaustiveCount, KnowsTheSmallCases) {
  // The counter is the oracle, so it is checked on cases small enough to count by hand.
  EXPECT_EQ(exhaustive_count({1, 0, {}}), 1);
  EXPECT_EQ(exhaustive_count({1, 1, {}}), 0);
  EXPECT_EQ(exhaustive_count({3, 2, {{1, 2}, {2, 3}}}), 2);
  EXPECT_EQ(exhaustive_count({3, 3, {{1, 2}, {2, 3}}}), 1);
  EXPECT_EQ(exhaustive_count({4, 3, {{2, 1}, {2, 3}, {2, 4}}}), 3);
  EXPECT_EQ(exhaustive_count({3, 2, {{0, 2}, {2, 3}}}), 0) << "vertex 1 alone";
  EXPECT_EQ(exhaustive_count({3, -1, {{1, 2}, {2, 3}}}), 0);
}

// Each forest is asked for every K from −1 to N+1 in one input, so the cases of one run also
// show that no case depends on the ones before it.
TEST(ExhaustiveCount, AgreesWithTheToolOnRandomForests) {
  std::mt19937 rng(7);
  for (int forest = 0; forest < 400; ++forest) {
    const int n = 1 + static_cast<int>(rng() % 14);
    TreeCase c{n, 0, random_forest(n, rng)};
    std::string input;
    std::string expected;
    for (c.k = -1; c.k <= n + 1; ++c.k) {
      input += to_input(c);
      expected += std::to_string(exhaustive_count(c)) + "\n";
    }
    const Outcome outcome = run_in_memory(input);
    ASSERT_EQ(outcome.result.exit_status, 0) << outcome.result.message;
    ASSERT_EQ(outcome.output, expected) << "forest " << forest << ":\n" << input;
  }
}

}  // namespace
}  // namespace nolone::testing
