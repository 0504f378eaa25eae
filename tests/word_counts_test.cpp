// Counts of forests of up to 128 vertices, made in machine words (32, 64 and 128 bits), against
// the engine's, which counts the same tree where it is part of a larger forest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

}  // namespace
}  // namespace nolone::testing
