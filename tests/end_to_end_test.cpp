// The real executable on a table of inputs: what it prints and how it exits.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "support/run_in_memory.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

/// Every table runs on one thread and on four: the answers, the messages and the exit status
/// are the same, whatever the machine's cores.
const std::vector<std::string> JOBS[] = {{"-j1"}, {"-j4"}};

/// `arguments` with a --jobs option added.
std::vector<std::string> with_jobs(const std::vector<std::string>& jobs, std::vector<std::string> arguments) {
  // The options go in front of the case's own, so -k with -j4 runs as "-j4 -k". `arguments` is a
  // copy, which leaves the case table unchanged for the next thread count.
  arguments.insert(arguments.begin(), jobs.begin(), jobs.end());
  return arguments;
}

// A case that must succeed. It has no field for the error stream or the exit status because the
// loops over these tables demand an empty one and 0.
struct EndToEndCase {
  const char* name;
  std::string input;
  std::string expected_out;
};

// The path 1–2–…–n, one edge a line: path_edges(4) is "1 2\n2 3\n3 4\n". For n = 1 the loop does
// not run and the result is empty, which is right for a header that announces N − 1 = 0 edges.
std::string path_edges(int n) {
  std::string edges;
  for (int v = 1; v < n; ++v) {
    edges += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  }
  return edges;
}

// Ten vertices with K = 4 take 42 bytes, a header of 5 and edges of 37, so 5000 copies make an
// input of 210,000 bytes.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// One case for each k from 0 to last_k inclusive, so last_k + 1 answers are expected. `edges` must
// hold exactly n − 1 edges and end in a newline: with one too few, the next header would be read
// as an edge.
std::string for_every_k(int n, int last_k, const std::string& edges) {
  std::string input;
  for (int k = 0; k <= last_k; ++k) {
    input += std::to_string(n) + " " + std::to_string(k) + "\n" + edges;
  }
  return input;
}

TEST(EndToEnd, AnswersEveryCase) {
  // The expected counts fit sets of K vertices of vertex 1's tree in which each chosen vertex has
  // a chosen neighbour. For the path of ten and K = 4 that is 7 runs of four, plus C(7, 2) = 21
  // ways to place two separate runs of two: 28. On the path of 204, K = 203 leaves out one vertex,
  // and leaving out the second or the last but one would isolate an end, hence 202.
  const EndToEndCase cases[] = {
      {"empty input", "", ""},
      {"only white space", " \n\t\r\n", ""},
      {"single vertex", "1 0\n1 1\n", "1\n0\n"},
      {"one edge", for_every_k(2, 2, "1 2\n"), "1\n0\n1\n"},
      {"one edge on vertex 0", for_every_k(2, 2, "0 1\n"), "1\n0\n1\n"},
      {"path of three", "3 2\n1 2\n2 3\n3 3\n1 2\n2 3\n", "2\n1\n"},
      {"path of four", for_every_k(4, 5, path_edges(4)), "1\n0\n3\n2\n1\n0\n"},
      {"star centred on 1", for_every_k(4, 5, "1 2\n1 3\n1 4\n"), "1\n0\n3\n3\n1\n0\n"},
      {"star centred on 2", for_every_k(4, 5, "2 1\n2 3\n2 4\n"), "1\n0\n3\n3\n1\n0\n"},
      {"path of ten", "10 4\n" + path_edges(10), "28\n"},
      {"input longer than a read block", repeated("10 4\n" + path_edges(10), 5000), repeated("28\n", 5000)},
      {"largest path", "204 2\n" + path_edges(204) + "204 203\n" + path_edges(204) + "204 204\n" + path_edges(204),
       "203\n202\n1\n"},
      {"cases are independent", "3 2\n1 2\n2 3\n1 1\n2 2\n2 1\n", "2\n0\n1\n"},
      {"K above N and negative K", "3 4\n1 2\n2 3\n3 -1\n1 2\n2 3\n3 -7\n1 2\n2 3\n", "0\n0\n0\n"},
      {"K far outside the tree", "2 205\n1 2\n2 2147483647\n1 2\n2 -2147483648\n1 2\n", "0\n0\n0\n"},
      {"K beyond 32 bits", "2 2147483648\n1 2\n2 -2147483649\n1 2\n2 +123456789012345678901234567890\n1 2\n",
       "0\n0\n0\n"},
      {"signs and leading zeros", "0003 +0002\n+1 2 0002 -0\n", "2\n"},
      {"layout carries no meaning", "3\n2 1\n\n2 2\t3 3 +2 1 2 2 3", "2\n2\n"},
      {"second tree is not counted", "4 2\n1 2\n0 3\n3 4\n4 3\n1 2\n0 3\n3 4\n", "1\n0\n"},
      {"K = N chooses all of vertex 1's tree, or more than it holds", "3 3\n1 2\n2 3\n3 3\n1 2\n2 0\n3 3\n1 2\n0 3\n",
       "1\n1\n0\n"},
      {"vertex 1 apart from every edge", "3 0\n0 2\n2 3\n3 2\n0 2\n2 3\n", "1\n0\n"},
  };
  for (const auto& jobs : JOBS) {
    for (const EndToEndCase& c : cases) {
      // The jobs option is the whole command line here, so this table covers the default mode: one
      // count a line, vertex 0 allowed.
      const ToolRun run = run_tool(NOLONE_EXE, c.input, jobs);
      // The label carries the jobs option as well as the case name, since the same case runs once
      // for each entry of JOBS. EXPECT lets the remaining checks and cases run after a failure.
      EXPECT_EQ(run.out, c.expected_out) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.status, 0) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.err, "") << c.name << ' ' << jobs[0];
    }
  }
}

