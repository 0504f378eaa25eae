// Counts of forests of up to 128 vertices, made in machine words (32, 64 and 128 bits), against
// the engine's, which counts the same tree where it is part of a larger forest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

using Edges = std::vector<std::pair<std::int64_t, std::int64_t>>;

/// `tree` on 0..size − 1 numbered again in the order a walk from vertex 0 meets its vertices, so
/// that each vertex has one neighbour numbered below it, its parent; the edges stay in their
/// order and direction.
Edges numbered_from_root(const Edges& tree, int size) {
  std::vector<std::vector<std::int64_t>> neighbours(static_cast<std::size_t>(size));
  for (const auto& [u, v] : tree) {
    neighbours[static_cast<std::size_t>(u)].push_back(v);
    neighbours[static_cast<std::size_t>(v)].push_back(u);
  }
  std::vector<std::int64_t> number(static_cast<std::size_t>(size), -1);
  std::vector<std::int64_t> met{0};
  number[0] = 0;
  for (std::size_t at = 0; at < met.size(); ++at) {
    for (const std::int64_t next : neighbours[static_cast<std::size_t>(met[at])]) {
      if (number[static_cast<std::size_t>(next)] < 0) {
        number[static_cast<std::size_t>(next)] = static_cast<std::int64_t>(met.size());
        met.push_back(next);
      }
    }
  }
  Edges renumbered;
  for (const auto& [u, v] : tree) {
    renumbered.emplace_back(number[static_cast<std::size_t>(u)], number[static_cast<std::size_t>(v)]);
  }
  return renumbered;
}

// A tree whose vertices are each numbered above their parent is laid out in its numbers' order;
// any other, and the tree of one vertex, by a walk.
TEST(WordCounts, TreesUpTo128VerticesCountAsInALargerForest) {
  std::mt19937 rng(128);
  // The engine counts a tree alone when its forest has more than 128 vertices with an edge:
  // here a path of 200 far from it, which the tree of vertex 0 leaves out.
  Edges far_path;
  for (std::int64_t v = 300; v < 499; ++v) {
    far_path.emplace_back(v, v + 1);
  }
  for (const int size : {6, 7, 20, 32, 33, 48, 64, 65, 66, 100, 127, 128}) {
    for (int round = 0; round < 3; ++round) {
      Edges tree = random_tree_from(0, size, rng);
      const Forest alone(size, tree);
      const Forest in_numbers(size, numbered_from_root(tree, size));
      tree.insert(tree.end(), far_path.begin(), far_path.end());
      const Forest within = Forest(500, tree).tree_of(0);
      const auto name = "size " + std::to_string(size) + " round " + std::to_string(round);
      EXPECT_EQ(count_polynomial_exact(alone, size), count_polynomial_exact(within, size)) << name;
      EXPECT_EQ(count_polynomial(alone, size, 998244353), count_polynomial(within, size, 998244353)) << name;
      EXPECT_EQ(count_exact(alone, size / 2, 16), count_exact(within, size / 2, 16)) << name;
      EXPECT_EQ(count(alone, size / 3, 1000000007), count(within, size / 3, 1000000007)) << name;
      EXPECT_EQ(count_polynomial_exact(in_numbers, size), count_polynomial_exact(within, size)) << name;
      EXPECT_EQ(count_polynomial(in_numbers, size, 998244353), count_polynomial(within, size, 998244353)) << name;
    }
  }
}

TEST(WordCounts, AForestOf128VerticesWithAnEdgeCountsWhateverItsSize) {
  // Two trees of 64 vertices among a million: 128 vertices with an edge, counted in words;
  // the whole forest's counts are the product of the two trees'.
  std::mt19937 rng(64);
  const Edges first = random_tree_from(10, 64, rng);
  const Edges second = random_tree_from(900000, 64, rng);
  Edges both = first;
  both.insert(both.end(), second.begin(), second.end());
  const Forest forest(1000000, both);
  const std::vector<std::string> whole = count_polynomial_exact(forest, 128);
  const std::vector<std::string> counts_first = count_polynomial_exact(Forest(1000000, first), 64);
  const std::vector<std::string> counts_second = count_polynomial_exact(Forest(1000000, second), 64);
  // Products of counts below 2^64 each, summed: in 128 bits without overflow (the true sums are
  // below C(128, k) < 2^128).
  for (int k = 0; k <= 128; ++k) {
    unsigned __int128 expected = 0;
    for (int i = std::max(0, k - 64); i <= std::min(k, 64); ++i) {
      expected += static_cast<unsigned __int128>(std::stoull(counts_first[static_cast<std::size_t>(i)])) *
                  std::stoull(counts_second[static_cast<std::size_t>(k - i)]);
    }
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(expected % 10)));
      expected /= 10;
    } while (expected != 0);
    EXPECT_EQ(whole[static_cast<std::size_t>(k)], digits) << "k = " << k;
  }
}

