// Trees of thousands of vertices and more, against the straightforward bottom-up count: random and
// branching shapes, one K and every K at once, a path deeper than any stack, and headers that
// claim far more vertices than the input holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"
#include "support/run_tool.hpp"
#include "support/straightforward_tree.hpp"

namespace nolone::testing {
namespace {

constexpr std::uint32_t P = 1000000007;

/// A tree on the given labels shaped by `shape`; every edge in random order and direction.
std::vector<Edge> shaped_tree(const std::string& shape, const std::vector<int>& labels, std::mt19937& rng) {
  const auto size = labels.size();
  std::vector<Edge> edges;
  if (shape == "random") {
    edges = large_random_tree(static_cast<int>(size), rng);
    for (auto& [u, v] : edges) {
      u = labels[static_cast<std::size_t>(u - 1)];
      v = labels[static_cast<std::size_t>(v - 1)];
    }
    return edges;
  }
  if (shape == "caterpillar") {
    // A spine of a third of the vertices, every other vertex a leg on a random spine vertex.
    const std::size_t spine = std::max<std::size_t>(1, size / 3);
    for (std::size_t i = 1; i < size; ++i) {
      const std::size_t on = i < spine ? i - 1 : std::uniform_int_distribution<std::size_t>(0, spine - 1)(rng);
      edges.emplace_back(labels[on], labels[i]);
    }
  } else if (shape == "broom") {
    // A handle of half the vertices, then bristles all on its end.
    const std::size_t handle = std::max<std::size_t>(1, size / 2);
    for (std::size_t i = 1; i < size; ++i) {
      edges.emplace_back(labels[std::min(i - 1, handle - 1)], labels[i]);
    }
  }
  for (auto& edge : edges) {
    if (rng() % 2 == 0) {
      std::swap(edge.first, edge.second);
    }
  }
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

/// The counts of one K, or of every K with --all, as the tool writes them.
std::string tool_answer(const TreeCase& c, bool all) {
  Options options;
  options.all = all;
  const Outcome outcome = run_in_memory(to_input(c), options);
  EXPECT_EQ(outcome.result.exit_status, 0) << outcome.result.message;
  return outcome.output;
}

// Vertex 1 sits anywhere in its tree; slot 0 is alone, or in vertex 1's tree, or in a second
// tree with some other slots, so that vertex 1's tree is a proper part.
TEST(LargeTrees, AgreeWithTheStraightforwardCount) {
  std::mt19937 rng(2026);
  for (const std::string shape : {"random", "caterpillar", "broom"}) {
    for (const std::string placement : {"slot 0 alone", "slot 0 in the tree", "a second tree"}) {
      const int n = std::uniform_int_distribution<int>(2000, 4000)(rng);
      std::vector<int> slots(static_cast<std::size_t>(n) + 1);
      std::iota(slots.begin(), slots.end(), 0);
      std::shuffle(slots.begin() + 1, slots.end(), rng);  // slot 0 first, the rest shuffled
      std::size_t tree_size = static_cast<std::size_t>(n);
      std::vector<int> first(slots.begin() + 1, slots.end());
      std::vector<int> second = {0};
      if (placement == "slot 0 in the tree") {
        first.back() = 0;
        second = {slots.back()};
      } else if (placement == "a second tree") {
        tree_size = static_cast<std::size_t>(n) * 3 / 4;
        second.assign(first.begin() + static_cast<long>(tree_size), first.end());
        second.push_back(0);
        first.resize(tree_size);
      }
      if (std::find(first.begin(), first.end(), 1) == first.end()) {
        std::swap(*std::find(second.begin(), second.end(), 1), first.front());
      }
      TreeCase c{n, n, shaped_tree(shape, first, rng)};
      const std::vector<Edge> apart = large_random_tree(static_cast<int>(second.size()), rng);
      for (const auto& [u, v] : apart) {
        c.edges.emplace_back(second[static_cast<std::size_t>(u - 1)], second[static_cast<std::size_t>(v - 1)]);
      }
      std::shuffle(c.edges.begin(), c.edges.end(), rng);
      const std::string name = shape + ", " + placement + ", n = " + std::to_string(n);

      const Residues whole = straightforward_tree(n, c.edges, n, P);
      EXPECT_EQ(tool_answer(c, true), as_line(whole)) << name;
      // One K in the thick of the counts, and K = N, which is answered without counting when
      // slot 0 stands alone.
      for (const int k : {std::uniform_int_distribution<int>(2, static_cast<int>(tree_size))(rng), n}) {
        c.k = k;
        EXPECT_EQ(tool_answer(c, false), std::to_string(whole[static_cast<std::size_t>(k)]) + "\n")
            << name << ", K = " << k;
      }
      // Truncated rows: --all with K below N.
      c.k = std::uniform_int_distribution<int>(20, 200)(rng);
      const Residues truncated(whole.begin(), whole.begin() + c.k + 1);
      EXPECT_EQ(tool_answer(c, true), as_line(truncated)) << name << ", K = " << c.k;
    }
  }
}

/// Writes `text` to a fresh file in the temporary directory and returns its path.
std::string temporary_file(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

/// The path 1–2–…–n with K = 6, as input text.
std::string path_case(int n) {
  std::ostringstream input;
  input << n << " 6\n";
  for (int v = 1; v < n; ++v) {
    input << v << ' ' << v + 1 << '\n';
  }
  return input.str();
}

// No recursion follows the tree's depth: a path of a million vertices is counted under the
// default stack of 8 MiB.
TEST(LargeTrees, DeepPathUnderTheDefaultStack) {
  constexpr int n = 1000000;
  std::vector<Edge> edges;
  for (int v = 1; v < n; ++v) {
    edges.emplace_back(v, v + 1);
  }
  const std::string path = temporary_file("deep-path", path_case(n));
  const ToolRun run = run_tool("/bin/sh", "", {"-c", "ulimit -s 8192 && exec '" NOLONE_EXE "' < " + path});
  std::filesystem::remove(path);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(straightforward_tree(n, edges, 6, P)[6]) + "\n");
}

#if !defined(__SANITIZE_ADDRESS__)
// A case that needs more memory than there is ends the run with one line naming the case, not a
// crash; with -k the run goes on with the next case, the memory given back. (AddressSanitizer
// cannot run under a limit of address space at all.)
TEST(LargeTrees, OutOfMemoryIsAnError) {
  const std::string path = temporary_file("memory-path", path_case(1000000) + "3 2\n1 2\n2 3\n");
  for (const auto& [option, expected_out] : {std::pair{"", ""}, std::pair{" -k", "\n2\n"}}) {
    const ToolRun run =
        run_tool("/bin/sh", "", {"-c", std::string("ulimit -v 8192 && exec '" NOLONE_EXE "'") + option + " < " + path});
    EXPECT_EQ(run.status, 1) << option;
    EXPECT_EQ(run.err, "nolone: <stdin>: case 1: out of memory for N = 1000000, K = 6\n") << option;
    EXPECT_EQ(run.out, expected_out) << option;
  }
  std::filesystem::remove(path);
}

// Under a limit of address space the tool's heap reserves nothing ahead, so a count fits as it
// would without: the whole polynomial of a path of 10^6 vertices in 800 000 KiB, the same
// answers as without the limit.
TEST(LargeTrees, AddressSpaceLimitLeavesRoomForTheCount) {
  const std::string path = temporary_file("limited-path", path_case(1000000));
  const ToolRun free_run = run_tool("/bin/sh", "", {"-c", "exec '" NOLONE_EXE "' --whole < " + path});
  const ToolRun limited_run =
      run_tool("/bin/sh", "", {"-c", "ulimit -v 800000 && exec '" NOLONE_EXE "' --whole < " + path});
  std::filesystem::remove(path);
  EXPECT_EQ(free_run.status, 0) << free_run.err;
  EXPECT_EQ(limited_run.status, 0) << limited_run.err;
  EXPECT_EQ(limited_run.out, free_run.out);
}
#endif

// Storage grows with the edges read, not with the N a header claims: under a limit of 256 MiB
// of address space the short input fails at once, as any short input does. (AddressSanitizer
// reserves more address space than that for itself, so its builds run without the limit.)
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* ADDRESS_SPACE_LIMIT = "";
#else
constexpr const char* ADDRESS_SPACE_LIMIT = "ulimit -v 262144 && ";
#endif

TEST(LargeTrees, HugeHeaderWithAShortInput) {
  const ToolRun run = run_tool("/bin/sh", "2000000000 5\n1 2\n2 3\n",
                               {"-c", std::string(ADDRESS_SPACE_LIMIT) + "exec '" NOLONE_EXE "'"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nolone: <stdin>:4:1: case 1: input ends after 2 of 1999999999 edges\n");
  EXPECT_EQ(run.out, "");
}

/// `count` distinct random vertex numbers in 0..2147483646, in the order drawn.
std::vector<int> scattered_vertices(std::size_t count, std::mt19937& rng) {
  std::uniform_int_distribution<int> number(0, 2147483646);
  std::vector<int> vertices;
  std::unordered_set<int> drawn;
  while (vertices.size() < count) {
    if (const int v = number(rng); drawn.insert(v).second) {
      vertices.push_back(v);
    }
  }
  return vertices;
}

// Storage follows the input read whatever vertex numbers it names: a header of the largest N
// over edges on vertex numbers scattered across 0..N, under the limit of address space above,
// still ends in the message about the short input, or about the first edge that closes a cycle.
TEST(LargeTrees, HugeHeaderOverScatteredVertexNumbers) {
  std::mt19937 rng(31);
  for (const std::size_t edge_count : {std::size_t{1000}, std::size_t{100000}}) {
    for (const bool with_cycle : {false, true}) {
      // A tree on the scattered numbers, each after the one it hangs from, the first three a path.
      const std::vector<int> vertex = scattered_vertices(edge_count + 1, rng);
      std::string input = "2147483646 3\n";
      for (std::size_t i = 1; i <= edge_count; ++i) {
        const std::size_t parent = i < 3 ? i - 1 : std::uniform_int_distribution<std::size_t>(0, i - 1)(rng);
        input += std::to_string(vertex[i]) + " " + std::to_string(vertex[parent]) + "\n";
      }
      std::string expected = "nolone: <stdin>:" + std::to_string(edge_count + 2) + ":1: case 1: ";
      if (with_cycle) {
        input += std::to_string(vertex[0]) + " " + std::to_string(vertex[2]) + "\n";
        expected += "edge " + std::to_string(edge_count + 1) + ": " + std::to_string(vertex[0]) + "-" +
                    std::to_string(vertex[2]) + " closes a cycle\n";
      } else {
        expected += "input ends after " + std::to_string(edge_count) + " of 2147483645 edges\n";
      }
      const std::string name = std::to_string(edge_count) + " edges" + (with_cycle ? " and a cycle" : "");
      const ToolRun run =
          run_tool("/bin/sh", input, {"-c", std::string(ADDRESS_SPACE_LIMIT) + "exec '" NOLONE_EXE "'"});
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.err, expected) << name;
      EXPECT_EQ(run.out, "") << name;
    }
  }
}

}  // namespace
}  // namespace nolone::testing
