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
      {"largest path", "204 2\n" + path_edges(204) + "204 203\n" + path_edges(204) + "204 204\n" + path_edges(204),
       "203\n202\n1\n"},
      {"cases are independent", "3 2\n1 2\n2 3\n1 1\n2 2\n2 1\n", "2\n0\n1\n"},
      {"K above N and negative K", "3 4\n1 2\n2 3\n3 -1\n1 2\n2 3\n3 -7\n1 2\n2 3\n", "0\n0\n0\n"},
      {"layout carries no meaning", "3\n2 1\n\n2 2\t3 3 +2 1 2 2 3", "2\n2\n"},
      {"second tree is not counted", "4 2\n1 2\n0 3\n3 4\n4 3\n1 2\n0 3\n3 4\n", "1\n0\n"},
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

}  // namespace
}  // namespace nolone::testing
