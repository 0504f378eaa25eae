// Exact counts and other moduli: exact counts against the exhaustive counter and against binomial
// coefficients worked out by GMP, also with the transform-friendly primes cut short; residues for
// several moduli against the exact counts reduced; the choice of primes, and their combination
// against GMP's straightforward Chinese remainder theorem; and GMP running out of memory.
#include <fcntl.h>
#include <gmp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arith/exact_primes.hpp"
#include "arith/residue_combination.hpp"
#include "cli/out_of_memory.hpp"
#include "support/engine_answer.hpp"
#include "support/exhaustive_count.hpp"
#include "support/graph_writers.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"
#include "support/run_tool.hpp"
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

/// Exact counts, of every k with `all`, with at most `friendly_limit` transform-friendly primes:
/// the tool's, or with a limit the engine's, which the tool leaves unlimited.
struct ExactWay {
  Options options;
  std::size_t friendly_limit = std::numeric_limits<std::size_t>::max();
};

ExactWay exact(bool all, std::size_t friendly_limit = std::numeric_limits<std::size_t>::max()) {
  ExactWay way;
  way.options.exact = true;
  way.options.all = all;
  way.friendly_limit = friendly_limit;
  return way;
}

std::vector<std::string> run_counts(const TreeCase& c, const ExactWay& way) {
  if (way.friendly_limit == std::numeric_limits<std::size_t>::max()) {
    return run_counts(c, way.options);
  }
  EngineOptions options;
  options.friendly_prime_limit = way.friendly_limit;
  return counts_of(engine_answer(c, options, way.options.all, true));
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

constexpr std::size_t UNLIMITED = std::numeric_limits<std::size_t>::max();

TEST(ExactCounts, AgreeWithTheExhaustiveCounterOnSmallForests) {
  // With one friendly prime, every count of more than 31 bits runs under the primes after them.
  for (const std::size_t limit : {UNLIMITED, std::size_t{1}}) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
      const int n = 1 + static_cast<int>(rng() % 16);
      TreeCase c{n, n + 1, random_forest(n, rng)};
      const std::vector<std::string> counts = run_counts(c, exact(true, limit));
      ASSERT_EQ(counts.size(), static_cast<std::size_t>(n) + 1);
      for (c.k = 0; c.k <= n; ++c.k) {
        ASSERT_EQ(counts[static_cast<std::size_t>(c.k)], std::to_string(exhaustive_count(c))) << to_input(c);
        ASSERT_EQ(run_counts(c, exact(false, limit)), std::vector<std::string>{counts[static_cast<std::size_t>(c.k)]});
      }
    }
  }
}