TEST(WordCounts, InWordsWhereEveryCountFits64Bits) {
  std::mt19937 rng(6464);
  Counter counter;
  // Up to 64 vertices with an edge, the words are the exact counts; past them, none.
  for (const int size : {1, 2, 5, 33, 64, 65, 128}) {
    const Forest forest(size + 10, random_tree_from(5, size, rng));
    const auto words = counter.count_polynomial_in_words(forest, size + 10);
    if (size > 64) {
      EXPECT_FALSE(words.has_value()) << size;
      continue;
    }
    ASSERT_TRUE(words.has_value()) << size;
    const std::vector<std::string> exact = count_polynomial_exact(forest, size + 10);
    ASSERT_EQ(words->size(), exact.size()) << size;
    for (std::size_t k = 0; k < exact.size(); ++k) {
      EXPECT_EQ(std::to_string((*words)[k]), exact[k]) << size << " k = " << k;
    }
  }
  EXPECT_TRUE(counter.count_polynomial_in_words(Forest(3, {{0, 1}}), -1)->empty());
  EXPECT_THROW(counter.count_polynomial_in_words(Forest(3, {{0, 1}, {1, 0}}), 3), ForestError);
}

// A counter keeps the rows of the subtrees it counted for the next forest, where they still
// hold. Each count here is checked against a counter that has counted nothing before.
TEST(WordCounts, ACounterKeepsOnlyTheRowsOfSubtreesThatAreTheSame) {
  const auto expect_fresh = [](Counter& counter, const Forest& forest, std::int64_t last, const std::string& name) {
    Counter fresh;
    EXPECT_EQ(counter.count_polynomial_exact(forest, last), fresh.count_polynomial_exact(forest, last)) << name;
  };
  {
    // Vertex 3 and its child 4 as before, but 4's subtree changed while 3 was gone.
    Counter counter;
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {4, 7}, {0, 8}}), 9, "first");
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 4}, {4, 6}, {0, 8}}), 9, "3 gone");
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {0, 8}}), 9, "3 back");
    // A leaf that has become a vertex with a child, under a parent with the same children.
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}, {0, 8}}), 9, "leaf grown");
    // Counted to another degree, then to the first again.
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}, {0, 8}}), 4, "to degree 4");
    expect_fresh(counter, Forest(9, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {6, 7}, {0, 8}}), 9, "to degree 9");
  }
  // Parent arrays changed one parent at a time, as a generator's trees follow one another, with
  // sizes that move the count between words of 32, 64 and 128 bits; now and then the vertices
  // numbered at random, one tree of the forest counted alone, or a lower degree.
  std::mt19937 rng(2026);
  Counter counter;
  std::vector<int> parent{-1, 0, 1, 1, 0, 4, 5};
  for (int step = 0; step < 600; ++step) {
    const auto pick = [&rng](int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); };
    const int size = static_cast<int>(parent.size());
    const int change = pick(10);
    if (change == 0 && size > 6) {
      parent.pop_back();
    } else if (change == 1 && size < 100) {
      parent.push_back(pick(size));
    } else if (change == 2) {
      // Into the next width.
      const int target = size <= 32 ? 40 : size <= 64 ? 70 : 20;
      parent.resize(static_cast<std::size_t>(target), 0);
      for (int v = size; v < target; ++v) {
        parent[static_cast<std::size_t>(v)] = pick(v);
      }
    } else {
      const int v = 1 + pick(size - 1);
      parent[static_cast<std::size_t>(v)] = pick(v);
    }
    const int n = static_cast<int>(parent.size());
    std::vector<int> label(static_cast<std::size_t>(n));
    std::iota(label.begin(), label.end(), 0);
    if (pick(8) == 0) {
      std::shuffle(label.begin(), label.end(), rng);
    }
    Edges edges;
    for (int v = 1; v < n; ++v) {
      // Every eleventh vertex starts a tree of its own.
      if (v % 11 != 0) {
        edges.emplace_back(label[static_cast<std::size_t>(v)],
                           label[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])]);
      }
    }
    const Forest forest(n, edges);
    const std::int64_t last = pick(6) == 0 ? pick(n) : n;
    const auto name = "step " + std::to_string(step) + ", " + std::to_string(n) + " vertices";
    if (pick(8) == 0) {
      expect_fresh(counter, forest.tree_of(pick(n)), last, name + ", one tree");
    } else {
      expect_fresh(counter, forest, last, name);
    }
  }
}

}  // namespace
}  // namespace nolone::testing