// A case that ends early, in an error or a warning. The exit status is not a field because it is
// the same for a whole table. `expected_err` is the full text of the error stream when the
// executable runs, but only the bare message, without "nolone: " and the newline, in the strict
// test that runs in memory.
struct BadInputCase {
  const char* name;
  std::string input;
  std::string expected_out;  // the answers of the good cases before the bad one
  std::string expected_err;
};

/// Runs each case and checks what it writes to each stream and its exit status.
template <std::size_t COUNT>
void expect_runs(const BadInputCase (&cases)[COUNT], int expected_status) {
  // COUNT is deduced from the table, so rows can be added without touching a size. The comparison
  // is of whole streams: an extra message, or an answer printed after the bad case, fails the
  // test.
  for (const auto& jobs : JOBS) {
    for (const BadInputCase& c : cases) {
      const ToolRun run = run_tool(NOLONE_EXE, c.input, jobs);
      EXPECT_EQ(run.out, c.expected_out) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.err, c.expected_err) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.status, expected_status) << c.name << ' ' << jobs[0];
    }
  }
}

// Every message names the input, the line and column of the token at fault (or of the end of
// the input), then the case.
TEST(EndToEnd, RejectsTheFirstBadCase) {
  const std::string good = "2 2\n1 2\n";
  const BadInputCase cases[] = {
      {"N zero", good + "0 0\n", "1\n", "nolone: <stdin>:3:1: case 2: header: N = 0 is outside 1..2147483646\n"},
      {"N negative", "  -5 1\n", "", "nolone: <stdin>:1:3: case 1: header: N = -5 is outside 1..2147483646\n"},
      {"N too large", good + good + "2147483647 1\n", "1\n1\n",
       "nolone: <stdin>:5:1: case 3: header: N = 2147483647 is outside 1..2147483646\n"},
      {"vertex above N", good + "3 2\n1 2\n2 4\n", "1\n",
       "nolone: <stdin>:5:3: case 2: edge 2: vertex 4 is outside 0..3\n"},
      {"negative vertex", "3 2\n-1 2\n2 3\n", "", "nolone: <stdin>:2:1: case 1: edge 1: vertex -1 is outside 0..3\n"},
      {"self loop", "3 2\n1 2\n3 3\n", "", "nolone: <stdin>:3:1: case 1: edge 2: joins vertex 3 to itself\n"},
      {"repeated edge", "4 2\n1 2\n2 3\n3 2\n", "",
       "nolone: <stdin>:4:1: case 1: edge 3: 3-2 repeats an earlier edge\n"},
      {"cycle", good + "5 2\n1 2\n2 3\n\t3 1\n4 5\n", "1\n",
       "nolone: <stdin>:6:2: case 2: edge 3: 3-1 closes a cycle\n"},
      {"cycle apart from vertex 1", "5 2\n0 3\n3 4\n4 0\n1 2\n", "",
       "nolone: <stdin>:4:1: case 1: edge 3: 4-0 closes a cycle\n"},
      {"repeated edge before a word", "4 2\n1 2\n2 1\nx 3\n", "",
       "nolone: <stdin>:3:1: case 1: edge 2: 2-1 repeats an earlier edge\n"},
      {"cycle before the end of the input", "5 2\n1 2\n2 3\n3 1\n", "",
       "nolone: <stdin>:4:1: case 1: edge 3: 3-1 closes a cycle\n"},
      {"repeated edge on large numbers under a huge header",
       "2147483646 3\n2000000000 1999999999\n1999999999 2000000000\n", "",
       "nolone: <stdin>:3:1: case 1: edge 2: 1999999999-2000000000 repeats an earlier edge\n"},
      {"cycle on large numbers under a huge header",
       "2147483646 3\n2147483646 7\n7 123456789\n0 5\n123456789 2147483646\n", "",
       "nolone: <stdin>:5:1: case 1: edge 4: 123456789-2147483646 closes a cycle\n"},
      {"input ends inside the edges", good + "4 2\n1 2\n2 3\n", "1\n",
       "nolone: <stdin>:6:1: case 2: input ends after 2 of 3 edges\n"},
      {"input ends inside an edge", "3 2\n1 2\n2", "", "nolone: <stdin>:3:2: case 1: input ends after 1 of 2 edges\n"},
      {"word inside the edges", "3 2\n1 x\n2 3\n", "",
       "nolone: <stdin>:2:3: case 1: 'x' is not a number, after 0 of 2 edges\n"},
      {"lone sign inside the edges", "3 2\n1 2 - 3\n", "",
       "nolone: <stdin>:2:5: case 1: '-' is not a number, after 1 of 2 edges\n"},
      {"typo glued to a number", "3 2\n1 2\n2 3x\n", "",
       "nolone: <stdin>:3:3: case 1: '3x' is not a number, after 1 of 2 edges\n"},
      {"decimal point", "3 2\n1 2.0\n2 3\n", "",
       "nolone: <stdin>:2:3: case 1: '2.0' is not a number, after 0 of 2 edges\n"},
      {"a lone CR ends no line", "3 2\r1 2\r2 9\r", "",
       "nolone: <stdin>:1:11: case 1: edge 2: vertex 9 is outside 0..3\n"},
      {"lines ended by CR LF", "3 2\r\n1 2\r\n\r\n2 9\r\n", "",
       "nolone: <stdin>:4:3: case 1: edge 2: vertex 9 is outside 0..3\n"},
      {"control byte shown escaped", "3 2\n1 2\x1b[2J\n", "",
       "nolone: <stdin>:2:3: case 1: '2\\x1b[2J' is not a number, after 0 of 2 edges\n"},
      {"full-width digit shown as typed", "3 2\n1 \xef\xbc\x93\n", "",
       "nolone: <stdin>:2:3: case 1: '\xef\xbc\x93' is not a number, after 0 of 2 edges\n"},
      {"bytes outside UTF-8 shown escaped", "3 2\n1 2\n\xff\xfe 3\n", "",
       "nolone: <stdin>:3:1: case 1: '\\xff\\xfe' is not a number, after 1 of 2 edges\n"},
      {"edge number too large", "3 2\n1 2\n2 4294967296\n", "",
       "nolone: <stdin>:3:3: case 1: edge 2: '4294967296' does not fit a 32-bit integer\n"},
      {"N too large for 32 bits", good + "2147483648 1\n", "1\n",
       "nolone: <stdin>:3:1: case 2: header: '2147483648' does not fit a 32-bit integer\n"},
      {"N and K both bad: N comes first", "0 99999999999\n", "",
       "nolone: <stdin>:1:1: case 1: header: N = 0 is outside 1..2147483646\n"},
      {"N too small for 32 bits", "-2147483649 2\n1 2\n", "",
       "nolone: <stdin>:1:1: case 1: header: '-2147483649' does not fit a 32-bit integer\n"},
      {"a very long number is cut", "123456789012345678901234567890 3\n", "",
       "nolone: <stdin>:1:1: case 1: header: '123456789012345678901234...' does not fit a 32-bit integer\n"},
  };
  // A bad case gives status 1 even when cases before it were answered, and those answers must
  // still reach the output.
  expect_runs(cases, 1);
}

