// Graph lines through the public interface: graph6, sparse6 and parent arrays decoded as nauty's
// format description defines them, each fault named with its byte, and their forests counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/all_subsets_count.hpp"
#include "support/graph_writers.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

/// An edge with its smaller end first, and the byte of the line that completes it.
using PlacedEdge = std::tuple<int, int, std::size_t>;

using Decoder = void (*)(std::string_view, GraphLine&);

/// The decoded edges, each with its smaller end first, in order.
std::vector<GraphEdge> sorted_edges(const std::vector<std::pair<int, int>>& edges) {
  std::vector<GraphEdge> sorted;
  for (const auto& [u, v] : edges) {
    sorted.emplace_back(std::min(u, v), std::max(u, v));
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

/// The decoded edges with their bytes, each with its smaller end first, in order.
std::vector<PlacedEdge> placed_edges(const GraphLine& graph) {
  std::vector<PlacedEdge> placed;
  EXPECT_EQ(graph.edges.size(), graph.edge_offsets.size());
  for (std::size_t i = 0; i < graph.edges.size() && i < graph.edge_offsets.size(); ++i) {
    const auto [u, v] = graph.edges[i];
    placed.emplace_back(std::min(u, v), std::max(u, v), graph.edge_offsets[i]);
  }
  std::sort(placed.begin(), placed.end());
  return placed;
}

/// A random forest on 0..n−1, edges in random order and direction: up to a third of the vertices
/// alone, the others split at random into up to three random trees.
std::vector<GraphEdge> random_forest_on(int n, std::mt19937& rng) {
  std::vector<int> labels(static_cast<std::size_t>(n));
  std::iota(labels.begin(), labels.end(), 0);
  std::shuffle(labels.begin(), labels.end(), rng);
  const int alone = std::uniform_int_distribution<int>(0, n / 3)(rng);
  std::vector<int> cuts{alone, n};
  for (int extra = 0; extra < 2 && n - alone > 1; ++extra) {
    cuts.push_back(std::uniform_int_distribution<int>(alone + 1, n - 1)(rng));
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<GraphEdge> edges;
  for (std::size_t part = 0; part + 1 < cuts.size(); ++part) {
    const int first = cuts[part];
    for (const auto& [u, v] : large_random_tree(cuts[part + 1] - first, rng)) {
      // large_random_tree numbers the tree's vertices from 1.
      edges.emplace_back(labels[static_cast<std::size_t>(first + u - 1)],
                         labels[static_cast<std::size_t>(first + v - 1)]);
    }
  }
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

// The writers the round trips rest on give the format description's own examples.
TEST(GraphLines, WritersGiveTheExamplesOfTheFormat) {
  EXPECT_EQ(graph6_line(5, {{0, 2}, {0, 4}, {1, 3}, {3, 4}}), "DQc");
  EXPECT_EQ(sparse6_line(7, {{0, 1}, {0, 2}, {1, 2}, {5, 6}}), ":Fa@x^");
  EXPECT_EQ(size_bytes(30), "]");
  EXPECT_EQ(size_bytes(12345), "~B?x");
  EXPECT_EQ(size_bytes(460175067), "~~?ZZZZZ");
  // The last n of four bytes, 111110 111111 111111, and the first of eight.
  EXPECT_EQ(size_bytes(258047), "~}~~");
  EXPECT_EQ(size_bytes(258048), "~~???~??");
  EXPECT_EQ(parents_line(5, {{4, 0}, {1, 2}, {1, 0}, {3, 1}}), "0 1 2 2 1");
}

// Lines as the formats define them, with the byte that completes each edge: the examples of the
// format description, the sizes of one, four and eight bytes, the headers, ends of line, and
// loops and repeated edges, which sparse6 may hold. One GraphLine takes every line in turn.
TEST(GraphLines, DecodesTheFormatsAsDefined) {
  struct Case {
    const char* name;
    Decoder decode;
    std::string line;
    std::int64_t n;
    std::vector<PlacedEdge> edges;
  };
  const std::vector<PlacedEdge> dqc = {{0, 2, 1}, {0, 4, 2}, {1, 3, 1}, {3, 4, 2}};
  const std::vector<PlacedEdge> fa = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}, {5, 6, 5}};
  const Case cases[] = {
      {"graph6 example", decode_graph6, "DQc", 5, dqc},
      {"graph6 example ended by LF", decode_graph6, "DQc\n", 5, dqc},
      {"graph6 example ended by CR LF", decode_graph6, "DQc\r\n", 5, dqc},
      {"graph6 with its header", decode_graph6, ">>graph6<<DQc", 5, {{0, 2, 11}, {0, 4, 12}, {1, 3, 11}, {3, 4, 12}}},
      {"sparse6 example", decode_graph6, ":Fa@x^", 7, fa},
      {"sparse6 example ended by CR LF", decode_graph6, ":Fa@x^\r\n", 7, fa},
      {"sparse6 with its header",
       decode_graph6,
       ">>sparse6<<:Fa@x^",
       7,
       {{0, 1, 13}, {0, 2, 14}, {1, 2, 14}, {5, 6, 16}}},
      {"complete graph of four, column by column",
       decode_graph6,
       "C~",
       4,
       {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 3, 1}}},
      {"graph6 of no vertices", decode_graph6, "?", 0, {}},
      {"sparse6 of no vertices", decode_graph6, ":?", 0, {}},
      {"graph6 of one vertex", decode_graph6, "@", 1, {}},
      {"sparse6 of one vertex", decode_graph6, ":@", 1, {}},
      {"graph6 header and no vertices", decode_graph6, ">>graph6<<?\r\n", 0, {}},
      {"N(30)", decode_graph6, ":]", 30, {}},
      {"N(12345), four bytes", decode_graph6, ":~B?x", 12345, {}},
      {"N(460175067), eight bytes", decode_graph6, ":~~?ZZZZZ", 460175067, {}},
      {"the largest n", decode_graph6, ":~~@~~~~~", 2147483647, {}},
      // 101 000 000 111: (1,1) a loop on 1, (0,0) 0-1 twice, then padding.
      {"sparse6 loop and repeated edge", decode_graph6, ":BgF", 3, {{0, 1, 2}, {0, 1, 3}, {1, 1, 2}}},
      {"parent array", decode_parents, "0 1 2 2 1", 5, {{0, 1, 2}, {0, 4, 8}, {1, 2, 4}, {1, 3, 6}}},
      {"parent array with tabs, runs of blanks and CR LF", decode_parents, "  0\t1  2\r\n", 3, {{0, 1, 4}, {1, 2, 7}}},
      {"parent array of a forest", decode_parents, "0 0 2", 3, {{1, 2, 4}}},
      {"parent array of one vertex", decode_parents, "0", 1, {}},
      {"parents of one, two and three digits, some with leading zeros",
       decode_parents,
       "0 01 12 2 003 1 6 7 7 7 10 11",
       12,
       {{0, 1, 2}, {0, 5, 14}, {1, 3, 8}, {2, 4, 10}, {2, 11, 5}, {5, 6, 16}, {6, 7, 18}, {6, 8, 20}, {6, 9, 22},
        {9, 10, 24}, {10, 11, 27}}},
  };
  GraphLine graph;
  for (const Case& c : cases) {
    try {
      c.decode(c.line, graph);
    } catch (const FormatError& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
      continue;
    }
    EXPECT_EQ(graph.n, c.n) << c.name;
    EXPECT_EQ(placed_edges(graph), c.edges) << c.name;
  }
}

// A malformed line is refused with the byte it goes wrong at: one past the end for a line that is
// short.
TEST(GraphLines, NamesEachFaultWithItsByte) {
  struct Case {
    const char* name;
    Decoder decode;
    std::string line;
    std::string message;
    std::size_t offset;
  };
  const std::string incremental =
      "incremental sparse6 (a line that starts with ';') is not read: give whole sparse6 lines";
  const std::string no_n = "the line ends before the number of vertices";
  const std::string inside_n = "the line ends inside the number of vertices";
  const Case cases[] = {
      {"blank in graph6", decode_graph6, "DQ ", "' ' is not a graph6 byte", 2},
      {"DEL in graph6", decode_graph6, "DQ\x7f", "'\\x7f' is not a graph6 byte", 2},
      {"byte past ASCII as n", decode_graph6, "\xc3\xa9", "'\\xc3' is not a graph6 byte", 0},
      {"a digit as n", decode_graph6, "3 2", "'3' is not a graph6 byte", 0},
      {"blank inside a four-byte n", decode_graph6, "~B x", "' ' is not a graph6 byte", 2},
      {"blank in sparse6", decode_graph6, ":Fa@x ", "' ' is not a sparse6 byte", 5},
      {"blank as sparse6's n", decode_graph6, ": ", "' ' is not a sparse6 byte", 1},
      // n = 33: a vertex takes 6 bits, so the byte holds no whole (b, x) pair.
      {"blank after sparse6's n", decode_graph6, ":` ", "' ' is not a sparse6 byte", 2},
      {"graph6 a byte short", decode_graph6, "DQ",
       "graph6 of 5 vertices takes 2 bytes after the number of vertices, not 1", 2},
      {"graph6 a byte long", decode_graph6, "DQc?",
       "graph6 of 5 vertices takes 2 bytes after the number of vertices, not 3", 3},
      {"graph6 of two vertices without its byte", decode_graph6, "A",
       "graph6 of 2 vertices takes 1 byte after the number of vertices, not 0", 1},
      {"graph6 of no vertices with a byte", decode_graph6, "??",
       "graph6 of 0 vertices takes 0 bytes after the number of vertices, not 1", 1},
      {"graph6 of N(12345) alone", decode_graph6, "~B?x",
       "graph6 of 12345 vertices takes 12698890 bytes after the number of vertices, not 0", 4},
      {"graph6 padding bit set", decode_graph6, "DQd", "graph6 pads its last byte with 0 bits, not 'd'", 2},
      {"graph6 first padding bit set", decode_graph6, "Ao", "graph6 pads its last byte with 0 bits, not 'o'", 1},
      {"incremental sparse6", decode_graph6, ";Fa", incremental, 0},
      {"incremental sparse6 after a header", decode_graph6, ">>sparse6<<;Fa", incremental, 11},
      {"empty line", decode_graph6, "", no_n, 0},
      {"end of line alone", decode_graph6, "\r\n", no_n, 0},
      {"header alone", decode_graph6, ">>graph6<<", no_n, 10},
      {"sparse6 colon alone", decode_graph6, ":", no_n, 1},
      {"line ends inside 18 bits of n", decode_graph6, "~B?", inside_n, 3},
      {"line ends inside 36 bits of n", decode_graph6, ":~~A", inside_n, 4},
      {"n = 2^31", decode_graph6, "~~A?????", "a graph of 2147483648 vertices is beyond 2147483647", 0},
      {"n = 2^36 - 1", decode_graph6, ":~~~~~~~~", "a graph of 68719476735 vertices is beyond 2147483647", 1},
      // n = 5, k = 3: 0110 sets v to 6.
      {"sparse6 x past n - 1", decode_graph6, ":DW?", "sparse6 names vertex 6, outside 0..4", 2},
      // n = 2, k = 1: 10 gives 0-1, the next 10 moves v to 2, with more than padding after it.
      {"sparse6 v past n - 1", decode_graph6, ":Aii", "sparse6 names vertex 2, outside 0..1", 2},
      // n = 5: 1000 1000 then 0111, completed in the second byte.
      {"sparse6 vertex past n - 1 after edges", decode_graph6, ":DaF~", "sparse6 names vertex 7, outside 0..4", 3},
      {"word in a parent array", decode_parents, "0 1 x", "'x' is not a vertex number", 4},
      {"two digits and a letter", decode_parents, "0 1 12x 1", "'12x' is not a vertex number", 4},
      {"negative parent", decode_parents, "0 -1", "'-1' is not a vertex number", 2},
      {"control byte in a parent", decode_parents, "0 1\x01", "'1\\x01' is not a vertex number", 2},
      {"long word, cut", decode_parents, "0 abcdefghijklmnopqrstuvwxyz0123",
       "'abcdefghijklmnopqrstuvwx...' is not a vertex number", 2},
      {"parent past n", decode_parents, "0 1 4", "vertex 3's parent 4 is outside 0..3", 4},
      // Parent n is the last in range: the fault is the parent after it.
      {"parent past n after a parent n", decode_parents, "0 3 4", "vertex 3's parent 4 is outside 0..3", 4},
      {"parent beyond 64 bits", decode_parents, "0 123456789012345678901234567890",
       "vertex 2's parent 123456789012345678901234... is outside 0..2", 2},
      {"empty parent array", decode_parents, "", "an empty line holds no parent array", 0},
      {"blank parent array", decode_parents, " \t\r\n", "an empty line holds no parent array", 0},
  };
  GraphLine graph;
  for (const Case& c : cases) {
    try {
      c.decode(c.line, graph);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
      EXPECT_EQ(error.offset(), c.offset) << c.name;
    }
  }
}

// Random forests with vertices alone, written by the test's writers and decoded: the same n and
// edges, in every format, around each size where n or a sparse6 vertex takes more bits.
TEST(GraphLines, RandomForestsComeBackAsWritten) {
  std::mt19937 rng(2024);
  GraphLine graph;
  const auto expect_decoded = [&graph](Decoder decode, const std::string& line, int n,
                                       const std::vector<GraphEdge>& edges) {
    try {
      decode(line, graph);
    } catch (const FormatError& error) {
      ADD_FAILURE() << line << ": " << error.what();
      return;
    }
    EXPECT_EQ(graph.n, n) << line;
    EXPECT_EQ(sorted_edges(graph.edges), sorted_edges(edges)) << line;
  };
  for (const int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 62, 63, 64}) {
    for (int round = 0; round < 12; ++round) {
      const std::vector<GraphEdge> edges = random_forest_on(n, rng);
      expect_decoded(decode_graph6, graph6_line(n, edges), n, edges);
      expect_decoded(decode_graph6, sparse6_line(n, edges), n, edges);
      expect_decoded(decode_graph6, ">>graph6<<" + graph6_line(n, edges) + "\n", n, edges);
      expect_decoded(decode_graph6, ">>sparse6<<" + sparse6_line(n, edges) + "\r\n", n, edges);
      if (n > 0) {
        expect_decoded(decode_parents, parents_line(n, edges), n, edges);
      }
    }
  }
  // sparse6 alone past graph6's reach: the last n of four bytes and the first of eight, and the
  // sizes where a vertex takes 19 bits rather than 18.
  for (const int n : {258047, 258048, 262144, 262145}) {
    const std::vector<GraphEdge> edges = random_forest_on(n, rng);
    expect_decoded(decode_graph6, sparse6_line(n, edges), n, edges);
  }
}

