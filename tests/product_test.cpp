// The truncated product: border values by hand, then every small degree pair and random
// operands against the straightforward product.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "product.hpp"
#include "support/straightforward_product.hpp"

namespace nolone {
namespace {

constexpr Residue P = DEFAULT_MODULUS;
constexpr int LARGEST_DEGREE = 204;
constexpr Residue SENTINEL = 777;
using Polynomial = std::vector<Residue>;

/// Multiplies `values` (of degree values.size()−1) by `rhs` at truncation degree `degree`,
/// checking the returned degree and that the entry just above it is left alone.
Polynomial product_of(int degree, const Polynomial& values, const Polynomial& rhs) {
  Polynomial left(static_cast<std::size_t>(std::max(degree, static_cast<int>(values.size()))) + 2, SENTINEL);
  std::copy(values.begin(), values.end(), left.begin());
  const int values_degree = static_cast<int>(values.size()) - 1;
  const int rhs_degree = static_cast<int>(rhs.size()) - 1;
  const int expected_degree = std::min(values_degree + rhs_degree, degree);
  K = degree;
  EXPECT_EQ(multiply(left.data(), values_degree, rhs.data(), rhs_degree), expected_degree);
  const auto above = static_cast<std::size_t>(expected_degree) + 1;
  EXPECT_EQ(left[above], SENTINEL) << "an entry above the product was written";
  left.resize(static_cast<std::size_t>(expected_degree) + 1);
  return left;
}

/// The oracle's answer, on operands padded with zeros to the truncation degree.
Polynomial expected_product(int degree, const Polynomial& lhs, const Polynomial& rhs) {
  const int product_degree = std::min(static_cast<int>(lhs.size() + rhs.size()) - 2, degree);
  std::vector<std::int64_t> left(lhs.begin(), lhs.end());
  std::vector<std::int64_t> right(rhs.begin(), rhs.end());
  left.resize(static_cast<std::size_t>(degree) + 1, 0);
  right.resize(left.size(), 0);
  const std::vector<std::int64_t> product = testing::straightforward_product(left, right, degree);
  return Polynomial(product.begin(), product.begin() + product_degree + 1);
}

struct ProductCase {
  const char* name;
  int degree;
  Polynomial values;
  Polynomial rhs;
  Polynomial expected;
};

/// Every test runs with each kernel the processor has: the plain one, and the AVX2 one.
class Multiply : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !__builtin_cpu_supports("avx2")) {
      GTEST_SKIP() << "no AVX2 here";
    }
    saved_ = avx2_product;
    avx2_product = GetParam();
  }
  void TearDown() override { avx2_product = saved_; }

 private:
  bool saved_ = false;
};

INSTANTIATE_TEST_SUITE_P(Kernels, Multiply, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& kernel) { return kernel.param ? "Avx2" : "Plain"; });

TEST_P(Multiply, BorderCases) {
  const ProductCase cases[] = {
      {"degree zero", 0, {3}, {5}, {15}},
      {"degree zero, p-1 squared", 0, {P - 1}, {P - 1}, {1}},
      {"p-1 everywhere", 2, {P - 1, P - 1, P - 1}, {P - 1, P - 1, P - 1}, {1, 2, 3}},
      {"truncation drops degree two", 1, {1, 1}, {1, 1}, {1, 2}},
      {"degrees add below the truncation", 5, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}},
      {"times one", 3, {4, P - 1, 0, 9}, {1}, {4, P - 1, 0, 9}},
      {"one times", 3, {1}, {4, P - 1, 0, 9}, {4, P - 1, 0, 9}},
      {"sums wrap past p", 1, {P - 1, P - 1}, {2, 1}, {P - 2, P - 3}},
  };
  for (const ProductCase& c : cases) {
    EXPECT_EQ(product_of(c.degree, c.values, c.rhs), c.expected) << c.name;
  }
}

// Degrees past 16 and 32 cross the points where the unreduced sums are reduced.
TEST_P(Multiply, MatchesStraightforwardOnEverySmallDegreePair) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<Residue> residue(0, P - 1);
  constexpr int LARGEST = 40;
  for (int values_degree = 0; values_degree <= LARGEST; ++values_degree) {
    for (int rhs_degree = 0; rhs_degree <= LARGEST; ++rhs_degree) {
      const int full = values_degree + rhs_degree;
      for (const int degree : {std::max(values_degree, rhs_degree), full / 2 + 1, full, full + 3}) {
        if (degree < std::max(values_degree, rhs_degree)) {
          continue;
        }
        for (const bool largest_residues : {true, false}) {
          Polynomial lhs(static_cast<std::size_t>(values_degree) + 1, P - 1);
          Polynomial rhs(static_cast<std::size_t>(rhs_degree) + 1, P - 1);
          if (!largest_residues) {
            std::generate(lhs.begin(), lhs.end(), [&] { return residue(rng); });
            std::generate(rhs.begin(), rhs.end(), [&] { return residue(rng); });
          }
          ASSERT_EQ(product_of(degree, lhs, rhs), expected_product(degree, lhs, rhs))
              << "degrees " << values_degree << " x " << rhs_degree << " truncated at " << degree;
        }
      }
    }
  }
}

// Truncation degrees up to 204, and a few up to 3000, past the blocks the product is made in.
TEST_P(Multiply, MatchesStraightforwardOnRandomOperands) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<Residue> residue(0, P - 1);
  std::uniform_int_distribution<int> any_degree(0, LARGEST_DEGREE);
  std::uniform_int_distribution<int> long_degree(1000, 3000);
  // One coefficient in eight is p−1, the largest term the sums can meet.
  const auto coefficient = [&] { return rng() % 8 == 0 ? P - 1 : residue(rng); };
  for (int round = 0; round < 310; ++round) {
    const int degree = round < 300 ? any_degree(rng) : long_degree(rng);
    Polynomial lhs(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, degree)(rng)) + 1);
    Polynomial rhs(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, degree)(rng)) + 1);
    std::generate(lhs.begin(), lhs.end(), coefficient);
    std::generate(rhs.begin(), rhs.end(), coefficient);
    ASSERT_EQ(product_of(degree, lhs, rhs), expected_product(degree, lhs, rhs)) << "round " << round;
  }
}

}  // namespace
}  // namespace nolone