// The centre and K−1 of the 1000 leaves: C(1000, K−1), up to about 300 digits and 33 primes;
// with two friendly primes, most of them come after.
TEST(ExactCounts, StarsGiveBinomialCoefficients) {
  constexpr int LEAVES = 1000;
  TreeCase star{LEAVES + 1, 0, {}};
  for (int leaf = 2; leaf <= LEAVES + 1; ++leaf) {
    star.edges.emplace_back(leaf % 2 == 0 ? 1 : leaf, leaf % 2 == 0 ? leaf : 1);
  }
  for (const std::size_t limit : {UNLIMITED, std::size_t{2}}) {
    for (const int k : {2, 3, 40, 500, 501, 502, 999, 1000, 1001}) {
      star.k = k;
      EXPECT_EQ(run_counts(star, exact(false, limit)),
                std::vector<std::string>{binomial(LEAVES, static_cast<unsigned long>(k - 1))})
          << "K = " << k;
    }
    star.k = LEAVES + 5;
    const std::vector<std::string> all = run_counts(star, exact(true, limit));
    ASSERT_EQ(all.size(), static_cast<std::size_t>(LEAVES) + 2);
    EXPECT_EQ(all[0], "1");
    EXPECT_EQ(all[1], "0");
    for (int k = 2; k <= LEAVES + 1; ++k) {
      ASSERT_EQ(all[static_cast<std::size_t>(k)], binomial(LEAVES, static_cast<unsigned long>(k - 1))) << "K = " << k;
    }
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

/// Whether n is prime, as GMP tells.
bool gmp_prime(std::uint64_t n) {
  mpz_t value;
  mpz_init_set_ui(value, n);
  const bool prime = mpz_probab_prime_p(value, 30) > 0;
  mpz_clear(value);
  return prime;
}

/// The largest `count` primes below 2^31 with 2^exponent dividing p − 1, or all there are,
/// largest first, found by GMP.
std::vector<std::uint32_t> friendly_primes(int exponent, std::size_t count) {
  std::vector<std::uint32_t> primes;
  for (std::uint64_t c = (std::uint64_t{1} << 31) >> exponent; c >= 1 && primes.size() < count; --c) {
    const std::uint64_t candidate = (c << exponent) + 1;
    if (candidate < (std::uint64_t{1} << 31) && gmp_prime(candidate)) {
      primes.push_back(static_cast<std::uint32_t>(candidate));
    }
  }
  return primes;
}

/// log2 of the product of `primes`, below and above: the product lies in [2^floor, 2^ceiling).
double product_bits(const std::vector<std::uint32_t>& primes) {
  mpz_t product;
  mpz_init_set_ui(product, 1);
  for (const std::uint32_t prime : primes) {
    mpz_mul_ui(product, product, prime);
  }
  long exponent = 0;
  const double mantissa = mpz_get_d_2exp(&exponent, product);
  mpz_clear(product);
  return static_cast<double>(exponent) + std::log2(mantissa);
}

TEST(ExactPrimes, TransformLengthCoversTwiceTheTruncatedLength) {
  const std::vector<std::pair<std::int64_t, int>> cases = {
      {0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {2047, 12}, {2048, 13}, {1000000, 21}, {2147483646, 32}};
  for (const auto& [degree, exponent] : cases) {
    EXPECT_EQ(transform_exponent(degree), exponent) << "degree " << degree;
  }
}

// Each list: distinct primes below 2^31, just enough of them for the bits, the friendly ones
// first and largest first, then the others largest first. 2^27 leaves 15 multipliers, and a few
// friendly primes, used up within a list; 2^12 leaves hundreds of thousands. Under a limit, the
// others pass over the friendly primes taken, and not over the rest: with 2^4, the 94 others
// include nine friendly primes below the three taken.
TEST(ExactPrimes, FriendlyPrimesFirstThenTheOthersUntilTheBitsAreReached) {
  struct Case {
    int exponent;
    double bits;
    std::size_t limit;
  };
  for (const Case& c :
       {Case{27, 500, UNLIMITED}, Case{27, 40, UNLIMITED}, Case{12, 3000, UNLIMITED}, Case{12, 0, UNLIMITED},
        Case{12, 3000, 3}, Case{4, 3000, 3}, Case{1, 100, UNLIMITED}, Case{33, 200, UNLIMITED}}) {
    ExactPrimes exact_primes(c.limit);
    const std::vector<std::uint32_t> primes = exact_primes.primes(c.bits, c.exponent);
    SCOPED_TRACE("exponent " + std::to_string(c.exponent) + ", bits " + std::to_string(c.bits) + ", limit " +
                 std::to_string(c.limit));
    ASSERT_FALSE(primes.empty());
    EXPECT_GE(product_bits(primes), c.bits);
    if (primes.size() > 1) {
      EXPECT_LT(product_bits({primes.begin(), primes.end() - 1}), c.bits);
    }

    // The expected order, from GMP's own primality test.
    std::vector<std::uint32_t> expected =
        c.exponent < 31 ? friendly_primes(c.exponent, std::min(c.limit, primes.size())) : std::vector<std::uint32_t>{};
    const std::size_t taken = expected.size();
    for (std::uint64_t candidate = (std::uint64_t{1} << 31) - 1; expected.size() < primes.size(); --candidate) {
      if (gmp_prime(candidate) && std::find(expected.begin(), expected.begin() + static_cast<long>(taken), candidate) ==
                                      expected.begin() + static_cast<long>(taken)) {
        expected.push_back(static_cast<std::uint32_t>(candidate));
      }
    }
    EXPECT_EQ(primes, expected);
  }
}

/// x with x ≡ residues[i] (mod primes[i]), 0 ≤ x < M: Σ r_i·(M/p_i)·((M/p_i)^−1 mod p_i) mod M.
std::string straightforward_crt(const std::vector<Residue>& residues, const std::vector<std::uint32_t>& primes) {
  mpz_t product;
  mpz_t sum;
  mpz_t cofactor;
  mpz_t inverse;
  mpz_t prime;
  mpz_inits(product, sum, cofactor, inverse, prime, nullptr);
  mpz_set_ui(product, 1);
  for (std::size_t i = 0; i < residues.size(); ++i) {
    mpz_mul_ui(product, product, primes[i]);
  }
  for (std::size_t i = 0; i < residues.size(); ++i) {
    mpz_set_ui(prime, primes[i]);
    mpz_divexact_ui(cofactor, product, primes[i]);
    mpz_invert(inverse, cofactor, prime);
    mpz_mul(cofactor, cofactor, inverse);
    mpz_addmul_ui(sum, cofactor, residues[i]);
  }
  mpz_mod(sum, sum, product);
  std::string text(mpz_sizeinbase(sum, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, sum);
  text.resize(text.find('\0'));
  mpz_clears(product, sum, cofactor, inverse, prime, nullptr);
  return text;
}

// Every number of primes from 1 to 70 in a scrambled order, through one combiner, whose constants
// are kept between counts: with random residues, all zero, all p − 1 (the largest integer), and
// ones that stand for 1. The primes are friendly ones used up and the others after them, some
// below 2^30.
TEST(ResidueCombination, AgreesWithTheStraightforwardChineseRemainderTheorem) {
  const std::vector<std::uint32_t> primes = ExactPrimes().primes(2200, 26);
  ASSERT_GE(primes.size(), 70U);
  ResidueCombiner combiner(primes);
  std::mt19937 rng(3);
  std::vector<std::size_t> counts(70);
  std::iota(counts.begin(), counts.end(), 1);
  std::shuffle(counts.begin(), counts.end(), rng);
  mpz_t combined;
  mpz_init(combined);
  for (const std::size_t count : counts) {
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<Residue> residues(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = primes[i];
        residues[i] = kind == 0 ? static_cast<Residue>(rng() % p) : kind == 1 ? 0 : kind == 2 ? p - 1 : 1;
      }
      combiner.combine(residues, combined);
      std::string text(mpz_sizeinbase(combined, 10) + 2, '\0');
      mpz_get_str(text.data(), 10, combined);
      text.resize(text.find('\0'));
      ASSERT_EQ(text, straightforward_crt(residues, primes)) << count << " primes, kind " << kind;
    }
  }
  mpz_clear(combined);
}

// Rounded up to 4 significant bits, never past the primes there are.
TEST(ResidueCombination, CountsAreRoundedUpToFourSignificantBits) {
  const std::vector<std::uint32_t> primes = ExactPrimes().primes(31 * 300, 16);
  const ResidueCombiner combiner(primes);
  const std::size_t available = primes.size();
  const std::vector<std::pair<std::size_t, std::size_t>> cases = {
      {1, 1}, {15, 15}, {16, 16}, {17, 18}, {31, 32}, {33, 36}, {100, 104}, {257, 288}, {available, available}};
  for (const auto& [needed, rounded] : cases) {
    EXPECT_EQ(combiner.combined_count(needed), std::min(rounded, available)) << needed;
  }
}

// GMP cannot be unwound through: when it cannot allocate, the run ends there, with the answers
// before the case flushed and the message of a case that runs out of memory. The first case's
// integers fit two words; the second case's (C(1000, 500), 1000 bits) do not.
TEST(ExactCountsDeathTest, GmpRunningOutOfMemoryEndsTheRunLikeAnyCase) {
  const auto path = std::filesystem::temp_directory_path() / ("exact-memory-" + std::to_string(::getpid()));
  std::string input = "3 2\n1 2\n2 3\n1001 501\n";
  for (int leaf = 2; leaf <= 1001; ++leaf) {
    input += "1 " + std::to_string(leaf) + "\n";
  }
  EXPECT_EXIT(
      {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        IntReader reader(input);
        LineWriter writer(fd);
        CaseRun run(exact(false).options);
        install_gmp_allocation(&run.cases_counted(), nullptr, 32);
        run.answer_input(reader, writer);
      },
      ::testing::ExitedWithCode(1), "^nolone: <stdin>: case 2: out of memory for N = 1001, K = 501\n$");
  EXPECT_EQ(read_file(path), "2\n");
  std::filesystem::remove(path);
}

// A graph's line is named by its line, as every message on a graph names it: here a star of 1000
// leaves on line 2, whose count of 501 is C(1000, 500).
TEST(ExactCountsDeathTest, GmpRunningOutOfMemoryOnAGraphNamesItsLine) {
  const auto path = std::filesystem::temp_directory_path() / ("exact-graph-memory-" + std::to_string(::getpid()));
  std::vector<GraphEdge> star;
  for (int leaf = 1; leaf <= 1000; ++leaf) {
    star.emplace_back(0, leaf);
  }
  const std::string input = "DQc\n" + sparse6_line(1001, star) + "\n";
  EXPECT_EXIT(
      {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        IntReader reader(input);
        LineWriter writer(fd);
        CaseRun run(exact(false).options);
        install_gmp_allocation(&run.cases_counted(), nullptr, 32);
        run.answer_input(reader, writer);
      },
      ::testing::ExitedWithCode(1), "^nolone: <stdin>:2:1: out of memory for a graph of 1001 vertices\n$");
  EXPECT_EQ(read_file(path), "1 0 4 3 3 1\n");
  std::filesystem::remove(path);
}

// On several threads the message names the case counted where memory ran out, on the thread that
// counts it or on one that runs a piece of it (the digits of an exact count's largest counts are
// written on every thread of the pool), while the reader reads cases after it.
TEST(ExactCountsDeathTest, GmpRunningOutOfMemoryOnAThreadNamesItsCase) {
  std::string input = "3 2\n1 2\n2 3\n1001 501\n";
  for (int leaf = 2; leaf <= 1001; ++leaf) {
    input += "1 " + std::to_string(leaf) + "\n";
  }
  input += "3 2\n1 2\n2 3\n";
  Options options = exact(true).options;
  options.jobs = 2;
  EXPECT_EXIT(
      {
        IntReader reader(input);
        std::string answers;
        LineWriter writer(answers);
        CaseRun run(options);
        install_gmp_allocation(&run.cases_counted(), nullptr, 32);
        run.answer_input(reader, writer);
      },
      ::testing::ExitedWithCode(1), "^nolone: <stdin>: case 2: out of memory for N = 1001, K = 501\n$");
}

}  // namespace
}  // namespace nolone::testing
