// Paths and stars up to the largest size, against counts worked out by formula.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_in_memory.hpp"

namespace nolone::testing {
namespace {

constexpr std::int64_t P = 1000000007;
constexpr int LARGEST = 204;

/// binomial(n, r) modulo P from Pascal's triangle; 0 outside 0 ≤ r ≤ n.
std::int64_t binomial(int n, int r) {
  static const std::vector<std::vector<std::int64_t>> table = [] {
    std::vector<std::vector<std::int64_t>> rows(LARGEST + 2, std::vector<std::int64_t>(LARGEST + 2, 0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i][0] = 1;
      for (std::size_t j = 1; j <= i; ++j) {
        rows[i][j] = (rows[i - 1][j - 1] + rows[i - 1][j]) % P;
      }
    }
    return rows;
  }();
  if (n < 0 || r < 0 || r > n) {
    return 0;
  }
  return table[static_cast<std::size_t>(n)][static_cast<std::size_t>(r)];
}

/// On a path of n vertices the chosen set is r runs of at least two vertices: the k chosen split
/// into r such runs in binomial(k−r−1, r−1) ways, and the runs sit among the n−k unchosen in
/// binomial(n−k+1, r) ways.
std::int64_t path_count(int n, int k) {
  if (k == 0) {
    return 1;
  }
  std::int64_t ways = 0;
  for (int runs = 1; 2 * runs <= k; ++runs) {
    ways = (ways + binomial(k - runs - 1, runs - 1) * binomial(n - k + 1, runs)) % P;
  }
  return ways;
}

/// On a star the centre must be chosen (two leaves never touch), with k−1 of its leaves.
std::int64_t star_count(int leaves, int k) {
  if (k == 0) {
    return 1;
  }
  return k == 1 ? 0 : binomial(leaves, k - 1);
}

/// Every K from 0 to n+1 on one tree, as one input; returns the answers.
std::vector<std::int64_t> answers_for_every_k(int n, const std::string& edges) {
  std::string input;
  for (int k = 0; k <= n + 1; ++k) {
    input += std::to_string(n) + " " + std::to_string(k) + "\n" + edges;
  }
  const Outcome outcome = run_in_memory(input);
  EXPECT_EQ(outcome.result.exit_status, 0) << outcome.result.message;
  std::vector<std::int64_t> answers;
  std::size_t start = 0;
  for (std::size_t end; (end = outcome.output.find('\n', start)) != std::string::npos; start = end + 1) {
    answers.push_back(std::stoll(outcome.output.substr(start, end - start)));
  }
  return answers;
}

TEST(ClosedForms, FormulasMatchTheKnownSmallCounts) {
  EXPECT_EQ(path_count(4, 2), 3);
  EXPECT_EQ(path_count(4, 3), 2);
  EXPECT_EQ(path_count(10, 4), 28);
  EXPECT_EQ(path_count(3, 1), 0);
  EXPECT_EQ(star_count(3, 2), 3);
}

TEST(ClosedForms, Paths) {
  for (const int n : {1, 2, 3, 57, LARGEST - 1, LARGEST}) {
    std::string edges;
    for (int v = 1; v < n; ++v) {
      edges += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
    }
    const std::vector<std::int64_t> answers = answers_for_every_k(n, edges);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(n) + 2);
    for (int k = 0; k < static_cast<int>(answers.size()); ++k) {
      EXPECT_EQ(answers[static_cast<std::size_t>(k)], k > n ? 0 : path_count(n, k)) << "path of " << n << ", K " << k;
    }
  }
}

// The centre is vertex 1, or a leaf is: the root's place does not change the count. With 119
// leaves and more, some binomials exceed P and the reduction shows.
TEST(ClosedForms, Stars) {
  for (const int n : {2, 5, 120, LARGEST}) {
    for (const int centre : {1, n}) {
      std::string edges;
      for (int leaf = 1; leaf <= n; ++leaf) {
        if (leaf != centre) {
          edges += std::to_string(centre) + " " + std::to_string(leaf) + "\n";
        }
      }
      const std::vector<std::int64_t> answers = answers_for_every_k(n, edges);
      ASSERT_EQ(answers.size(), static_cast<std::size_t>(n) + 2);
      for (int k = 0; k < static_cast<int>(answers.size()); ++k) {
        EXPECT_EQ(answers[static_cast<std::size_t>(k)], k > n ? 0 : star_count(n - 1, k))
            << "star of " << n << " centred on " << centre << ", K " << k;
      }
    }
  }
}

}  // namespace
}  // namespace nolone::testing