// The run ends at a header that does not yield two integers: silently at the end of the input,
// with a warning at a token that is not a number, so that a typo cannot drop cases unnoticed.
TEST(EndToEnd, StopsAtAHeaderThatIsNotANumber) {
  // A header cut short by the end of the input gives no message, while a token that is no number
  // gives a warning with the count of answered cases. A byte-order mark is skipped only at the
  // very start; elsewhere it becomes part of the token and is shown escaped. Its literals are
  // split before the 2 because a hex escape takes in every hex digit that follows: "\xBF2" would
  // be a single escape.
  const BadInputCase cases[] = {
      {"header with one integer", "2 2\n1 2\n5", "1\n", ""},
      {"word in a header", "2 2\n1 2\n5 x 1 1\n", "1\n",
       "nolone: <stdin>:3:3: warning: stopped at 'x', which is not a number; 1 case answered\n"},
      {"typo in K", "2 2\n1 2\n3 2.5\n1 2\n2 3\n", "1\n",
       "nolone: <stdin>:3:3: warning: stopped at '2.5', which is not a number; 1 case answered\n"},
      {"end marker", "2 2\n1 2\n2 0\n1 2\nEND\n", "1\n1\n",
       "nolone: <stdin>:5:1: warning: stopped at 'END', which is not a number; 2 cases answered\n"},
      {"nothing answered", "#K=2\n", "",
       "nolone: <stdin>:1:1: warning: stopped at '#K=2', which is not a number; 0 cases answered\n"},
      {"a word in UTF-8", "2 2\n1 2\nfin\xc3\xa9\n", "1\n",
       "nolone: <stdin>:3:1: warning: stopped at 'fin\xc3\xa9', which is not a number; 1 case answered\n"},
      {"byte-order mark at the start",
       "\xEF\xBB\xBF"
       "2 2\n1 2\n",
       "1\n", ""},
      {"byte-order mark elsewhere",
       "2 2\n1 2\n\xEF\xBB\xBF"
       "2 2\n1 2\n",
       "1\n", "nolone: <stdin>:3:1: warning: stopped at '\\xef\\xbb\\xbf2', which is not a number; 1 case answered\n"},
  };
  // Stopping at a header is not a failure without --strict, with or without a warning, so the
  // status is 0.
  expect_runs(cases, 0);
}

