// The real executable on a table of inputs: what it prints and how it exits.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

struct EndToEndCase {
  const char* name;
  std::string input;
  std::string expected_out;
};

std::string path_edges(int n) {
  std::string edges;
  for (int v = 1; v < n; ++v) {
    edges += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  }
  return edges;
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

std::string for_every_k(int n, int last_k, const std::string& edges) {
  std::string input;
  for (int k = 0; k <= last_k; ++k) {
    input += std::to_string(n) + " " + std::to_string(k) + "\n" + edges;
  }
  return input;
}

TEST(EndToEnd, AnswersEveryCase) {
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
      {"K far outside the tables", "2 205\n1 2\n2 2147483647\n1 2\n2 -2147483648\n1 2\n", "0\n0\n0\n"},
      {"signs and leading zeros", "0003 +0002\n+1 2 0002 -0\n", "2\n"},
      {"layout carries no meaning", "3\n2 1\n\n2 2\t3 3 +2 1 2 2 3", "2\n2\n"},
      {"second tree is not counted", "4 2\n1 2\n0 3\n3 4\n4 3\n1 2\n0 3\n3 4\n", "1\n0\n"},
      {"K = N chooses all of vertex 1's tree, or more than it holds",
       "3 3\n1 2\n2 3\n3 3\n1 2\n2 0\n3 3\n1 2\n0 3\n", "1\n1\n0\n"},
      {"vertex 1 apart from every edge", "3 0\n0 2\n2 3\n3 2\n0 2\n2 3\n", "1\n0\n"},
      {"header with one integer ends the run", "2 2\n1 2\n5", "1\n"},
      {"header with a word ends the run", "2 2\n1 2\n5 x 1 1\n", "1\n"},
  };
  for (const EndToEndCase& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, c.input);
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

struct BadInputCase {
  const char* name;
  std::string input;
  std::string expected_out;  // the answers of the good cases before the bad one
  std::string expected_err;
};

TEST(EndToEnd, RejectsTheFirstBadCase) {
  const std::string good = "2 2\n1 2\n";
  const BadInputCase cases[] = {
      {"N zero", good + "0 0\n", "1\n", "nolone: case 2: N = 0 is outside 1..204\n"},
      {"N negative", "-5 1\n", "", "nolone: case 1: N = -5 is outside 1..204\n"},
      {"N too large", good + good + "205 1\n", "1\n1\n", "nolone: case 3: N = 205 is outside 1..204\n"},
      {"vertex above N", good + "3 2\n1 2\n2 4\n", "1\n", "nolone: case 2: edge 2: vertex 4 is outside 0..3\n"},
      {"negative vertex", "3 2\n-1 2\n2 3\n", "", "nolone: case 1: edge 1: vertex -1 is outside 0..3\n"},
      {"self loop", "3 2\n1 2\n3 3\n", "", "nolone: case 1: edge 2: joins vertex 3 to itself\n"},
      {"repeated edge", "4 2\n1 2\n2 3\n3 2\n", "", "nolone: case 1: edge 3: 3-2 repeats an earlier edge\n"},
      {"cycle", good + "5 2\n1 2\n2 3\n3 1\n4 5\n", "1\n", "nolone: case 2: edge 3: 3-1 closes a cycle\n"},
      {"cycle apart from vertex 1", "5 2\n0 3\n3 4\n4 0\n1 2\n", "", "nolone: case 1: edge 3: 4-0 closes a cycle\n"},
      {"input ends inside the edges", good + "4 2\n1 2\n2 3\n", "1\n", "nolone: case 2: input ends after 2 of 3 edges\n"},
      {"input ends inside an edge", "3 2\n1 2\n2", "", "nolone: case 1: input ends after 1 of 2 edges\n"},
      {"word inside the edges", "3 2\n1 x\n2 3\n", "", "nolone: case 1: a token that is not a number after 0 of 2 edges\n"},
      {"lone sign inside the edges", "3 2\n1 2 - 3\n", "", "nolone: case 1: a token that is not a number after 1 of 2 edges\n"},
      {"edge number too large", "3 2\n1 2\n2 4294967296\n", "", "nolone: case 1: edge 2: 4294967296 does not fit a 32-bit integer\n"},
      {"N too large for 32 bits", good + "2147483648 1\n", "1\n", "nolone: case 2: header: 2147483648 does not fit a 32-bit integer\n"},
      {"K too small for 32 bits", "2 -2147483649\n1 2\n", "", "nolone: case 1: header: -2147483649 does not fit a 32-bit integer\n"},
      {"a very long number is cut", "3 123456789012345678901234567890\n", "",
       "nolone: case 1: header: 123456789012345678901234... does not fit a 32-bit integer\n"},
  };
  for (const BadInputCase& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, c.input);
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
  }
}

TEST(EndToEnd, FailedReadsAndWritesAreErrors) {
  const ToolRun unreadable = run_tool(NOLONE_EXE, "", {}, "", "/");
  EXPECT_EQ(unreadable.err, "nolone: cannot read the input: Is a directory\n");
  EXPECT_EQ(unreadable.status, 1);

  const ToolRun run = run_tool(NOLONE_EXE, "2 2\n1 2\n", {}, "/dev/full");
  EXPECT_EQ(run.err, "nolone: cannot write the output: No space left on device\n");
  EXPECT_EQ(run.status, 1);
  const ToolRun help = run_tool(NOLONE_EXE, "", {"--help"}, "/dev/full");
  EXPECT_EQ(help.err, "nolone: cannot write the output: No space left on device\n");
  EXPECT_EQ(help.status, 1);
}

TEST(EndToEnd, CommandLine) {
  const ToolRun help = run_tool(NOLONE_EXE, "", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: nolone < cases\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_tool(NOLONE_EXE, "", {"-h"}).out, help.out);

  const ToolRun version = run_tool(NOLONE_EXE, "", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "nolone " NOLONE_VERSION "\n");

  struct Misuse {
    std::vector<std::string> arguments;
    std::string expected_err;
  };
  const Misuse misuses[] = {
      {{"--frobnicate"}, "nolone: unknown option '--frobnicate' (see 'nolone --help')\n"},
      {{"cases.txt"}, "nolone: unknown option 'cases.txt' (see 'nolone --help')\n"},
      {{"--help", "extra"}, "nolone: unexpected argument 'extra' (see 'nolone --help')\n"},
  };
  for (const Misuse& misuse : misuses) {
    const ToolRun run = run_tool(NOLONE_EXE, "2 2\n1 2\n", misuse.arguments);
    EXPECT_EQ(run.err, misuse.expected_err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
  }
}

}  // namespace
}  // namespace nolone::testing
