// The executable on graph lines: graph6 and sparse6 told from cases by their first byte, --format,
// each malformed line or non-forest named by file, line and column, and every count of a forest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/all_subsets_count.hpp"
#include "support/graph_writers.hpp"
#include "support/random_forest.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

/// Every table runs on one thread and on four: a graph of over 64 vertices goes to the
/// pipeline's threads with -j4.
const std::vector<std::string> JOBS[] = {{"-j1"}, {"-j4"}};

struct ToolCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

/// Runs each case on every number of threads and checks both streams and the exit status.
void expect_runs(const std::vector<ToolCase>& cases) {
  for (const auto& jobs : JOBS) {
    for (const ToolCase& c : cases) {
      std::vector<std::string> arguments = jobs;
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const ToolRun run = run_tool(NOLONE_EXE, c.input, arguments);
      EXPECT_EQ(run.out, c.out) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.err, c.err) << c.name << ' ' << jobs[0];
      EXPECT_EQ(run.status, c.status) << c.name << ' ' << jobs[0];
    }
  }
}

/// The answer line of the forest on 0..n−1 with `edges`, at most 20 of whose vertices have an
/// edge: every subset of those tried, the others left out as they can only stay unchosen, their
/// counts 0. Reduced modulo `modulus` unless it is 0.
std::string forest_line(int n, const std::vector<GraphEdge>& edges, std::uint64_t modulus = 0) {
  std::vector<int> used;
  for (const auto& [u, v] : edges) {
    used.push_back(u);
    used.push_back(v);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  const auto index = [&used](int vertex) {
    return static_cast<int>(std::lower_bound(used.begin(), used.end(), vertex) - used.begin());
  };
  std::vector<GraphEdge> renumbered;
  for (const auto& [u, v] : edges) {
    renumbered.emplace_back(index(u), index(v));
  }
  std::string line = counts_line(all_subsets_counts(static_cast<int>(used.size()), renumbered), modulus);
  for (std::size_t k = used.size() + 1; k <= static_cast<std::size_t>(n); ++k) {
    line += " 0";
  }
  return line + "\n";
}

/// The path 2-0-4-3-1 of the format description's graph6 example, "DQc".
const std::vector<GraphEdge> EXAMPLE_PATH = {{0, 2}, {0, 4}, {1, 3}, {3, 4}};
/// Its counts, by hand: 4 edges, 3 paths of three, 3 sets of four without a vertex alone.
const std::string EXAMPLE_COUNTS = "1 0 4 3 3 1\n";

/// Two trees and vertices alone among 18.
const std::vector<GraphEdge> SMALL_FOREST = {{0, 5}, {5, 17}, {17, 3}, {2, 9}, {9, 11}, {9, 12}, {13, 14}};
/// A path of five and an edge among 100 vertices: a graph the pipeline counts with -j4.
const std::vector<GraphEdge> WIDE_FOREST = {{10, 37}, {37, 52}, {52, 80}, {80, 99}, {64, 1}};

// With the default --format=auto an input that starts with '>', ':' or a byte of 63..126 is read
// as graph lines; each line gets its forest's counts for k = 0..n.
TEST(GraphInput, ReadsGraph6AndSparse6LinesByTheirFirstByte) {
  const std::string dqc_s6 = sparse6_line(5, EXAMPLE_PATH);
  const std::string small_line = forest_line(18, SMALL_FOREST);
  const std::string wide_line = forest_line(100, WIDE_FOREST);
  expect_runs({
      {"graph6", {}, "DQc\n", EXAMPLE_COUNTS, "", 0},
      {"no end of line after the last", {}, "DQc", EXAMPLE_COUNTS, "", 0},
      {"sparse6", {}, dqc_s6 + "\n", EXAMPLE_COUNTS, "", 0},
      {"graph6 header, CR LF, sparse6 after graph6",
       {},
       ">>graph6<<DQc\r\n" + dqc_s6 + "\r\n",
       EXAMPLE_COUNTS + EXAMPLE_COUNTS,
       "",
       0},
      {"sparse6 header", {}, ">>sparse6<<" + dqc_s6 + "\nDQc\n", EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"no vertices and one", {}, "?\n:?\n@\n:@\n", "1\n1\n1 0\n1 0\n", "", 0},
      {"forests with vertices alone",
       {},
       graph6_line(18, SMALL_FOREST) + "\n" + sparse6_line(100, WIDE_FOREST) + "\n" + graph6_line(100, WIDE_FOREST) +
           "\n" + sparse6_line(18, SMALL_FOREST) + "\n",
       small_line + wide_line + wide_line + small_line,
       "",
       0},
      {"labelled with -H",
       {"-H"},
       "DQc\n" + dqc_s6 + "\n?\n",
       "-:1:" + EXAMPLE_COUNTS + "-:2:" + EXAMPLE_COUNTS + "-:3:1\n",
       "",
       0},
  });
}

// No case file starts as a graph line: white space, a sign, a digit and a byte-order mark keep the
// case reader; --format=cases keeps it for a graph6 line too, which then stops it as a word does.
TEST(GraphInput, CaseFilesAreNeverTakenForGraphs) {
  const std::string path = "3 2\n1 2\n2 3\n";
  expect_runs({
      {"digit", {}, path, "2\n", "", 0},
      {"blank", {}, " " + path, "2\n", "", 0},
      {"tab", {}, "\t" + path, "2\n", "", 0},
      {"end of line", {}, "\n" + path, "2\n", "", 0},
      {"CR LF", {}, "\r\n" + path, "2\n", "", 0},
      {"plus sign", {}, "+" + path, "2\n", "", 0},
      {"byte-order mark", {}, "\xef\xbb\xbf" + path, "2\n", "", 0},
      {"minus sign, read as a header",
       {},
       "-3 2\n",
       "",
       "nolone: <stdin>:1:1: case 1: header: N = -3 is outside 1..2147483646\n",
       1},
      {"graph6 read as cases",
       {"--format=cases"},
       "DQc\n",
       "",
       "nolone: <stdin>:1:1: warning: stopped at 'DQc', which is not a number; 0 cases answered\n",
       0},
  });
}

// Each input is read in the format it starts with: a case file and a graph file in one run.
TEST(GraphInput, EachFileByItsOwnFirstByte) {
  const auto dir = std::filesystem::temp_directory_path() / ("nolone-graph-input-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "cases.txt") << "3 2\n1 2\n2 3\n";
  std::ofstream(dir / "trees.g6") << "DQc\nBw\n@\n";
  const ToolRun run = run_tool(NOLONE_EXE, "", {"-k", "-H", "trees.g6", "cases.txt", "trees.g6"}, "", "", dir.string());
  std::filesystem::remove_all(dir);
  const std::string trees = "trees.g6:1:" + EXAMPLE_COUNTS + "trees.g6:2:\ntrees.g6:3:1 0\n";
  EXPECT_EQ(run.out, trees + "cases.txt:1:2\n" + trees);
  const std::string cycle = "nolone: trees.g6:2:2: edge 1-2 closes a cycle\n";
  EXPECT_EQ(run.err, cycle + cycle);
  EXPECT_EQ(run.status, 1);
}

// --format names the reading of every input: graph6 and sparse6 each take either, by the line's
// first byte; parents takes parent arrays; anything else is refused before any input is read.
TEST(GraphInput, FormatOption) {
  const std::string dqc_s6 = sparse6_line(5, EXAMPLE_PATH);
  const std::string parents = parents_line(18, SMALL_FOREST);
  const std::string bad_value = "' is none of 'auto', 'cases', 'graph6', 'sparse6', 'parents' (see 'nolone --help')\n";
  expect_runs({
      {"auto", {"--format=auto"}, "DQc\n", EXAMPLE_COUNTS, "", 0},
      {"graph6 on sparse6", {"--format=graph6"}, dqc_s6 + "\nDQc\n", EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"sparse6 on graph6", {"-f", "sparse6"}, "DQc\n" + dqc_s6 + "\n", EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"cases", {"-fcases"}, "3 2\n1 2\n2 3\n", "2\n", "", 0},
      // The example path 3-1-5-4-2 from 1, its root at 4.
      {"parents",
       {"--format", "parents"},
       "5 4 1 0 4\n" + parents + "\n0\n",
       EXAMPLE_COUNTS + forest_line(18, SMALL_FOREST) + "1 0\n",
       "",
       0},
      {"parents, short name",
       {"-f", "parents"},
       parents_line(100, WIDE_FOREST) + "\n",
       forest_line(100, WIDE_FOREST),
       "",
       0},
      {"graph6 on a case file",
       {"-f", "graph6"},
       "3 2\n1 2\n2 3\n",
       "",
       "nolone: <stdin>:1:1: '3' is not a graph6 byte\n",
       1},
      {"parents on graph6", {"-f", "parents"}, "DQc\n", "", "nolone: <stdin>:1:1: 'DQc' is not a vertex number\n", 1},
      {"unknown", {"--format=nope"}, "DQc\n", "", "nolone: --format 'nope" + bad_value, 2},
      {"a beginning of a name", {"-f", "graph"}, "DQc\n", "", "nolone: --format 'graph" + bad_value, 2},
      {"upper case", {"--format=Graph6"}, "DQc\n", "", "nolone: --format 'Graph6" + bad_value, 2},
      {"empty", {"--format="}, "DQc\n", "", "nolone: --format '" + bad_value, 2},
  });
}

/// The path 0-1-…-(n−1) and the edge 0–(n−1), which the path's last edge, 98-99 for n = 100,
/// then closes into a cycle: the last edge either format writes, completed in the line's last byte.
std::vector<GraphEdge> cycle_of(int n) {
  std::vector<GraphEdge> edges;
  for (int v = 0; v + 1 < n; ++v) {
    edges.emplace_back(v, v + 1);
  }
  edges.emplace_back(0, n - 1);
  return edges;
}

// A malformed line or a graph that is no forest ends the run after the answers before it, named
// by line and column: the byte it goes wrong at, or the one that completes the edge at fault.
TEST(GraphInput, ErrorsNameLineAndColumn) {
  const std::string g6_cycle = graph6_line(100, cycle_of(100));
  const std::string s6_cycle = sparse6_line(100, cycle_of(100));
  std::string parents_cycle;
  for (int vertex = 1; vertex <= 100; ++vertex) {
    parents_cycle += std::to_string(vertex % 100 + 1) + (vertex < 100 ? " " : "");
  }
  const std::string last_column = std::to_string(parents_cycle.rfind(' ') + 2);
  // Faults among vertices alone, which are counted apart: named as the line gives the edge. The
  // cycle 0-…-17-0 among 70 vertices is closed by 16-17, bit 17·16/2 + 16 of graph6's triangle,
  // after the four bytes of n; 5 and 7 are each other's parents among 100.
  const std::vector<GraphEdge> cycle_among_70 = cycle_of(18);
  std::string parents_of_each_other = "0 0 0 0 7 0 5";
  for (int vertex = 8; vertex <= 100; ++vertex) {
    parents_of_each_other += " 0";
  }
  const std::string first = "DQc\n";
  const std::string at2 = "nolone: <stdin>:2:";
  expect_runs({
      {"graph6 a byte short",
       {},
       first + "DQ\n",
       EXAMPLE_COUNTS,
       at2 + "3: graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1\n",
       1},
      {"bad byte after a header",
       {},
       first + ">>graph6<<DQ \n",
       EXAMPLE_COUNTS,
       at2 + "13: ' ' is not a graph6 byte\n",
       1},
      {"graph6 padding bit set",
       {},
       first + "DQd\n",
       EXAMPLE_COUNTS,
       at2 + "3: graph6 pads its last byte with 0 bits, not 'd'\n",
       1},
      {"incremental sparse6",
       {},
       first + ";Fa\n",
       EXAMPLE_COUNTS,
       at2 + "1: incremental sparse6 (a line that starts with ';') is not read: give whole sparse6 lines\n",
       1},
      {"line ends inside n",
       {},
       first + "~B?\n",
       EXAMPLE_COUNTS,
       at2 + "4: the line ends inside the number of vertices\n",
       1},
      {"malformed line while a wide graph is counted",
       {},
       sparse6_line(100, WIDE_FOREST) + "\nDQ\n",
       forest_line(100, WIDE_FOREST),
       at2 + "3: graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1\n",
       1},
      {"n beyond 2^31 - 1",
       {},
       first + "~~A?????\n",
       EXAMPLE_COUNTS,
       at2 + "1: a graph of 2147483648 vertices is beyond 2147483647\n",
       1},
      {"sparse6 vertex past n - 1",
       {},
       first + ":DaF~\n",
       EXAMPLE_COUNTS,
       at2 + "4: sparse6 names vertex 7, outside 0..4\n",
       1},
      {"cycle", {}, first + "Bw\n", EXAMPLE_COUNTS, at2 + "2: edge 1-2 closes a cycle\n", 1},
      {"cycle among vertices alone",
       {},
       first + graph6_line(70, cycle_among_70) + "\n",
       EXAMPLE_COUNTS,
       at2 + std::to_string(4 + (17 * 16 / 2 + 16) / 6 + 1) + ": edge 16-17 closes a cycle\n",
       1},
      {"triangle among vertices alone",
       {},
       first + graph6_line(100, {{10, 37}, {37, 52}, {10, 52}}) + "\n",
       EXAMPLE_COUNTS,
       at2 + std::to_string(4 + (52 * 51 / 2 + 37) / 6 + 1) + ": edge 37-52 closes a cycle\n",
       1},
      {"parents of each other among vertices alone",
       {"-f", "parents"},
       "0 1\n" + parents_of_each_other + "\n",
       "1 0 1\n",
       at2 + "13: vertex 7's parent 5 has vertex 7 as its parent\n",
       1},
      {"loop", {}, first + ":BgF\n", EXAMPLE_COUNTS, at2 + "3: edge 1-1 joins vertex 1 to itself\n", 1},
      {"repeated edge", {}, first + ":Ab\n", EXAMPLE_COUNTS, at2 + "3: edge 0-1 repeats an earlier edge\n", 1},
      {"graph6 cycle among 100 vertices",
       {},
       first + g6_cycle + "\n",
       EXAMPLE_COUNTS,
       at2 + std::to_string(g6_cycle.size()) + ": edge 98-99 closes a cycle\n",
       1},
      {"sparse6 cycle among 100 vertices",
       {},
       first + s6_cycle + "\n",
       EXAMPLE_COUNTS,
       at2 + std::to_string(s6_cycle.size()) + ": edge 98-99 closes a cycle\n",
       1},
      {"own parent", {"-f", "parents"}, "0 1\n0 2\n", "1 0 1\n", at2 + "3: vertex 2 is its own parent\n", 1},
      {"parents of each other",
       {"-f", "parents"},
       "0 1\n2 1\n",
       "1 0 1\n",
       at2 + "3: vertex 2's parent 1 has vertex 2 as its parent\n",
       1},
      {"parents in a cycle",
       {"-f", "parents"},
       "0 1\n2 3 1\n",
       "1 0 1\n",
       at2 + "5: vertex 3's parent 1 closes a cycle\n",
       1},
      {"parents in a cycle of 100",
       {"-f", "parents"},
       "0 1\n" + parents_cycle + "\n",
       "1 0 1\n",
       at2 + last_column + ": vertex 100's parent 1 closes a cycle\n",
       1},
      {"parent past n",
       {"-f", "parents"},
       "0 1\n0 1 4\n",
       "1 0 1\n",
       at2 + "5: vertex 3's parent 4 is outside 0..3\n",
       1},
      {"word among parents", {"-f", "parents"}, "0 1\n0 x\n", "1 0 1\n", at2 + "3: 'x' is not a vertex number\n", 1},
  });
}

// A line ends at LF or CR LF: a lone CR is a byte of the line, which graph6 and sparse6 refuse and
// a parent array takes for a blank.
TEST(GraphInput, ALoneCarriageReturnEndsNoLine) {
  expect_runs({
      {"graph6",
       {},
       "DQc\r@\n",
       "",
       "nolone: <stdin>:1:4: graph6 of 5 vertices takes 2 bytes after the number of vertices, not 4\n",
       1},
      {"graph6 of the right length", {}, "F?\r??\n", "", "nolone: <stdin>:1:3: '\\x0d' is not a graph6 byte\n", 1},
      {"sparse6", {}, ":Fa@x\r:@\n", "", "nolone: <stdin>:1:6: '\\x0d' is not a sparse6 byte\n", 1},
      {"CR LF", {}, "DQc\r\n@\r\n", EXAMPLE_COUNTS + "1 0\n", "", 0},
      {"labelled", {"-H"}, "DQc\r\n\r\r\n@\r\n", "-:1:" + EXAMPLE_COUNTS + "-:3:1 0\n", "", 0},
      {"parents", {"-f", "parents"}, "0 1\r0 1 1\n0\r\n", "1 0 3 3 1 0\n1 0\n", "", 0},
  });
}

// With -k a bad line's answer is an empty line, each fault told in turn; -H labels it too.
TEST(GraphInput, KeepGoingLeavesEmptyLines) {
  const std::string input = "DQc\nBw\n@\nDQ\n" + sparse6_line(100, cycle_of(100)) + "\n?\n";
  const std::string err =
      "nolone: <stdin>:2:2: edge 1-2 closes a cycle\n"
      "nolone: <stdin>:4:3: graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1\n"
      "nolone: <stdin>:5:" +
      std::to_string(sparse6_line(100, cycle_of(100)).size()) + ": edge 98-99 closes a cycle\n";
  expect_runs({
      {"keep going", {"-k"}, input, EXAMPLE_COUNTS + "\n1 0\n\n\n1\n", err, 1},
      {"keep going, labelled",
       {"-k", "-H"},
       input,
       "-:1:" + EXAMPLE_COUNTS + "-:2:\n-:3:1 0\n-:4:\n-:5:\n-:6:1\n",
       err,
       1},
      {"parents",
       {"-k", "-f", "parents"},
       "0 1\n0 2\n0 1 1\n",
       "1 0 1\n\n1 0 2 1\n",
       "nolone: <stdin>:2:3: vertex 2 is its own parent\n",
       1},
  });
}

// Forests of up to 20 vertices with an edge among 65 to 160, in every format: the counts of their
// vertices with an edge, then 0 for each vertex alone, whether those with an edge are many for n
// (every other trial: 17 edges or more among at most 68 vertices) or few.
TEST(GraphInput, RandomForestsAmongVerticesAlone) {
  std::mt19937 rng(6520);
  std::string graph6;
  std::string sparse6;
  std::string parents;
  std::string expected;
  for (int trial = 0; trial < 60; ++trial) {
    const bool dense = trial % 2 == 0;
    const int n =
        dense ? std::uniform_int_distribution<int>(65, 68)(rng) : std::uniform_int_distribution<int>(65, 160)(rng);
    std::vector<int> vertices(static_cast<std::size_t>(n));
    std::iota(vertices.begin(), vertices.end(), 0);
    std::shuffle(vertices.begin(), vertices.end(), rng);
    vertices.resize(dense ? 20 : std::uniform_int_distribution<std::size_t>(2, 20)(rng));
    // A tree on them, less some edges: a forest of one tree or several.
    std::vector<GraphEdge> edges = random_tree(vertices, rng);
    const std::size_t dropped = std::uniform_int_distribution<std::size_t>(0, dense ? 2 : edges.size() / 2)(rng);
    edges.resize(edges.size() - dropped);
    graph6 += graph6_line(n, edges) + "\n";
    sparse6 += sparse6_line(n, edges) + "\n";
    parents += parents_line(n, edges) + "\n";
    expected += forest_line(n, edges);
  }
  expect_runs({
      {"graph6", {}, graph6, expected, "", 0},
      {"sparse6", {"--exact"}, sparse6, expected, "", 0},
      {"parents", {"-f", "parents"}, parents, expected, "", 0},
  });
}

/// Edges (2i, 2i + 1) for i < `edges`: a matching, whose counts are C(edges, j) at k = 2j.
std::vector<GraphEdge> matching(int edges) {
  std::vector<GraphEdge> pairs;
  for (int i = 0; i < edges; ++i) {
    pairs.emplace_back(2 * i, 2 * i + 1);
  }
  return pairs;
}

/// The answer line of the matching of `edges` edges among n vertices, modulo 1000000007.
std::string matching_line(int n, int edges) {
  constexpr std::uint64_t P = 1000000007;
  std::vector<std::uint64_t> row{1};
  for (int i = 0; i < edges; ++i) {
    row.push_back(0);
    for (std::size_t j = row.size() - 1; j > 0; --j) {
      row[j] = (row[j] + row[j - 1]) % P;
    }
  }
  std::string line = "1";
  for (int k = 1; k <= n; ++k) {
    line += ' ';
    line += k % 2 == 0 && k / 2 <= edges ? std::to_string(row[static_cast<std::size_t>(k / 2)]) : "0";
  }
  return line + "\n";
}

// A line of over 2^20 vertices alone is answered by the reading thread, its zeros written as they
// are made, once every answer before it is written: here after a line of 4096 edges, which starts
// the threads with -j4, and before lines the threads answer again.
TEST(GraphInput, ManyVerticesAloneAfterLinesOnTheThreads) {
  constexpr int ALONE = (1 << 20) + 1000;
  const std::string many_edges = sparse6_line(9000, matching(4096)) + "\n";
  const std::string wide = sparse6_line(100, WIDE_FOREST) + "\n";
  const std::string alone = sparse6_line(ALONE, WIDE_FOREST) + "\n";
  const std::string parents_alone = parents_line(ALONE, WIDE_FOREST) + "\n";
  const std::string answers =
      matching_line(9000, 4096) + forest_line(100, WIDE_FOREST) + forest_line(ALONE, WIDE_FOREST);
  expect_runs({
      {"sparse6",
       {},
       many_edges + wide + alone + many_edges + wide,
       answers + matching_line(9000, 4096) + forest_line(100, WIDE_FOREST),
       "",
       0},
      {"parents", {"-f", "parents"}, parents_alone, forest_line(ALONE, WIDE_FOREST), "", 0},
      {"labelled",
       {"-H"},
       wide + alone + wide,
       "-:1:" + forest_line(100, WIDE_FOREST) + "-:2:" + forest_line(ALONE, WIDE_FOREST) +
           "-:3:" + forest_line(100, WIDE_FOREST),
       "",
       0},
  });
}

#if !defined(__SANITIZE_ADDRESS__)
// The memory a line takes follows its edges, not its n: under a limit of 32 MiB of address space a
// line of 10^7 vertices and 5 edges, whose counts alone would take 40 MB in 32-bit words, is
// answered in full, on the reading thread or after lines the threads answer. (AddressSanitizer
// cannot run under a limit of address space.)
TEST(GraphInput, ManyVerticesAloneTakeNoMemory) {
  constexpr int ALONE = 10000000;
  const std::string alone = sparse6_line(ALONE, WIDE_FOREST) + "\n";
  const std::string many_edges = sparse6_line(9000, matching(4096)) + "\n";
  const std::string answer = forest_line(ALONE, WIDE_FOREST);
  const std::string limit = "ulimit -v 32768 && exec '" NOLONE_EXE "' ";
  const struct {
    std::string options;
    std::string input;
    std::string out;
  } runs[] = {
      {"-j1", alone, answer},
      {"-j1 --exact", alone, answer},
      {"-j2", many_edges + alone, matching_line(9000, 4096) + answer},
      {"-j2 --exact", alone, answer},
  };
  for (const auto& run_case : runs) {
    const ToolRun run = run_tool("/bin/sh", run_case.input, {"-c", limit + run_case.options});
    EXPECT_EQ(run.err, "") << run_case.options;
    EXPECT_EQ(run.status, 0) << run_case.options;
    EXPECT_TRUE(run.out == run_case.out) << run_case.options << ": " << run.out.size() << " bytes written";
  }
}

// A line that memory runs out for is named by its line, as every message on a graph is; with -k
// its answer line is left empty and the run goes on.
TEST(GraphInput, OutOfMemoryNamesTheLine) {
  std::vector<GraphEdge> path;
  for (int v = 0; v + 1 < 1000000; ++v) {
    path.emplace_back(v, v + 1);
  }
  const std::string input = "DQc\n" + sparse6_line(1000000, path) + "\n@\n";
  const std::string message = "nolone: <stdin>:2:1: out of memory for a graph of 1000000 vertices\n";
  for (const auto& [option, expected_out] :
       {std::pair{"", EXAMPLE_COUNTS}, std::pair{" -k", EXAMPLE_COUNTS + "\n1 0\n"}}) {
    const ToolRun run =
        run_tool("/bin/sh", input, {"-c", std::string("ulimit -v 65536 && exec '" NOLONE_EXE "' -j1") + option});
    EXPECT_EQ(run.err, message) << option;
    EXPECT_EQ(run.out, expected_out) << option;
    EXPECT_EQ(run.status, 1) << option;
  }
}
#endif

// A line that is empty or holds only white space holds no graph: it gets no answer line and no
// message, --strict or not, and the lines after it keep their numbers; an input may end with one.
// A line that starts with white space and holds a graph is malformed still. (An input whose first
// byte is white space is read as cases unless --format says otherwise.)
TEST(GraphInput, BlankLinesArePassedOver) {
  const std::string dqc = "DQc\n";
  expect_runs({
      {"empty lines", {}, dqc + "\n\n" + dqc, EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"white space", {}, dqc + " \t\r\n\v\f\n" + dqc, EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"CR LF", {}, dqc + "\r\n\r\n" + dqc, EXAMPLE_COUNTS + EXAMPLE_COUNTS, "", 0},
      {"empty line last", {}, dqc + "\n", EXAMPLE_COUNTS, "", 0},
      {"empty lines last, no end", {}, dqc + "\n\n ", EXAMPLE_COUNTS, "", 0},
      {"labelled", {"-H"}, dqc + "\n\n@\n\n" + dqc, "-:1:" + EXAMPLE_COUNTS + "-:4:1 0\n-:6:" + EXAMPLE_COUNTS, "", 0},
      {"parents", {"-f", "parents"}, "\n0 1\n  \n0 1 1\n\n", "1 0 1\n1 0 2 1\n", "", 0},
      {"strict", {"-f", "parents", "--strict", "-H"}, "\n0 1\n\n", "-:2:1 0 1\n", "", 0},
      {"labels after a bad line",
       {"-f", "graph6", "-k", "-H"},
       "\nBw\n\n@\n",
       "-:2:\n-:4:1 0\n",
       "nolone: <stdin>:2:2: edge 1-2 closes a cycle\n",
       1},
      {"message after a blank line",
       {},
       dqc + "\n" + "DQ\n",
       EXAMPLE_COUNTS,
       "nolone: <stdin>:3:3: graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1\n",
       1},
      {"graph after a blank", {}, dqc + " DQc\n", EXAMPLE_COUNTS, "nolone: <stdin>:2:1: ' ' is not a graph6 byte\n", 1},
  });
}

/// Row n of Pascal's triangle, exactly, as decimal numbers.
std::vector<std::string> binomials(int n) {
  const auto add = [](const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry > 0; ++i) {
      const int digit =
          carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
      sum.insert(sum.begin(), static_cast<char>('0' + digit % 10));
      carry = digit / 10;
    }
    return sum;
  };
  std::vector<std::string> row{"1"};
  for (int i = 1; i <= n; ++i) {
    std::vector<std::string> next{"1"};
    for (std::size_t j = 1; j < row.size(); ++j) {
      next.push_back(add(row[j - 1], row[j]));
    }
    next.push_back("1");
    row = next;
  }
  return row;
}

/// `number`, written in decimal, modulo `modulus`.
std::uint64_t remainder_of(const std::string& number, std::uint64_t modulus) {
  std::uint64_t rest = 0;
  for (const char digit : number) {
    rest = (rest * 10 + static_cast<std::uint64_t>(digit - '0')) % modulus;
  }
  return rest;
}

// A star of 69 leaves: a chosen set holds the centre and k − 1 leaves, C(69, k − 1) ways for
// k ≥ 2, up to C(69, 34) > 2^64; exactly with --exact, else modulo 1000000007 or -m's number.
TEST(GraphInput, ExactCountsAndModuli) {
  constexpr int LEAVES = 69;
  std::vector<GraphEdge> star;
  for (int leaf = 1; leaf <= LEAVES; ++leaf) {
    star.emplace_back(leaf, 0);
  }
  const std::vector<std::string> row = binomials(LEAVES);
  const auto line = [&row](std::uint64_t modulus) {
    std::string text = "1 0";
    for (std::size_t leaves = 1; leaves < row.size(); ++leaves) {
      text += ' ';
      text += modulus == 0 ? row[leaves] : std::to_string(remainder_of(row[leaves], modulus));
    }
    return text + "\n";
  };
  const std::string input = graph6_line(LEAVES + 1, star) + "\n" + sparse6_line(LEAVES + 1, star) + "\n";
  const std::string parents = parents_line(LEAVES + 1, star) + "\n";
  expect_runs({
      {"exact", {"--exact"}, input, line(0) + line(0), "", 0},
      {"modulo 1000000007", {}, input, line(1000000007) + line(1000000007), "", 0},
      {"modulo 2147483647", {"-m", "2147483647"}, input, line(2147483647) + line(2147483647), "", 0},
      {"modulo 1000", {"-m1000"}, input, line(1000) + line(1000), "", 0},
      {"parents, exact", {"-e", "-f", "parents"}, parents, line(0), "", 0},
  });
}

// A random tree of 2·10^5 vertices as one sparse6 line has the counts of the same tree as a case,
// on the vertices 1..N, under --whole.
TEST(GraphInput, LargeSparse6TreeAnswersAsTheSameCase) {
  constexpr int N = 200000;
  std::mt19937 rng(200000);
  const std::vector<Edge> tree = large_random_tree(N, rng);
  std::string cases = std::to_string(N) + " " + std::to_string(N) + "\n";
  std::vector<GraphEdge> from_0;
  for (const auto& [u, v] : tree) {
    cases += std::to_string(u) + " " + std::to_string(v) + "\n";
    from_0.emplace_back(u - 1, v - 1);
  }
  const std::string line = sparse6_line(N, from_0) + "\n";
  for (const auto& jobs : JOBS) {
    const ToolRun as_case = run_tool(NOLONE_EXE, cases, {jobs[0], "--whole"});
    const ToolRun as_graph = run_tool(NOLONE_EXE, line, {jobs[0]});
    ASSERT_EQ(as_case.status, 0) << as_case.err;
    EXPECT_EQ(std::count(as_case.out.begin(), as_case.out.end(), ' '), N) << jobs[0];
    EXPECT_EQ(as_graph.out, as_case.out) << jobs[0];
    EXPECT_EQ(as_graph.err, "") << jobs[0];
    EXPECT_EQ(as_graph.status, 0) << jobs[0];
  }
}

}  // namespace
}  // namespace nolone::testing