// A case with its own options. The exit status is a field here because one table mixes runs that
// succeed with runs that meet a bad case. `arguments` leaves out the jobs option, which
// `expect_runs` adds.
struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string expected_out;
  std::string expected_err;
  int expected_status;
};

/// Runs the tool on each case and checks what it writes and its exit status.
void expect_runs(std::span<const OptionCase> cases) {
  // This overload is chosen by a call with the table alone; tables of BadInputCase come with a
  // status as second argument.
  for (const auto& jobs : JOBS) {
    for (const OptionCase& c : cases) {
      const ToolRun run = run_tool(NOLONE_EXE, c.input, with_jobs(jobs, c.arguments));
      EXPECT_EQ(run.out, c.expected_out) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.err, c.expected_err) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.status, c.expected_status) << c.name << ' ' << jobs[0];
    }
  }
}

// With -k every case has its line, empty when the case is bad, and reading goes on after the
// edge list the bad case's header announced: N − 1 pairs of tokens whatever they are, none when
// N is out of range.
TEST(EndToEnd, KeepGoingResynchronisesAfterTheEdgesAHeaderAnnounced) {
  const std::string good = "2 2\n1 2\n";
  // The row with a missing edge shows how reading shifts. The header "3 2" takes "1 2" and then
  // the next header, "2 2", as its edges, and the second is a loop. Reading resumes at "1 2", now
  // a header with N = 1, K = 2 and no edges, which gives 0; the last case is in step again and
  // gives 1. Similarly, after "-1 2" no edges are skipped, so the following "1 2" is a header and
  // gives 0. Each bad case gets one message, even if the input also ends while its edges are
  // passed over.
  const OptionCase cases[] = {
      {"the edges after a bad vertex are passed over",
       {"-k"},
       good + "4 2\n1 2\n2 9\n3 4\n" + good,
       "1\n\n1\n",
       "nolone: <stdin>:5:3: case 2: edge 2: vertex 9 is outside 0..4\n",
       1},
      {"words are passed over as edges",
       {"-k"},
       "3 2\n1 x\nEND 3\n" + good,
       "\n1\n",
       "nolone: <stdin>:2:3: case 1: 'x' is not a number, after 0 of 2 edges\n",
       1},
      {"a cycle found once the edges are read",
       {"-k"},
       "3 2\n1 2\n2 1\n" + good,
       "\n1\n",
       "nolone: <stdin>:3:1: case 1: edge 2: 2-1 repeats an earlier edge\n",
       1},
      {"N out of range announces no edges",
       {"-k"},
       "0 2\n" + good + "-1 2\n1 2\n",
       "\n1\n\n0\n",
       "nolone: <stdin>:1:1: case 1: header: N = 0 is outside 1..2147483646\n"
       "nolone: <stdin>:4:1: case 3: header: N = -1 is outside 1..2147483646\n",
       1},
      {"an N too large for 32 bits takes its K along",
       {"-k"},
       "2147483648 x\n" + good,
       "\n1\n",
       "nolone: <stdin>:1:1: case 1: header: '2147483648' does not fit a 32-bit integer\n",
       1},
      {"a K too large for 32 bits is a K past the tree", {"-k"}, "2 99999999999\n1 2\n" + good, "0\n1\n", "", 0},
      {"every count up to a K beyond 32 bits",
       {"--all"},
       "2 99999999999\n1 2\n2 -99999999999\n1 2\n" + good,
       "1 0 1\n\n1 0 1\n",
       "",
       0},
      {"a missing edge makes the next header an edge, and shifts what follows",
       {"-k"},
       "3 2\n1 2\n" + good + good,
       "\n0\n1\n",
       "nolone: <stdin>:3:1: case 1: edge 2: joins vertex 2 to itself\n",
       1},
      {"the input ends inside the edges",
       {"-k"},
       good + "4 2\n1 2\n",
       "1\n\n",
       "nolone: <stdin>:5:1: case 2: input ends after 1 of 3 edges\n",
       1},
      {"the input ends while they are passed over",
       {"-k"},
       "4 2\n1 9\n1 2\n",
       "\n",
       "nolone: <stdin>:2:3: case 1: edge 1: vertex 9 is outside 0..4\n",
       1},
      {"a header that is not a number still ends the input",
       {"-k"},
       "0 1\nEND\n" + good,
       "\n",
       "nolone: <stdin>:1:1: case 1: header: N = 0 is outside 1..2147483646\n"
       "nolone: <stdin>:2:1: warning: stopped at 'END', which is not a number; 0 cases answered, 1 bad\n",
       1},
      {"strictly, a header that is not a number is a bad case that ends the input",
       {"-k", "--strict"},
       good + "END\n" + good,
       "1\n\n",
       "nolone: <stdin>:3:1: case 2: header: 'END' is not a number\n",
       1},
      {"strictly, vertex 0",
       {"-k", "--strict"},
       "3 2\n1 2\n2 0\n" + good,
       "\n1\n",
       "nolone: <stdin>:3:1: case 1: edge 2: 2-0 uses vertex 0, which --strict does not allow\n",
       1},
      {"strictly, the input ends inside a header",
       {"-k", "--strict"},
       good + "2",
       "1\n\n",
       "nolone: <stdin>:3:2: case 2: input ends inside the header\n",
       1},
      {"--all leaves a bad case's line empty too",
       {"-k", "--all"},
       "2 1\n1 1\n" + good,
       "\n1 0 1\n",
       "nolone: <stdin>:2:1: case 1: edge 1: joins vertex 1 to itself\n",
       1},
      {"--exact too",
       {"-k", "--exact"},
       "2 1\n1 1\n" + good,
       "\n1\n",
       "nolone: <stdin>:2:1: case 1: edge 1: joins vertex 1 to itself\n",
       1},
  };
  expect_runs(cases);
}

