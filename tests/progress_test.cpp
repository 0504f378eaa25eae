// The progress line: what it says, and when it is drawn, rewritten and erased, on a given clock.
#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace nolone::testing
