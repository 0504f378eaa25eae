// Cases answered on several threads: the same answers, messages and exit status as on one, in
// input order, whatever the batch holds. These also run under ThreadSanitizer (the tsan preset).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/case_driver.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

/// What a run of the case loop gives: the answers, every message, in the order reported, and
/// the exit status.
struct CaseLoopRun {
  std::string output;
  std::vector<std::string> messages;
  int exit_status = 0;
};

CaseLoopRun run_with_jobs(const std::string& input, Options options, int jobs) {
  options.jobs = jobs;
  CaseLoopRun run;
  IntReader reader(input);
  {
    LineWriter writer(run.output);
    CaseRun case_run(options);
    case_run.report_bad_cases_to([&run](const std::string& message) { run.messages.push_back(message); });
    const RunResult result = case_run.answer_input(reader, writer);
    if (!result.message.empty()) {
      run.messages.push_back(result.message);
    }
    run.exit_status = result.exit_status;
  }
  return run;
}

/// A batch of random cases of mixed sizes: many small ones, which share a thread's batch, some
/// of a few hundred vertices, and now and then one of `largest`, which fills a batch alone; K
/// anywhere from below 0 to above N. `bad` is put in after `bad_after` cases.
std::string random_batch(std::mt19937& rng, int cases, int bad_after = -1, const std::string& bad = "",
                         int largest = 2000) {
  std::string input;
  for (int i = 0; i < cases; ++i) {
    if (i == bad_after) {
      input += bad;
    }
    const int kind = static_cast<int>(rng() % 20);
    const int n = kind == 0 ? largest
                  : kind < 5 ? 100 + static_cast<int>(rng() % 300)
                             : 1 + static_cast<int>(rng() % 12);
    const int k = static_cast<int>(rng() % static_cast<unsigned>(n + 3)) - 1;
    input += to_input({n, k, random_forest(n, rng)});
  }
  return input;
}

TEST(Jobs, AnswersAsOneThreadDoesWithEveryOptionAndABadCaseAnywhere) {
  std::mt19937 rng(2026);
  Options all;
  all.all = true;
  Options exact_all;
  exact_all.exact = true;
  exact_all.all = true;
  Options keep_going_with_case;
  keep_going_with_case.keep_going = true;
  keep_going_with_case.with_case = true;
  Options strict;
  strict.strict = true;
  const Options option_sets[] = {{}, all, exact_all, keep_going_with_case, strict};
  // Bad cases the reader finds (a token, a vertex out of range) and ones only the count finds
  // (a cycle, a vertex 0 under --strict).
  const std::string bad_cases[] = {
      "3 2\n1 2\nx 3\n",
      "3 2\n1 2\n2 7\n",
      "4 2\n1 2\n2 3\n3 1\n",
      "3 2\n0 1\n1 2\n",
      "",
  };
  for (const Options& options : option_sets) {
    for (const std::string& bad : bad_cases) {
      const int cases = options.exact ? 40 : 100;
      const std::string input =
          random_batch(rng, cases, static_cast<int>(rng() % cases), bad, options.exact ? 500 : 2000);
      const CaseLoopRun one = run_with_jobs(input, options, 1);
      for (const int jobs : {2, 4}) {
        const CaseLoopRun many = run_with_jobs(input, options, jobs);
        EXPECT_EQ(many.output, one.output) << jobs << " jobs, bad case " << bad;
        EXPECT_EQ(many.messages, one.messages) << jobs << " jobs, bad case " << bad;
        EXPECT_EQ(many.exit_status, one.exit_status) << jobs << " jobs, bad case " << bad;
      }
    }
  }
}

TEST(Jobs, BadCasesInARowAndAWordThatEndsTheInput) {
  std::mt19937 rng(7);
  Options keep_going;
  keep_going.keep_going = true;
  const std::string cycle = "3 2\n1 2\n2 1\n";
  const std::string word = "3 2\n1 2\n2 x\n";
  // Bad cases side by side, one at the very start and at the very end, then a header word that
  // ends the input with a warning counting the cases answered and the bad ones.
  const std::string input =
      cycle + word + random_batch(rng, 60) + cycle + cycle + word + random_batch(rng, 60) + cycle + "stop 1\n";
  for (const Options& options : {Options{}, keep_going}) {
    const CaseLoopRun one = run_with_jobs(input, options, 1);
    for (const int jobs : {2, 4}) {
      const CaseLoopRun many = run_with_jobs(input, options, jobs);
      EXPECT_EQ(many.output, one.output) << jobs << " jobs";
      EXPECT_EQ(many.messages, one.messages) << jobs << " jobs";
      EXPECT_EQ(many.exit_status, one.exit_status) << jobs << " jobs";
    }
  }
  // With -k: six bad cases, each reported once, and the warning's tally.
  const CaseLoopRun many = run_with_jobs(input, keep_going, 3);
  ASSERT_EQ(many.messages.size(), 7U);
  EXPECT_NE(many.messages.back().find("120 cases answered, 6 bad"), std::string::npos) << many.messages.back();
}

}  // namespace
}  // namespace nolone::testing