// -H starts each answer line with the input and the line of its case's header.
TEST(EndToEnd, WithCaseNamesTheHeaderOfEachAnswer) {
  const std::string good = "2 2\n1 2\n";
  const OptionCase cases[] = {
      // A missing edge: case 2's header is taken as case 1's last edge, and the edges after it
      // as headers.
      {"a shifted batch",
       {"--strict", "-H"},
       "4 2\n1 2\n2 3\n4 3\n1 2\n1 3\n1 4\n",
       "-:1:3\n-:5:0\n-:6:0\n-:7:0\n",
       "",
       0},
      {"headers inside lines, after blank lines, and after a lone CR, which ends no line",
       {"-H"},
       "2 2 1 2\n\n\n3 2\r1 2\r\n2 3 2 0\n1 2",
       "-:1:1\n-:4:2\n-:5:1\n",
       "",
       0},
      {"with --all, an empty answer", {"-H", "--all"}, "2 -1\n1 2\n" + good, "-:1:\n-:3:1 0 1\n", "", 0},
      {"with --exact", {"-H", "--exact"}, "3 2\n1 2\n2 3\n", "-:1:2\n", "", 0},
      {"a bad case's line, with -k",
       {"-Hk"},
       good + "2 2\n0 3\n" + good,
       "-:1:1\n-:3:\n-:5:1\n",
       "nolone: <stdin>:4:3: case 2: edge 1: vertex 3 is outside 0..2\n",
       1},
      {"without -k, no line for the bad case",
       {"-H"},
       good + "2 2\n0 3\n" + good,
       "-:1:1\n",
       "nolone: <stdin>:4:3: case 2: edge 1: vertex 3 is outside 0..2\n",
       1},
  };
  expect_runs(cases);
}

