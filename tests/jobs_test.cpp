// Cases answered on several threads: the same answers, messages and exit status as on one, in
// input order, whatever the batch holds. These also run under ThreadSanitizer (the tsan preset).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/case_driver.hpp"
#include "support/graph_writers.hpp"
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

/// Runs the case loop on `jobs` threads over `reader`.
CaseLoopRun run_on(IntReader& reader, Options options, int jobs, bool threads_from_the_start = true) {
  options.jobs = jobs;
  // Every case through the threads, however little the input, unless the test says otherwise.
  if (threads_from_the_start) {
    options.threads_after_edges = 0;
  }
  CaseLoopRun run;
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

/// Expects `run` to be `expected` in every part: the answers, the messages and the status.
void expect_same_run(const CaseLoopRun& run, const CaseLoopRun& expected, const std::string& what) {
  EXPECT_EQ(run.output, expected.output) << what;
  EXPECT_EQ(run.messages, expected.messages) << what;
  EXPECT_EQ(run.exit_status, expected.exit_status) << what;
}

CaseLoopRun run_with_jobs(const std::string& input, const Options& options, int jobs) {
  IntReader reader(input);
  return run_on(reader, options, jobs);
}

/// Runs the case loop on `jobs` threads over a pipe into which another thread writes `input` in
/// random pieces, with a pause before each: the reader waits for input inside cases, between
/// them and inside tokens, as it does behind a slow producer.
CaseLoopRun run_through_slow_pipe(const std::string& input, const Options& options, int jobs, std::mt19937& rng) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  std::vector<std::pair<std::size_t, int>> pieces;  // length, pause in microseconds
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t length = std::min<std::size_t>(1 + rng() % 12000, input.size() - at);
    pieces.emplace_back(length, static_cast<int>(rng() % 3000));
    at += length;
  }
  std::thread producer([&input, &pieces, write_end = ends[1]] {
    std::string_view left = input;
    for (const auto& [length, pause] : pieces) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause));
      for (std::string_view piece = left.substr(0, length); !piece.empty();) {
        const ssize_t written = ::write(write_end, piece.data(), piece.size());
        if (written <= 0) {
          break;
        }
        piece.remove_prefix(static_cast<std::size_t>(written));
      }
      left.remove_prefix(length);
    }
    ::close(write_end);
  });
  CaseLoopRun run;
  {
    IntReader reader(ends[0], "<stdin>");
    run = run_on(reader, options, jobs);
  }
  // The reader may stop at a bad case before the input ends: the rest is drained.
  char sink[4096];
  while (::read(ends[0], sink, sizeof sink) > 0) {
  }
  producer.join();
  ::close(ends[0]);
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
        expect_same_run(many, one, std::to_string(jobs) + " jobs, bad case " + bad);
      }
    }
  }
}

TEST(Jobs, APipeFedInPiecesGivesTheAnswersOfTheWholeInput) {
  std::mt19937 rng(1217);
  Options all;
  all.all = true;
  Options exact;
  exact.exact = true;
  Options keep_going;
  keep_going.keep_going = true;
  // Sizes about the thresholds: cases a reader answers itself (up to 64 vertices), cases that
  // share a batch, and cases that fill one alone (4096 edges), up to 10^4 vertices.
  const int sizes[] = {1, 2, 63, 64, 65, 66, 300, 4095, 4096, 4097, 4098, 10000};
  const auto mixed_cases = [&](int cases, int largest) {
    std::string input;
    for (int i = 0; i < cases; ++i) {
      const int n = std::min(largest, sizes[rng() % std::size(sizes)]);
      const int k = static_cast<int>(rng() % static_cast<unsigned>(n + 2));
      input += to_input({n, k, random_forest(n, rng)});
    }
    return input;
  };
  for (const Options& options : {Options{}, all, exact, keep_going}) {
    for (const bool with_bad_case : {false, true}) {
      const int largest = options.exact ? 300 : 10000;
      std::string input = mixed_cases(8, largest);
      if (with_bad_case) {
        input += "5 2\n1 2\n2 3\n3 1\n4 5\n";
      }
      input += mixed_cases(8, largest);
      const CaseLoopRun whole = run_with_jobs(input, options, 1);
      for (const int jobs : {2, 3}) {
        const CaseLoopRun piece_by_piece = run_through_slow_pipe(input, options, jobs, rng);
        expect_same_run(piece_by_piece, whole,
                        std::to_string(jobs) + " jobs, bad case " + std::to_string(with_bad_case));
      }
    }
  }
}

TEST(Jobs, GraphLinesFedInPiecesGiveTheAnswersOfTheWholeInput) {
  std::mt19937 rng(630);
  Options exact;
  exact.exact = true;
  Options keep_going;
  keep_going.keep_going = true;
  // Forests a reader answers itself (up to 64 vertices) and ones the threads take, alone past
  // 4096 edges; a cycle among them.
  const int sizes[] = {0, 1, 2, 20, 63, 64, 65, 128, 129, 300, 4097, 10000};
  for (const Options& options : {Options{}, exact, keep_going}) {
    std::string input;
    for (int i = 0; i < 20; ++i) {
      const int n = std::min(options.exact ? 300 : 10000, sizes[rng() % std::size(sizes)]);
      input += (n == 0 ? sparse6_line(0, {}) : sparse6_line(n + 1, random_forest(n, rng))) + "\n";
      if (i == 9) {
        input += ":Fa@x^\n";
      }
    }
    const CaseLoopRun whole = run_with_jobs(input, options, 1);
    for (const int jobs : {2, 3}) {
      expect_same_run(run_through_slow_pipe(input, options, jobs, rng), whole, std::to_string(jobs) + " jobs");
    }
  }
}

TEST(Jobs, ThreadsStartingInMidInputChangeNoAnswer) {
  // The threads start once the run has read 2^16 edges, or at a case of 4096: here in the middle
  // of a batch of small cases with bad ones after, and at one large case.
  std::mt19937 rng(1600);
  Options keep_going;
  keep_going.keep_going = true;
  const std::string cycle = "3 2\n1 2\n2 1\n";
  const std::string small = random_batch(rng, 1500, 1450, cycle, 300);
  const std::string large = random_batch(rng, 20) + to_input({5000, 40, random_forest(5000, rng)}) + cycle +
                            random_batch(rng, 20);
  for (const std::string& input : {small, large}) {
    for (Options options : {Options{}, keep_going}) {
      const CaseLoopRun one = run_with_jobs(input, options, 1);
      IntReader reader(input);
      const CaseLoopRun two = run_on(reader, options, 2, false);
      expect_same_run(two, one, options.keep_going ? "keep going" : "stop");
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
      expect_same_run(many, one, std::to_string(jobs) + " jobs");
    }
  }
  // With -k: six bad cases, each reported once, and the warning's tally.
  const CaseLoopRun many = run_with_jobs(input, keep_going, 3);
  ASSERT_EQ(many.messages.size(), 7U);
  EXPECT_NE(many.messages.back().find("120 cases answered, 6 bad"), std::string::npos) << many.messages.back();
}

}  // namespace
}  // namespace nolone::testing
