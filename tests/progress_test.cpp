// The progress line: what it says, and when it is drawn, rewritten and erased, on a given clock;
// and the engine's estimate of the work done as a count reports it.
#include "cli/progress.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace nolone::testing {
namespace {

TEST(Progress, LineSaysTheCaseItsShareAndTheTime) {
  struct Case {
    ProgressState state;
    double seconds;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 1.04, "nolone: 1.0 s"},
      {{4096, 0, 0, 0, 0}, 1.25, "nolone: case 4096: 1.2 s"},
      {{3, 412000, 1000000, 0, 0}, 2.46, "nolone: case 3: 41% of 1000000 vertices, 2.5 s"},
      {{3, 8191, 8192, 0, 0}, 59.94, "nolone: case 3: 99% of 8192 vertices, 59.9 s"},
      {{7, 0, 0, 5, 40}, 60, "nolone: case 7: 5 of 40 primes, 1 min 00 s"},
      {{7, 1000, 2000, 5, 40}, 65.9, "nolone: case 7: 5 of 40 primes, 50% of 2000 vertices, 1 min 05 s"},
      {{2, 0, 2147483646, 0, 0}, 3599.9, "nolone: case 2: 0% of 2147483646 vertices, 59 min 59 s"},
      {{2, 2147483645, 2147483646, 0, 0}, 7384, "nolone: case 2: 99% of 2147483646 vertices, 2 h 03 min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_line(c.state, c.seconds), c.expected);
  }
}

/// `text` after a carriage return. (GCC 12 warns falsely about "\r" + std::string.)
std::string at_line_start(const std::string& text) { return std::string(1, '\r').append(text); }

/// A meter on a clock the test sets, drawing into a string.
struct MeterOnTestClock {
  double now = 100;
  std::string terminal;
  ProgressMeter meter{[this] { return now; }, [this](std::string_view bytes) { terminal += bytes; }};

  /// What an update at `seconds` into the run draws.
  std::string update_at(double seconds, const ProgressState& state) {
    now = 100 + seconds;
    terminal.clear();
    meter.update(state);
    return terminal;
  }
};

TEST(Progress, DrawnAfterASecondAtMostFourTimesASecondAndErased) {
  MeterOnTestClock test;
  const ProgressState long_case{12, 500, 1000, 0, 0};  // "nolone: case 12: 50% of 1000 vertices, "
  const ProgressState next_case{13, 0, 0, 0, 0};
  EXPECT_EQ(test.update_at(0.5, long_case), "") << "not within the first second";
  EXPECT_EQ(test.update_at(0.99, long_case), "");
  const std::string first = "nolone: case 12: 50% of 1000 vertices, 1.0 s";
  EXPECT_EQ(test.update_at(1.0, long_case), at_line_start(first));
  EXPECT_EQ(test.update_at(1.2, long_case), "") << "too soon after the last";
  EXPECT_EQ(test.update_at(1.25, long_case), "\rnolone: case 12: 50% of 1000 vertices, 1.2 s");
  // A shorter line covers what is left of the longer one with spaces.
  const std::string shorter = "nolone: case 13: 1.5 s";
  EXPECT_EQ(test.update_at(1.5, next_case), at_line_start(shorter + std::string(first.size() - shorter.size(), ' ')));

  test.terminal.clear();
  test.meter.erase();
  EXPECT_EQ(test.terminal, at_line_start(std::string(first.size(), ' ')) + "\r");
  test.terminal.clear();
  test.meter.erase();
  EXPECT_EQ(test.terminal, "") << "nothing left to erase";
  EXPECT_EQ(test.update_at(1.6, next_case), "\rnolone: case 13: 1.6 s") << "drawn again at once after erasing";
}

TEST(Progress, NothingErasedWhenNothingWasDrawn) {
  MeterOnTestClock test;
  EXPECT_EQ(test.update_at(0.9, ProgressState{1, 0, 0, 0, 0}), "");
  test.meter.erase();
  EXPECT_EQ(test.terminal, "");
}

/// A tree on 1..n, its parent of v at v − 1 up to the spine's end and then anywhere on it:
/// `spine` = n gives a path; n/3 a caterpillar; 1 a random tree grown by adding each vertex under
/// one before it.
std::vector<Edge> grown_tree(int n, int spine, std::mt19937& rng) {
  std::vector<Edge> edges;
  for (int v = 2; v <= n; ++v) {
    const int parent = v <= spine ? v - 1 : std::uniform_int_distribution<int>(1, spine > 1 ? spine : v - 1)(rng);
    edges.push_back({parent, v});
  }
  return edges;
}

/// The reports of a count of an engine's laid-out tree, modulo 998244353 or exact, whose work is
/// weighed from the report numbered `weighed_from` on, counted from 0.
std::vector<CountProgress> reports_of(Engine& engine, int k, bool exact, std::size_t weighed_from = 0) {
  std::vector<CountProgress> reports;
  engine.set_monitor({[&](const CountProgress& report) { reports.push_back(report); }, nullptr,
                      [&] { return reports.size() >= weighed_from; }});
  engine.place_tree(1, k);
  if (exact) {
    EXPECT_TRUE(engine.exact_counts(0, true, [](mpz_srcptr) {}));
  } else {
    engine.set_modulus(998244353);
    engine.count_tree();
  }
  return reports;
}

/// Checks that `reports` tell a share of the work that never falls, stays below the whole until
/// the last report, and reaches it there.
void expect_honest(std::span<const CountProgress> reports, const std::string& what) {
  ASSERT_FALSE(reports.empty()) << what;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const CountProgress& report = reports[i];
    EXPECT_GT(report.work, 0) << what << ", report " << i;
    EXPECT_EQ(report.work, reports[0].work) << what << ": the whole count is weighed once";
    EXPECT_LE(report.vertices_done, report.vertices) << what;
    if (i > 0) {
      EXPECT_GE(report.work_done, reports[i - 1].work_done) << what << ", report " << i;
      EXPECT_GE(report.primes_done, reports[i - 1].primes_done) << what << ", report " << i;
    }
    if (i + 1 < reports.size()) {
      EXPECT_LT(report.work_done, report.work) << what << ", report " << i << " of " << reports.size();
    }
  }
  EXPECT_EQ(reports.back().work_done, reports.back().work) << what;
}