TEST(EndToEnd, AllCountsAndExactCounts) {
  // --all prints the counts for k = 0 up to the smaller of K and N: K = 5 on four vertices gives
  // five numbers, K = 0 gives one, and a negative K gives an empty line. The limit is N and not
  // the size of vertex 1's tree, so "3 3" with a tree of two vertices ends in a 0 for k = 3.
  const EndToEndCase cases[] = {
      {"every K of a path of four", "4 5\n" + path_edges(4), "1 0 3 2 1\n"},
      {"every K up to 2", "4 2\n" + path_edges(4), "1 0 3\n"},
      {"K = 0 and K < 0", "4 0\n" + path_edges(4) + "4 -1\n" + path_edges(4), "1\n\n"},
      {"counts above vertex 1's tree are 0", "3 3\n1 2\n0 3\n", "1 0 1 0\n"},
      {"single vertex", "1 7\n", "1 0\n"},
  };
  for (const EndToEndCase& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, c.input, {"--all"});
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
  // With --whole every case gives its whole count polynomial, whatever its K.
  const EndToEndCase whole_cases[] = {
      {"K below N", "4 2\n" + path_edges(4), "1 0 3 2 1\n"},
      {"K = 0 and K < 0", "4 0\n" + path_edges(4) + "4 -1\n" + path_edges(4), "1 0 3 2 1\n1 0 3 2 1\n"},
      {"K far above N", "2 2147483647\n1 2\n", "1 0 1\n"},
      {"counts above vertex 1's tree are 0", "3 1\n1 2\n0 3\n", "1 0 1 0\n"},
      {"single vertex", "1 1\n", "1 0\n"},
  };
  for (const EndToEndCase& c : whole_cases) {
    // K takes no part in the answer here, so the negative K that gave an empty line under --all
    // now gives the full row of N + 1 counts.
    const ToolRun run = run_tool(NOLONE_EXE, c.input, {"--whole"});
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
  // A star with centre 1 and leaves 2 to 100: 99 edges, as the header's N = 100 announces.
  std::string star = "100 51\n";
  for (int leaf = 2; leaf <= 100; ++leaf) {
    star += "1 " + std::to_string(leaf) + "\n";
  }
  // C(99, 50): the centre and 50 of its 99 leaves.
  EXPECT_EQ(run_tool(NOLONE_EXE, star, {"--exact"}).out, "50445672272782096667406248628\n");
  // The short option must give the same number as --exact.
  EXPECT_EQ(run_tool(NOLONE_EXE, star, {"-e"}).out, "50445672272782096667406248628\n");
  // The star's whole polynomial, exactly: C(99, k − 1) for k ≥ 2, and the count of K = 51 among them.
  const std::string whole_star = run_tool(NOLONE_EXE, star, {"--whole", "--exact"}).out;
  // "100 51" has six characters, so substr(6) keeps the newline and the edges, and the new header
  // asks for K = N = 100. With that K, --all must print the same row as --whole.
  EXPECT_EQ(whole_star, run_tool(NOLONE_EXE, "100 100" + star.substr(6), {"--all", "--exact"}).out);
  // The spaces on both sides make the match a whole entry and not digits inside a longer number.
  // The value stands for K = 50 as well as K = 51, because C(99, 49) = C(99, 50).
  EXPECT_NE(whole_star.find(" 50445672272782096667406248628 "), std::string::npos) << whole_star;
  // Exact counts also stop at N = 4, although K is 9.
  EXPECT_EQ(run_tool(NOLONE_EXE, "4 9\n" + path_edges(4), {"--exact", "--all"}).out, "1 0 3 2 1\n");
  // The remainder modulo 1000 is the last three digits of the exact count above, 628.
  EXPECT_EQ(run_tool(NOLONE_EXE, star, {"--modulus", "1000"}).out, "628\n");
  EXPECT_EQ(run_tool(NOLONE_EXE, star, {"-m1000"}).out, "628\n");
  // A modulus that is not prime, and some counts odd: 1, 0, 0, 0, 1, 1, 0, 1, 1 for k = 0..8.
  const std::string nineteen =
      "19 8\n1 2\n2 3\n3 4\n4 5\n1 6\n6 7\n6 8\n6 9\n9 10\n6 11\n6 12\n6 13\n6 14\n"
      "6 15\n8 16\n8 17\n8 18\n7 19\n";
  // The count for K = 2 is the number of edges, 18, which is even and so appears as 0.
  EXPECT_EQ(run_tool(NOLONE_EXE, nineteen, {"--modulus", "2", "--all"}).out, "1 0 0 0 1 1 0 1 1\n");
}

/// The path 0–1–…–last as edges, one a line.
std::string path_from_0(int last) {
  std::string edges;
  // The path has `last` edges on last + 1 vertices, so a header with N = last + 1 announces
  // exactly these: path_from_0(131071) goes with N = 131072. Vertex 0 is used and vertex N is not.
  for (int v = 0; v < last; ++v) {
    edges += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  }
  return edges;
}

// Strictly, the input must be whole cases, each a tree on exactly the vertices 1..N: anything
// else is an error at its place, after the answers of the cases before it.
TEST(EndToEnd, StrictInputIsWholeCasesOnTheVertices1ToN) {
  Options strict;
  // The other options keep their defaults, so only the effect of strict reading is tested.
  strict.strict = true;
  const std::string good = "2 2\n1 2\n";
  const BadInputCase refused[] = {
      {"word for a header", good + "END\n", "1\n", "<stdin>:3:1: case 2: header: 'END' is not a number"},
      {"word for K", good + "3 2.5\n1 2\n2 3\n", "1\n", "<stdin>:3:3: case 2: header: '2.5' is not a number"},
      {"input ends inside the header", good + "5", "1\n", "<stdin>:3:2: case 2: input ends inside the header"},
      {"vertex 0 in vertex 1's tree", good + "5 2\n1 2\n2 0\n3 4\n4 5\n", "1\n",
       "<stdin>:5:1: case 2: edge 2: 2-0 uses vertex 0, which --strict does not allow"},
      {"a second tree, with vertex 0", good + "5 2\n1 2\n4 0\n2 3\n4 5\n", "1\n",
       "<stdin>:5:1: case 2: edge 2: 4-0 uses vertex 0, which --strict does not allow"},
      {"vertex 1 alone", "  3 0\n0 2\n2 3\n", "",
       "<stdin>:2:1: case 1: edge 1: 0-2 uses vertex 0, which --strict does not allow"},
      {"a long path from vertex 0", "131072 2\n" + path_from_0(131071), "",
       "<stdin>:2:1: case 1: edge 1: 0-1 uses vertex 0, which --strict does not allow"},
  };
  for (const BadInputCase& c : refused) {
    const Outcome outcome = run_in_memory(c.input, strict);
    EXPECT_EQ(outcome.output, c.expected_out) << c.name;
    EXPECT_EQ(outcome.result.message, c.expected_err) << c.name;
    EXPECT_EQ(outcome.result.exit_status, 1) << c.name;
  }
  // Whole cases on 1..N pass as without strict: a single vertex, K beyond N, white space at the
  // end, and a tree whose vertices 1..N are listed in any order.
  const std::string whole = "1 1\n" + good + "4 9\n3 1\n4 2\n2 3\n3 2\n1 2\n2 3\n \n";
  // The four answers are 0 for the single vertex with K = 1, 1 for the edge, 0 for K = 9 on four
  // vertices, and 2 for K = 2 on the path of three. The white space after the last case must not
  // count as the start of another header.
  const Outcome passed = run_in_memory(whole, strict);
  EXPECT_EQ(passed.result.exit_status, 0);
  EXPECT_EQ(passed.result.message, "");
  EXPECT_EQ(passed.output, "0\n1\n0\n2\n");
  EXPECT_EQ(passed.output, run_in_memory(whole).output);
}

TEST(EndToEnd, FailedReadsAndWritesAreErrors) {
  // Standard input is the root directory here. It can be opened, but reading from it fails, and
  // that must not pass for an empty input, which would exit with 0.
  const ToolRun unreadable = run_tool(NOLONE_EXE, "", {}, "", "/");
  EXPECT_EQ(unreadable.err, "nolone: <stdin>: Is a directory\n");
  EXPECT_EQ(unreadable.status, 1);

  // On Linux each write to /dev/full fails with "No space left on device". The answer is a single
  // short line, so a failure that shows only when buffered output is flushed must be noticed too.
  const ToolRun run = run_tool(NOLONE_EXE, "2 2\n1 2\n", {}, "/dev/full");
  EXPECT_EQ(run.err, "nolone: cannot write the output: No space left on device\n");
  EXPECT_EQ(run.status, 1);
  // The help text goes to standard output as well, so losing it is also an error and not a status
  // of 0.
  const ToolRun help = run_tool(NOLONE_EXE, "", {"--help"}, "/dev/full");
  EXPECT_EQ(help.err, "nolone: cannot write the output: No space left on device\n");
  EXPECT_EQ(help.status, 1);
}

TEST(EndToEnd, AFailedWriteStopsAnEndlessInputOnEveryNumberOfThreads) {
  // Cases of 70 vertices, which the threads count, repeated for ever: only a run that stops at
  // the failed write ends; `timeout` ends one that would not, with its own status.
  const std::string error_file = ::testing::TempDir() + "nolone-full-err";
  // The shell empties the error file at the start of each run, so a message left by one thread
  // count cannot satisfy the check for the next.
  for (const char* jobs : {"-j1", "-j2", "-j4"}) {
    // `yes` repeats its quoted argument and adds a newline of its own, so a blank line follows
    // each case, which the reader takes as white space. The status of a pipeline is that of its
    // last command: `timeout` passes on the tool's status, or gives 124 when the 60 seconds run
    // out. Once the tool exits, `yes` is ended by the broken pipe.
    const std::string command = "yes '70 2\n" + path_edges(70) + "' | timeout 60 '" + NOLONE_EXE + "' " + jobs +
                                " > /dev/full 2> '" + error_file + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status and not an exit code, so it has to be decoded. If the
    // shell did not exit normally the value is −1, which can never match the expected 1.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << jobs;
    // The whole file is compared, so the message must appear exactly once however many threads
    // were at work when the write failed.
    EXPECT_EQ(read_file(error_file), "nolone: cannot write the output: No space left on device\n") << jobs;
  }
}

}  // namespace
}  // namespace nolone::testing
