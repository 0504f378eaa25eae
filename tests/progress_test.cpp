// The progress line: what it says, when it is drawn, rewritten and erased, on a given clock; the
// engine's estimate of the work done as a count reports it; and the line erased when a signal
// stops the tool.
#include "cli/progress.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

/// `count` copies of `text`.
std::string repeated(const std::string& text, std::size_t count) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) {
    all += text;
  }
  return all;
}

/// A state whose count has done `percent` of its work, out of 100.
ProgressState at(std::string_view input, long case_number, double percent) {
  return {input, case_number, percent, 100, 0, 0};
}

TEST(Progress, LineSaysTheInputTheCaseTheShareAndTheTimes) {
  const std::string long_name = "/data/" + repeated("a", 100) + "/trees.txt";
  const std::string tree = "\xe6\xa8\xb9";  // 樹, a wide character: two columns, three bytes
  const std::string wide_name = repeated(tree, 40) + ".txt";
  const std::string fitting_name = repeated("b", 52);
  struct Case {
    const char* what;
    ProgressState state;
    double seconds;
    double seconds_left;
    std::string expected;
  };
  const Case cases[] = {
      {"before any input", {}, 1.04, -1, "nolone: 1.0 s"},
      {"before the count's first report", {"<stdin>", 4096, 0, 0, 0, 0}, 1.25, -1, "nolone: <stdin>: case 4096: 1.2 s"},
      {"the share, rounded down", at("trees.txt", 3, 41.9), 2.46, -1, "nolone: trees.txt: case 3: 41%, 2.5 s"},
      {"never 100% before the end", at("trees.txt", 3, 99.999), 59.94, -1, "nolone: trees.txt: case 3: 99%, 59.9 s"},
      {"100% at the end", at("trees.txt", 3, 100), 60, -1, "nolone: trees.txt: case 3: 100%, 1 min 00 s"},
      {"the time left", at("trees.txt", 3, 41), 2.4, 3.46, "nolone: trees.txt: case 3: 41%, 2.4 s, about 3.5 s left"},
      {"the time left in minutes", at("'my trees'", 12, 5), 3599.9, 65.9,
       "nolone: 'my trees': case 12: 5%, 59 min 59 s, about 1 min 05 s left"},
      {"an exact count's primes",
       {"trees.txt", 7, 12, 100, 5, 40},
       7384,
       -1,
       "nolone: trees.txt: case 7: 5 of 40 primes, 12%, 2 h 03 min"},
      {"a long name keeps its end", at(long_name, 3, 41), 2.4, -1,
       "nolone: ..." + long_name.substr(long_name.size() - 49) + ": case 3: 41%, 2.4 s"},
      {"a name of wide characters is cut by columns", at(wide_name, 3, 41), 2.4, 3.5,
       "nolone: ..." + repeated(tree, 13) + ".txt: case 3: 41%, 2.4 s, about 3.5 s left"},
      {"a name that just fits stays whole", at(fitting_name, 3, 41), 2.4, -1,
       "nolone: " + fitting_name + ": case 3: 41%, 2.4 s"},
      {"a long name keeps 16 columns however long the rest",
       {long_name, 123456789, 99, 100, 4567, 4567},
       3599,
       7384,
       "nolone: ...aaa/trees.txt: case 123456789: 4567 of 4567 primes, 99%, 59 min 59 s, about 2 h 03 min left"},
  };
  for (const Case& c : cases) {
    const std::string line = progress_line(c.state, c.seconds, c.seconds_left);
    EXPECT_EQ(line, c.expected) << c.what;
    if (c.state.case_number < 100000) {
      EXPECT_LE(columns(line), LINE_COLUMNS) << c.what;
    }
  }
  EXPECT_EQ(columns(progress_line(at(long_name, 3, 41), 2.4)), LINE_COLUMNS) << "a cut name fills the room";
  EXPECT_EQ(columns("nolone: " + wide_name), 8 + 84U);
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

TEST(Progress, DrawnAfterASecondAtMostFourTimesASecondAndErasedByColumns) {
  MeterOnTestClock test;
  // "樹木.txt" takes 8 columns in 10 bytes.
  const ProgressState long_case = at("\xe6\xa8\xb9\xe6\x9c\xa8.txt", 12, 50);
  const ProgressState next_case{"b.txt", 13, 0, 0, 0, 0};
  EXPECT_EQ(test.update_at(0.5, long_case), "") << "not within the first second";
  EXPECT_EQ(test.update_at(0.99, long_case), "");
  const std::string first = "nolone: \xe6\xa8\xb9\xe6\x9c\xa8.txt: case 12: 50%, 1.0 s";
  EXPECT_EQ(test.update_at(1.0, long_case), at_line_start(first));
  EXPECT_EQ(test.meter.drawn_columns().load(), columns(first));
  EXPECT_EQ(test.update_at(1.2, long_case), "") << "too soon after the last";
  EXPECT_EQ(test.update_at(1.25, long_case),
            at_line_start("nolone: \xe6\xa8\xb9\xe6\x9c\xa8.txt: case 12: 50%, 1.2 s"));
  // A shorter line covers what is left of the longer one with spaces, column for column.
  const std::string shorter = "nolone: b.txt: case 13: 1.5 s";
  EXPECT_EQ(test.update_at(1.5, next_case), at_line_start(shorter + std::string(columns(first) - shorter.size(), ' ')));

  test.terminal.clear();
  test.meter.erase();
  EXPECT_EQ(test.terminal, at_line_start(std::string(columns(first), ' ')) + "\r");
  EXPECT_EQ(test.meter.drawn_columns().load(), 0U);
  test.terminal.clear();
  test.meter.erase();
  EXPECT_EQ(test.terminal, "") << "nothing left to erase";
  EXPECT_EQ(test.update_at(1.6, next_case), "\rnolone: b.txt: case 13: 1.6 s") << "drawn again at once after erasing";
}

TEST(Progress, NothingErasedWhenNothingWasDrawn) {
  MeterOnTestClock test;
  EXPECT_EQ(test.update_at(0.9, at("a.txt", 1, 50)), "");
  test.meter.erase();
  EXPECT_EQ(test.terminal, "");
}

// The time left is told once a case's count has gone on for 2 seconds and 5% of its work since
// its first report, at the pace seen since then; a new case is timed afresh.
TEST(Progress, TimeLeftOnceItCanBeEstimated) {
  struct Step {
    double seconds;
    ProgressState state;
    std::string drawn;  ///< without the carriage return; empty when nothing is drawn
  };
  const Step steps[] = {
      {0.5, at("t", 1, 2), ""},  // timed from here: 2% at 0.5 s
      {1.0, at("t", 1, 10), "nolone: t: case 1: 10%, 1.0 s"},
      {2.25, at("t", 1, 30), "nolone: t: case 1: 30%, 2.2 s"},                   // 1.75 s: too soon
      {2.5, at("t", 1, 32), "nolone: t: case 1: 32%, 2.5 s, about 4.5 s left"},  // 30% in 2 s
      {2.6, at("t", 1, 33), ""},
      {3.0, {"t", 2, 0, 0, 0, 0}, "nolone: t: case 2: 3.0 s"},
      {3.5, at("t", 2, 1), "nolone: t: case 2: 1%, 3.5 s"},  // timed from here
      {6.0, at("t", 2, 4), "nolone: t: case 2: 4%, 6.0 s"},  // only 3% in 2.5 s
      {6.5, at("t", 2, 11), "nolone: t: case 2: 11%, 6.5 s, about 26.7 s left"},
      {70, at("t", 2, 50), "nolone: t: case 2: 50%, 1 min 10 s, about 1 min 07 s left"},
  };
  MeterOnTestClock test;
  for (const Step& step : steps) {
    const std::string drawn = test.update_at(step.seconds, step.state);
    if (step.drawn.empty()) {
      EXPECT_EQ(drawn, "") << step.seconds;
    } else {
      // Spaces cover what is left of a longer line before.
      EXPECT_EQ(drawn.substr(0, step.drawn.size() + 1), at_line_start(step.drawn)) << step.seconds;
    }
  }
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
    std::vector<std::string> counts;
    EXPECT_TRUE(engine.exact_counts(0, true, 10, counts));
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

/// A case of the whole polynomial of a random tree of `n` vertices grown vertex by vertex.
std::string whole_polynomial_case(int n) {
  std::mt19937 rng(17);
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  for (const Edge& edge : grown_tree(n, 1, rng)) {
    text.append(std::to_string(edge.u)).append(" ").append(std::to_string(edge.v)).append("\n");
  }
  return text;
}

/// Reads what the tool writes to the terminal `fd` until `enough` says it is, or the tool closes
/// it, or a minute passes without a byte.
template <typename Enough>
void read_terminal(int fd, std::string& received, Enough enough) {
  while (!enough(received)) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 60000) != 1) {
      return;
    }
    char bytes[4096];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got <= 0) {
      return;  // the end: an error, once the tool has closed its side
    }
    received.append(bytes, static_cast<std::size_t>(got));
  }
}