// Where n = 2^k for k ≤ 4, padding of 1 bits after the last edge on n − 2 would read as a loop
// on n − 1; sparse6 pads with a 0 bit first there. Each case is checked to be one where 1 bits
// alone do read as that loop.
TEST(GraphLines, Sparse6PaddingOfTheSpecialSizes) {
  struct Case {
    int n;
    std::vector<GraphEdge> edges;
  };
  const Case cases[] = {
      {2, {{0, 0}}},                            // 00, then 0111
      {4, {{0, 2}, {1, 2}}},                    // 3 pairs of 3 bits, then 011
      {8, {{0, 6}}},                            // 2 pairs of 4 bits, then 0111
      {16, {{0, 1}, {1, 2}, {2, 3}, {3, 14}}},  // 5 pairs of 5 bits, then 01111
  };
  GraphLine graph;
  for (const Case& c : cases) {
    const std::string line = sparse6_line(c.n, c.edges);
    decode_graph6(line, graph);
    EXPECT_EQ(graph.n, c.n) << line;
    EXPECT_EQ(sorted_edges(graph.edges), sorted_edges(c.edges)) << line;
    const std::string ones = sparse6_line(c.n, c.edges, Sparse6Padding::ones_only);
    decode_graph6(ones, graph);
    std::vector<GraphEdge> with_loop = c.edges;
    with_loop.emplace_back(c.n - 1, c.n - 1);
    EXPECT_EQ(sorted_edges(graph.edges), sorted_edges(with_loop)) << ones;
  }
  // Random forests of those sizes, many of which end so.
  std::mt19937 rng(16);
  for (const int n : {2, 4, 8, 16}) {
    for (int round = 0; round < 200; ++round) {
      const std::vector<GraphEdge> edges = random_forest_on(n, rng);
      decode_graph6(sparse6_line(n, edges), graph);
      EXPECT_EQ(sorted_edges(graph.edges), sorted_edges(edges)) << sparse6_line(n, edges);
    }
  }
}

