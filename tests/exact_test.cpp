// Exact counts and other moduli: exact counts against the exhaustive counter and against binomial
// coefficients worked out by GMP, and residues for several moduli against the exact counts reduced.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/exhaustive_count.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"
#include "support/straightforward_tree.hpp"

namespace nolone::testing {
namespace {

/// The numbers of the tool's one line of counts, as text.
std::vector<std::string> counts_of(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> counts;
  for (std::string word; words >> word;) {
    counts.push_back(word);
  }
  return counts;
}

/// Runs one case with `options` and returns its line's counts.
std::vector<std::string> run_counts(const TreeCase& c, const Options& options) {
  const Outcome outcome = run_in_memory(to_input(c), options);
  EXPECT_EQ(outcome.result.exit_status, 0) << outcome.result.message;
  return counts_of(outcome.output);
}

Options exact(bool all) {
  Options options;
  options.exact = true;
  options.all = all;
  return options;
}

/// `decimal` modulo `modulus`, worked out by GMP.
std::uint64_t reduced(const std::string& decimal, std::uint32_t modulus) {
  mpz_t value;
  mpz_init_set_str(value, decimal.c_str(), 10);
  const std::uint64_t remainder = mpz_fdiv_ui(value, modulus);
  mpz_clear(value);
  return remainder;
}

std::string binomial(unsigned long n, unsigned long k) {
  mpz_t value;
  mpz_init(value);
  mpz_bin_uiui(value, n, k);
  std::string text(mpz_sizeinbase(value, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, value);
  mpz_clear(value);
  text.resize(text.find('\0'));
  return text;
}

TEST(ExactCounts, AgreeWithTheExhaustiveCounterOnSmallForests) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(rng() % 16);
    TreeCase c{n, n + 1, random_forest(n, rng)};
    const std::vector<std::string> counts = run_counts(c, exact(true));
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(n) + 1);
    for (c.k = 0; c.k <= n; ++c.k) {
      ASSERT_EQ(counts[static_cast<std::size_t>(c.k)], std::to_string(exhaustive_count(c))) << to_input(c);
      ASSERT_EQ(run_counts(c, exact(false)), std::vector<std::string>{counts[static_cast<std::size_t>(c.k)]});
    }
  }
}

// The centre and K−1 of the 1000 leaves: C(1000, K−1), up to about 300 digits.
TEST(ExactCounts, StarsGiveBinomialCoefficients) {
  constexpr int LEAVES = 1000;
  TreeCase star{LEAVES + 1, 0, {}};
  for (int leaf = 2; leaf <= LEAVES + 1; ++leaf) {
    star.edges.emplace_back(leaf % 2 == 0 ? 1 : leaf, leaf % 2 == 0 ? leaf : 1);
  }
  for (const int k : {2, 3, 40, 500, 501, 502, 999, 1000, 1001}) {
    star.k = k;
    EXPECT_EQ(run_counts(star, exact(false)), std::vector<std::string>{binomial(LEAVES, static_cast<unsigned long>(k - 1))})
        << "K = " << k;
  }
  star.k = LEAVES + 5;
  const std::vector<std::string> all = run_counts(star, exact(true));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(LEAVES) + 2);
  EXPECT_EQ(all[0], "1");
  EXPECT_EQ(all[1], "0");
  for (int k = 2; k <= LEAVES + 1; ++k) {
    ASSERT_EQ(all[static_cast<std::size_t>(k)], binomial(LEAVES, static_cast<unsigned long>(k - 1))) << "K = " << k;
  }
}

// Moduli below, at and far from the default: 2, composites, the largest allowed. Every residue
// must be the exact count reduced, and the exact counts must agree with the straightforward count
// modulo a prime.
TEST(ExactCounts, OtherModuliAreTheExactCountsReduced) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    const int n = std::uniform_int_distribution<int>(150, 400)(rng);
    const TreeCase c{n, n, random_forest(n, rng)};
    const std::vector<std::string> counts = run_counts(c, exact(true));
    ASSERT_EQ(counts.size(), static_cast<std::size_t>(n) + 1);
    const Residues reference = straightforward_tree(n, c.edges, n, 1000000007);
    for (std::size_t k = 0; k < counts.size(); ++k) {
      ASSERT_EQ(reduced(counts[k], 1000000007), reference[k]) << "k = " << k;
    }
    for (const std::uint32_t modulus : {2U, 6U, 999999999U, 1000000000U, 998244353U, 2147483646U, 2147483647U}) {
      Options options;
      options.all = true;
      options.modulus = modulus;
      const std::vector<std::string> residues = run_counts(c, options);
      ASSERT_EQ(residues.size(), counts.size());
      for (std::size_t k = 0; k < counts.size(); ++k) {
        ASSERT_EQ(residues[k], std::to_string(reduced(counts[k], modulus))) << "modulus " << modulus << ", k = " << k;
      }
    }
  }
}

}  // namespace
}  // namespace nolone::testing
