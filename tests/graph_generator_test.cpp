// Every tree of up to 12 vertices as nauty-gentreeg writes it, in sparse6 and as parent arrays,
// counted by the executable and checked against trying every subset of the tree's vertices.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/all_subsets_count.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

/// What nauty-gentreeg writes with `options`.
std::string generated(const std::string& options) {
  const ToolRun run = run_tool("/bin/sh", "", {"-c", "nauty-gentreeg " + options});
  EXPECT_EQ(run.status, 0) << options << ": " << run.err;
  return run.out;
}

TEST(GeneratedTrees, EveryTreeOfUpTo12VerticesCountsAsEverySubsetDoes) {
  if (std::system("command -v nauty-gentreeg >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "nauty-gentreeg is not installed (Debian's package nauty)";
  }
  // The trees of n = 1..12 vertices, up to isomorphism: each is written once.
  const int TREES[] = {1, 1, 1, 2, 3, 6, 11, 23, 47, 106, 235, 551};
  std::string sparse6;
  std::string parents;
  std::string expected;
  GraphLine tree;
  for (int n = 1; n <= 12; ++n) {
    const std::string lines = generated("-q " + std::to_string(n));
    std::istringstream in(lines);
    int trees = 0;
    for (std::string line; std::getline(in, line); ++trees) {
      decode_graph6(line, tree);
      ASSERT_EQ(tree.n, n) << line;
      ASSERT_EQ(tree.edges.size(), static_cast<std::size_t>(n - 1)) << line;
      expected += counts_line(all_subsets_counts(n, tree.edges)) + "\n";
    }
    EXPECT_EQ(trees, TREES[n - 1]) << n;
    sparse6 += lines;
    parents += generated("-q -p " + std::to_string(n));
  }
  for (const char* jobs : {"-j1", "-j4"}) {
    const ToolRun from_sparse6 = run_tool(NOLONE_EXE, sparse6, {jobs, "--exact"});
    EXPECT_EQ(from_sparse6.out, expected) << jobs;
    EXPECT_EQ(from_sparse6.err, "") << jobs;
    EXPECT_EQ(from_sparse6.status, 0) << jobs;
    const ToolRun from_parents = run_tool(NOLONE_EXE, parents, {jobs, "--exact", "--format=parents"});
    EXPECT_EQ(from_parents.out, expected) << jobs;
    EXPECT_EQ(from_parents.err, "") << jobs;
    EXPECT_EQ(from_parents.status, 0) << jobs;
  }
}

}  // namespace
}  // namespace nolone::testing