// read_graph6's forest has the counts of trying every subset of the graph's vertices; a graph
// that is not a forest is refused as it is counted, at its first edge at fault.
TEST(GraphLines, ReadForestsCountAsEverySubsetDoes) {
  std::mt19937 rng(7);
  for (int n = 0; n <= 14; ++n) {
    for (int round = 0; round < 10; ++round) {
      const std::vector<GraphEdge> edges = random_forest_on(n, rng);
      const std::string line = round % 2 == 0 ? graph6_line(n, edges) : sparse6_line(n, edges);
      std::vector<std::string> expected;
      for (const std::uint64_t count : all_subsets_counts(n, edges)) {
        expected.push_back(std::to_string(count));
      }
      const Forest forest = read_graph6(line);
      EXPECT_EQ(forest.size(), n) << line;
      EXPECT_EQ(count_polynomial_exact(forest, n), expected) << line;
    }
  }
  struct Refused {
    const char* line;
    ForestFault fault;
    std::size_t edge;
  };
  const Refused refused[] = {
      {"Bw", ForestFault::cycle, 2},           // 0-1, 0-2, 1-2
      {":BgF", ForestFault::loop, 0},          // 1-1, 0-1, 0-1
      {":Ab", ForestFault::repeated_edge, 1},  // 0-1, 0-1
  };
  for (const Refused& r : refused) {
    try {
      count_polynomial(read_graph6(r.line), 3);
      ADD_FAILURE() << r.line << ": accepted";
    } catch (const ForestError& error) {
      EXPECT_EQ(error.fault(), r.fault) << r.line << ": " << error.what();
      EXPECT_EQ(error.edge(), r.edge) << r.line << ": " << error.what();
    }
  }
  EXPECT_THROW(read_graph6("DQ"), FormatError);
}

}  // namespace
}  // namespace nolone::testing