/// Checks that a count weighed from the report numbered `weighed_from` on tells no work before
/// it and then the work it tells when weighed from the start, `reports`. Each pass of an exact
/// count ends with a report of its own only once weighed, so the reports match from the end.
void expect_weighed_late_alike(Engine& engine, int k, bool exact, const std::vector<CountProgress>& reports,
                               std::size_t weighed_from, const std::string& what) {
  const std::vector<CountProgress> late = reports_of(engine, k, exact, weighed_from);
  ASSERT_GT(late.size(), weighed_from) << what;
  ASSERT_LE(late.size(), reports.size()) << what;
  const std::size_t skipped = reports.size() - late.size();
  for (std::size_t i = 0; i < late.size(); ++i) {
    if (i < weighed_from) {
      EXPECT_EQ(late[i].work, 0) << what << ", report " << i;
    } else {
      const CountProgress& early = reports[skipped + i];
      EXPECT_EQ(late[i].vertices_done, early.vertices_done) << what << ", report " << i;
      EXPECT_EQ(late[i].work, early.work) << what << ", report " << i;
      EXPECT_NEAR(late[i].work_done, early.work_done, 1e-9 * early.work) << what << ", report " << i;
    }
  }
}

// Counts of a path, a random tree and a caterpillar, as the whole polynomial (with divided paths),
// truncated, and exactly, one after the other on one engine, as the tool counts its cases.
TEST(Progress, TheEngineReportsAShareOfItsWorkThatOnlyGrowsToTheWhole) {
  const int n = 200000;
  struct Shape {
    const char* name;
    int spine;
  };
  struct Count {
    int k;
    bool exact;
  };
  std::mt19937 rng(7);
  for (const Shape& shape : {Shape{"path", n}, Shape{"random", 1}, Shape{"caterpillar", n / 3}}) {
    Engine engine;
    const std::vector<Edge> edges = grown_tree(n, shape.spine, rng);
    engine.load(n, edges);
    ASSERT_TRUE(engine.peel_forest(1));
    for (const Count& count : {Count{n, false}, Count{20, true}, Count{50, false}}) {
      const std::vector<CountProgress> reports = reports_of(engine, count.k, count.exact);
      const std::string what =
          std::string(shape.name) + " at K = " + std::to_string(count.k) + (count.exact ? ", exactly" : "");
      expect_honest(reports, what);
      EXPECT_EQ(reports.back().primes > 0, count.exact) << what;
    }
  }
}