// A signal that stops the tool while the line is shown erases it first; the answers of the cases
// before the one counted, which wait in the buffer of an output to a file, are written, a line
// names that case, and the tool dies of the signal. The input stays open after its cases, so
// that the line is still shown whatever the count's pace.
TEST(Progress, LineErasedWhenASignalEndsTheTool) {
  const std::string tiny = repeated("3 2\n1 2\n2 3\n", 1000);
  const std::string input = tiny + whole_polynomial_case(1000000);
  const ToolRun tiny_alone = run_tool(NOLONE_EXE, tiny, {"--all"});
  ASSERT_EQ(tiny_alone.status, 0);
  const std::string output = ::testing::TempDir() + "nolone-progress-signal-out";
  // A tool that dies early must fail the test, not end it by SIGPIPE.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    const std::string what = ::strsignal(signal_number);
    int to_tool[2];
    ASSERT_EQ(::pipe2(to_tool, O_CLOEXEC), 0);
    // Raw, so that the terminal passes on exactly the bytes written to it.
    termios raw{};
    ::cfmakeraw(&raw);
    int terminal = -1;
    const pid_t tool = ::forkpty(&terminal, nullptr, &raw, nullptr);
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      ::dup2(to_tool[0], STDIN_FILENO);
      ::dup2(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      ::execl(NOLONE_EXE, "nolone", "--all", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_tool[0]);
    for (std::size_t written = 0; written < input.size();) {
      const ssize_t got = ::write(to_tool[1], input.data() + written, input.size() - written);
      ASSERT_GT(got, 0) << what;
      written += static_cast<std::size_t>(got);
    }
    std::string shown;
    read_terminal(terminal, shown, [](const std::string& text) { return text.find("%, ") != std::string::npos; });
    ASSERT_NE(shown.find("nolone: <stdin>: case 1001: "), std::string::npos) << what << ": " << shown;
    ASSERT_EQ(::kill(tool, signal_number), 0);
    read_terminal(terminal, shown, [](const std::string&) { return false; });
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << what << ": status " << status;
    ::close(to_tool[1]);
    ::close(terminal);
    EXPECT_EQ(read_file(output), tiny_alone.out) << what;
    // The end: "\r", spaces over the last line drawn, "\r", and the line that names the case.
    const std::string stopped =
        "nolone: <stdin>: case 1001: stopped by " + std::string(signal_number == SIGINT ? "SIGINT" : "SIGTERM") + "\n";
    ASSERT_TRUE(shown.ends_with(stopped)) << what << ": " << shown;
    shown.resize(shown.size() - stopped.size());
    ASSERT_TRUE(shown.ends_with(" \r")) << what << ": " << shown;
    const std::size_t erasure = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(erasure, std::string::npos);
    const std::string spaces = shown.substr(erasure + 1, shown.size() - erasure - 2);
    EXPECT_EQ(spaces.find_first_not_of(' '), std::string::npos) << what << ": " << shown;
    const std::size_t last_drawn = shown.rfind('\r', erasure - 1);
    ASSERT_NE(last_drawn, std::string::npos) << what << ": " << shown;
    const std::string line = shown.substr(last_drawn + 1, erasure - last_drawn - 1);
    EXPECT_TRUE(line.starts_with("nolone: ")) << what << ": " << line;
    EXPECT_GE(spaces.size(), columns(line)) << what << ": " << line;
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace nolone::testing
