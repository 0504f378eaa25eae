// The forest check on random edge lists: a plain search names the first edge whose ends earlier
// edges already join, and the case loop must report exactly that edge, or accept the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"

namespace nolone::testing {
namespace {

constexpr int LARGEST = 204;

/// Whether `edges` join `from` to `to`: a depth-first search over the edge list, slow and plain.
bool joined(const std::vector<Edge>& edges, int from, int to) {
  std::vector<int> stack = {from};
  std::vector<bool> seen(LARGEST + 1, false);
  seen[static_cast<std::size_t>(from)] = true;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    if (at == to) {
      return true;
    }
    for (const auto& [u, v] : edges) {
      for (const int next : {u == at ? v : -1, v == at ? u : -1}) {
        if (next >= 0 && !seen[static_cast<std::size_t>(next)]) {
          seen[static_cast<std::size_t>(next)] = true;
          stack.push_back(next);
        }
      }
    }
  }
  return false;
}

/// What the first edge whose ends are already joined is told as, or "" when the edges form a forest.
std::string first_bad_edge(const std::vector<Edge>& edges) {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [u, v] = edges[i];
    const std::string where = "edge " + std::to_string(i + 1) + ": ";
    if (u == v) {
      return where + "joins vertex " + std::to_string(u) + " to itself";
    }
    const std::vector<Edge> before(edges.begin(), edges.begin() + static_cast<long>(i));
    if (joined(before, u, v)) {
      const bool repeated =
          std::any_of(before.begin(), before.end(), [&](const Edge& e) { return e == Edge(u, v) || e == Edge(v, u); });
      return where + std::to_string(u) + "-" + std::to_string(v) +
             (repeated ? " repeats an earlier edge" : " closes a cycle");
    }
  }
  return "";
}

/// The edges of the path 0–1–…–n in random order and direction: the deepest sets to join.
std::vector<Edge> shuffled_path(int n, std::mt19937& rng) {
  std::vector<Edge> edges;
  for (int v = 1; v < n; ++v) {
    edges.emplace_back(rng() % 2 == 0 ? Edge(v - 1, v) : Edge(v, v - 1));
  }
  std::shuffle(edges.begin(), edges.end(), rng);
  return edges;
}

// Replacing one to three edges by random pairs of slots gives loops, repeats, cycles closed at
// any depth, and edge lists that are still forests, in proportions that cover each.
TEST(EdgeChecks, NameTheFirstEdgeWhoseEndsAreAlreadyJoined) {
  std::mt19937 rng(17);
  int accepted = 0;
  int rejected = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = std::uniform_int_distribution<int>(2, round % 10 == 0 ? LARGEST : 12)(rng);
    std::vector<Edge> edges = round % 3 == 0 ? shuffled_path(n, rng) : random_forest(n, rng);
    std::uniform_int_distribution<int> slot(0, n);
    std::uniform_int_distribution<std::size_t> position(0, edges.size() - 1);
    for (int replaced = static_cast<int>(rng() % 4); replaced > 0 && !edges.empty(); --replaced) {
      edges[position(rng)] = {slot(rng), slot(rng)};
    }
    const std::string expected = first_bad_edge(edges);
    const Outcome outcome = run_in_memory(to_input({n, 2, edges}));
    if (expected.empty()) {
      ++accepted;
      EXPECT_EQ(outcome.result.exit_status, 0) << outcome.result.message;
    } else {
      ++rejected;
      const std::string& message = outcome.result.message;
      EXPECT_EQ(message.substr(std::min(message.find("case 1: "), message.size())), "case 1: " + expected);
      EXPECT_EQ(outcome.result.exit_status, 1);
      EXPECT_EQ(outcome.output, "");
    }
  }
  // Both outcomes must be well represented, or the test says little about either.
  EXPECT_GT(accepted, 300);
  EXPECT_GT(rejected, 300);
}

}  // namespace
}  // namespace nolone::testing