// The last vertices of a random tree, on vertex 1's heavy path, take much of the time of its whole
// polynomial: the share reported as that path is begun leaves room for it.
TEST(Progress, TheLastDividedPathOfARandomTreeIsWeighed) {
  const int n = 200000;
  std::mt19937 rng(11);
  Engine engine;
  const std::vector<Edge> edges = grown_tree(n, 1, rng);
  engine.load(n, edges);
  ASSERT_TRUE(engine.peel_forest(1));
  const std::vector<CountProgress> reports = reports_of(engine, n, false);
  ASSERT_NO_FATAL_FAILURE(expect_honest(reports, "random tree"));
  // The reports within a divided path tell the vertices below it; the last tells all.
  ASSERT_GE(reports.size(), 3U);
  const std::uint64_t below_last_path = reports[reports.size() - 2].vertices_done;
  std::size_t first_in_path = reports.size() - 2;
  while (first_in_path > 0 && reports[first_in_path - 1].vertices_done == below_last_path) {
    --first_in_path;
  }
  ASSERT_LT(first_in_path + 2, reports.size() - 1) << "vertex 1's path is divided, with reports within";
  EXPECT_LT(reports[first_in_path].work_done, 0.9 * reports[first_in_path].work);
  // Weighed only once the tool is about to draw a line: among rows built one by one, as the
  // first divided path ends, and within vertex 1's path.
  std::size_t first_path_end = 2;
  while (first_path_end < reports.size() &&
         (reports[first_path_end - 2].vertices_done != reports[first_path_end - 1].vertices_done ||
          reports[first_path_end - 1].vertices_done == reports[first_path_end].vertices_done)) {
    ++first_path_end;
  }
  for (const std::size_t weighed_from : {std::size_t{3}, first_path_end, first_in_path + 2}) {
    expect_weighed_late_alike(engine, n, false, reports, weighed_from,
                              "weighed from report " + std::to_string(weighed_from));
  }
}

// An exact count's primes with transforms of their own weigh less than those that go through the
// carrier primes, and the share covers every prime's pass. Every path is divided, so that a small
// tree has transforms to weigh; the first primes after the 4 friendly ones, 2^31 − 1 and
// 2147483629, allow transforms of 2 and 4 points of their own.
TEST(Progress, AnExactCountWeighsEachPrimesPass) {
  const int n = 1500;
  std::mt19937 rng(13);
  EngineOptions options;
  options.friendly_prime_limit = 4;
  options.path_counting = PathCounting::divide_always;
  Engine engine(options);
  const std::vector<Edge> edges = grown_tree(n, 1, rng);
  engine.load(n, edges);
  ASSERT_TRUE(engine.peel_forest(1));
  const std::vector<CountProgress> reports = reports_of(engine, n, true);
  ASSERT_NO_FATAL_FAILURE(expect_honest(reports, "exact"));
  // Each pass's last report ends it, at the work of the passes so far.
  std::vector<double> pass_ends;
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
    if (reports[i + 1].primes_done != reports[i].primes_done) {
      pass_ends.push_back(reports[i].work_done);
    }
  }
  pass_ends.push_back(reports.back().work_done);
  ASSERT_EQ(pass_ends.size(), reports.back().primes);
  expect_weighed_late_alike(engine, n, true, reports, reports.size() / 2, "weighed in the middle");
  ASSERT_GT(pass_ends.size(), 5U);
  // Transforms through the carriers are taken at 2.5 ns a step, against 1.5 ns of the prime's own.
  EXPECT_GT(pass_ends[5] - pass_ends[4], 1.1 * pass_ends[0]) << "a pass through the carriers weighs more";
}

}  // namespace
}  // namespace nolone::testing
