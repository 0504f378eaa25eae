// The straightforward tree count against the exhaustive counter and closed forms, and the linear
// Prüfer decoder against the quadratic one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/exhaustive_count.hpp"
#include "support/prufer_code.hpp"
#include "support/random_forest.hpp"
#include "support/straightforward_tree.hpp"

namespace nolone::testing {
namespace {

constexpr std::uint32_t TOOL_MODULUS = 1000000007;

// Every truncation 0..n+1 of every forest, against the exhaustive count reduced by the modulus.
// A small modulus makes the reductions matter even on trees of a few vertices; the largest one
// allowed makes residue sums come close to 2^32.
TEST(StraightforwardTree, MatchesTheExhaustiveCountOnRandomForests) {
  for (const std::uint32_t modulus : {TOOL_MODULUS, 7U, 2U, 2147483647U}) {
    std::mt19937 rng(modulus);
    for (int forest = 0; forest < 300; ++forest) {
      const int n = 1 + static_cast<int>(rng() % 14);
      TreeCase c{n, 0, random_forest(n, rng)};
      Residues expected;
      for (c.k = 0; c.k <= n; ++c.k) {
        expected.push_back(static_cast<std::uint32_t>(exhaustive_count(c) % modulus));
      }
      for (int limit = 0; limit <= n + 1; ++limit) {
        const Residues kept(expected.begin(), expected.begin() + std::min(limit, n) + 1);
        ASSERT_EQ(straightforward_tree(n, c.edges, limit, modulus), kept)
            << "modulus " << modulus << ", limit " << limit << ", forest " << forest << ":\n"
            << to_input(c);
      }
    }
  }
}

// C(m, r) exactly; m is small enough here for every intermediate value to fit 64 bits.
std::uint64_t choose(std::uint64_t m, std::uint64_t r) {
  std::uint64_t ways = 1;
  for (std::uint64_t i = 1; i <= r; ++i) {
    ways = ways * (m - r + i) / i;
  }
  return ways;
}

struct ShapeCase {
  std::string name;
  int n;
  std::vector<Edge> edges;
  Residues expected;  // the counts for k = 0..expected.size()-1
};

// Shapes too large to count exhaustively, with counts known in closed form. On a path the chosen
// vertices form runs of at least two, so k = 2 and k = 3 leave one run: m−1 and m−2 places. On a
// star a chosen leaf needs the centre, so k ≥ 2 is the centre and any k−1 of the m leaves.
std::vector<ShapeCase> shape_cases() {
  std::vector<ShapeCase> cases;
  constexpr int LONG = 300000;  // deeper than any recursion on the call stack could go
  ShapeCase path{"path from vertex 1", LONG, {}, {1, 0, LONG - 1, LONG - 2}};
  for (int v = 2; v <= LONG; ++v) {
    path.edges.emplace_back(v, v - 1);
  }
  // The path LONG/2, LONG/2 − 1, …, 2, 0, 1, LONG/2 + 1, …, LONG − 1: vertex 1 inside it, slot 0
  // on it, and slot LONG alone.
  ShapeCase middle{"path through vertex 1 and slot 0", LONG, {}, {1, 0, LONG - 1, LONG - 2}};
  for (int v = 3; v <= LONG / 2; ++v) {
    middle.edges.emplace_back(v, v - 1);
  }
  middle.edges.emplace_back(2, 0);
  middle.edges.emplace_back(0, 1);
  middle.edges.emplace_back(1, LONG / 2 + 1);
  for (int v = LONG / 2 + 2; v < LONG; ++v) {
    middle.edges.emplace_back(v - 1, v);
  }
  cases.push_back(path);
  cases.push_back(middle);

  for (const int leaves : {1, 2, 5, 40}) {
    ShapeCase star{"star of " + std::to_string(leaves) + " leaves", leaves + 1, {}, {1, 0}};
    for (int v = 2; v <= leaves + 1; ++v) {
      star.edges.emplace_back(1, v);
    }
    for (int k = 2; k <= leaves + 1; ++k) {
      star.expected.push_back(static_cast<std::uint32_t>(
          choose(static_cast<std::uint64_t>(leaves), static_cast<std::uint64_t>(k - 1)) % TOOL_MODULUS));
    }
    cases.push_back(star);
  }
  return cases;
}

TEST(StraightforwardTree, MatchesClosedFormsOnLargeShapes) {
  for (const ShapeCase& shape : shape_cases()) {
    const int limit = static_cast<int>(shape.expected.size()) - 1;
    EXPECT_EQ(straightforward_tree(shape.n, shape.edges, limit, TOOL_MODULUS), shape.expected) << shape.name;
  }
}

// Every code of the small sizes, then random codes of larger ones.
TEST(PruferCode, LinearDecoderGivesTheSameEdgesAsTheQuadraticOne) {
  for (std::size_t size = 2; size <= 7; ++size) {
    PruferCode code(size - 2, 0);
    while (true) {
      ASSERT_EQ(decode_prufer(code), decode_prufer_by_search(code)) << "size " << size;
      std::size_t place = 0;
      while (place < code.size() && code[place] == static_cast<int>(size) - 1) {
        code[place++] = 0;
      }
      if (place == code.size()) {
        break;
      }
      ++code[place];
    }
  }
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    const int size = 8 + static_cast<int>(rng() % 120);
    // Codes over few distinct vertices too, so that many entries become leaves below the cursor.
    const int alphabet = 1 + static_cast<int>(rng() % static_cast<unsigned>(size));
    PruferCode code(static_cast<std::size_t>(size - 2));
    for (int& x : code) {
      x = static_cast<int>(rng() % static_cast<unsigned>(alphabet));
    }
    ASSERT_EQ(decode_prufer(code), decode_prufer_by_search(code)) << "size " << size << ", round " << round;
  }
}

TEST(PruferCode, LargeRandomTreeIsRandomTreeOnOneToSize) {
  for (const int size : {0, 1, 2, 3, 10, 57, 300}) {
    std::vector<int> labels(static_cast<std::size_t>(size));
    std::iota(labels.begin(), labels.end(), 1);
    std::mt19937 slow_rng(static_cast<unsigned>(size));
    std::mt19937 fast_rng(static_cast<unsigned>(size));
    EXPECT_EQ(large_random_tree(size, fast_rng), random_tree(labels, slow_rng)) << "size " << size;
  }
}

}  // namespace
}  // namespace nolone::testing
