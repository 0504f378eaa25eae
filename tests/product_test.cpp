// The truncated product and the reduction under it: border values by hand, then every small
// degree pair and random operands against the straightforward product, for moduli whose fold
// schedules differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arith/cpu_features.hpp"
#include "arith/row_product.hpp"
#include "support/straightforward_product.hpp"

namespace nolone {
namespace {

constexpr Residue P = DEFAULT_MODULUS;
constexpr int LARGEST_DEGREE = 204;
constexpr Residue SENTINEL = 777;
using Polynomial = std::vector<Residue>;

/// The modulus and kernel the products below run with: the fixtures set them for each test.
struct Kernel {
  Modulus modulus{DEFAULT_MODULUS};
  bool avx2 = cpu_has_avx2();
  RowScratch scratch;
};
Kernel kernel;

int truncated_product(Residue* values, int values_degree, const Residue* rhs, int rhs_degree, int limit) {
  return multiply_truncated(values, values_degree, rhs, rhs_degree, limit, kernel.modulus, kernel.avx2, kernel.scratch);
}

/// Multiplies `values` (of degree values.size()−1) by `rhs` truncated at degree `degree`,
/// checking the returned degree and that the entry just above it is left alone.
Polynomial product_of(int degree, const Polynomial& values, const Polynomial& rhs) {
  Polynomial left(static_cast<std::size_t>(std::max(degree, static_cast<int>(values.size()))) + 2, SENTINEL);
  std::copy(values.begin(), values.end(), left.begin());
  const int values_degree = static_cast<int>(values.size()) - 1;
  const int rhs_degree = static_cast<int>(rhs.size()) - 1;
  const int expected_degree = std::min(values_degree + rhs_degree, degree);
  EXPECT_EQ(truncated_product(left.data(), values_degree, rhs.data(), rhs_degree, degree), expected_degree);
  const auto above = static_cast<std::size_t>(expected_degree) + 1;
  EXPECT_EQ(left[above], SENTINEL) << "an entry above the product was written";
  left.resize(static_cast<std::size_t>(expected_degree) + 1);
  return left;
}

/// The oracle's answer modulo the kernel's modulus, on operands padded with zeros to the truncation degree.
Polynomial expected_product(int degree, const Polynomial& lhs, const Polynomial& rhs) {
  const int product_degree = std::min(static_cast<int>(lhs.size() + rhs.size()) - 2, degree);
  std::vector<std::int64_t> left(lhs.begin(), lhs.end());
  std::vector<std::int64_t> right(rhs.begin(), rhs.end());
  left.resize(static_cast<std::size_t>(degree) + 1, 0);
  right.resize(left.size(), 0);
  const std::vector<std::int64_t> product =
      testing::straightforward_product(left, right, degree, kernel.modulus.value());
  return Polynomial(product.begin(), product.begin() + product_degree + 1);
}

struct ProductCase {
  const char* name;
  int degree;
  Polynomial values;
  Polynomial rhs;
  Polynomial expected;
};

// Multiples of m and their neighbours, where a short quotient shows, up to the largest 64-bit x.
TEST(ModulusReduce, AgreesWithTheRemainder) {
  std::mt19937_64 rng(7);
  for (const std::uint64_t m : {2ULL, 3ULL, 998244353ULL, 1000000007ULL, 2013265921ULL, 2147483647ULL}) {
    const Modulus modulus(static_cast<std::uint32_t>(m));
    std::vector<std::uint64_t> xs = {
        0, 1, m - 1, m, m + 1, (m - 1) * (m - 1), ~0ULL, ~0ULL - m, ~0ULL / m * m, ~0ULL / m * m - 1};
    for (int i = 0; i < 1000; ++i) {
      const std::uint64_t multiple = rng() / m * m;
      xs.insert(xs.end(), {multiple, multiple - 1, rng()});
    }
    for (const std::uint64_t x : xs) {
      ASSERT_EQ(modulus.reduce(x), x % m) << x << " mod " << m;
    }
  }
}

/// Switches to the AVX2 kernel or the plain one for a test, skipping where AVX2 is missing.
class KernelChoice {
 public:
  /// @return whether the kernel can run here
  bool choose(bool avx2) {
    if (avx2 && !__builtin_cpu_supports("avx2")) {
      return false;
    }
    kernel.avx2 = avx2;
    return true;
  }
  ~KernelChoice() { kernel.avx2 = saved_; }

 private:
  bool saved_ = kernel.avx2;
};

std::string kernel_name(bool avx2) { return avx2 ? "Avx2" : "Plain"; }

/// Runs with each kernel the processor has, at the default modulus.
class Multiply : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!kernel_.choose(GetParam())) {
      GTEST_SKIP() << "no AVX2 here";
    }
  }

 private:
  KernelChoice kernel_;
};

INSTANTIATE_TEST_SUITE_P(Kernels, Multiply, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& choice) { return kernel_name(choice.param); });

/// Runs with each kernel and modulus: 1000000007 folds every 17 rows, 2147483647 (above 2^30)
/// every 3, and 2 never, so a sum folded too late or too early shows in one of them.
class MultiplyModulo : public ::testing::TestWithParam<std::tuple<bool, Residue>> {
 protected:
  void SetUp() override {
    if (!kernel_.choose(std::get<0>(GetParam()))) {
      GTEST_SKIP() << "no AVX2 here";
    }
    kernel.modulus = Modulus(std::get<1>(GetParam()));
  }
  void TearDown() override { kernel.modulus = saved_modulus_; }

 private:
  KernelChoice kernel_;
  Modulus saved_modulus_ = kernel.modulus;
};

INSTANTIATE_TEST_SUITE_P(KernelsAndModuli, MultiplyModulo,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(DEFAULT_MODULUS, Residue{2147483647}, Residue{2})),
                         [](const ::testing::TestParamInfo<std::tuple<bool, Residue>>& choice) {
                           return kernel_name(std::get<0>(choice.param)) + "Modulo" +
                                  std::to_string(std::get<1>(choice.param));
                         });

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

// Degrees past 16 and 32 cross the points where the unreduced sums are folded at 1000000007.
TEST_P(MultiplyModulo, MatchesStraightforwardOnEverySmallDegreePair) {
  const Residue p = kernel.modulus.value();
  std::mt19937 rng(5);
  std::uniform_int_distribution<Residue> residue(0, p - 1);
  constexpr int LARGEST = 40;
  for (int values_degree = 0; values_degree <= LARGEST; ++values_degree) {
    for (int rhs_degree = 0; rhs_degree <= LARGEST; ++rhs_degree) {
      const int full = values_degree + rhs_degree;
      for (const int degree : {std::max(values_degree, rhs_degree), full / 2 + 1, full, full + 3}) {
        if (degree < std::max(values_degree, rhs_degree)) {
          continue;
        }
        for (const bool largest_residues : {true, false}) {
          Polynomial lhs(static_cast<std::size_t>(values_degree) + 1, p - 1);
          Polynomial rhs(static_cast<std::size_t>(rhs_degree) + 1, p - 1);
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

// A leaf child's factor 1 + x, on every degree up to past a vector's width, with the largest
// residues and random ones, truncated above the product or at its top or below it.
TEST_P(MultiplyModulo, OnePlusXMatchesTheStraightforwardProduct) {
  const Residue p = kernel.modulus.value();
  std::mt19937 rng(7);
  std::uniform_int_distribution<Residue> residue(0, p - 1);
  for (int degree = 0; degree <= 40; ++degree) {
    for (const int limit : {degree, degree + 1, degree + 5}) {
      for (const bool largest_residues : {true, false}) {
        Polynomial values(static_cast<std::size_t>(degree) + 1, p - 1);
        if (!largest_residues) {
          std::generate(values.begin(), values.end(), [&] { return residue(rng); });
        }
        const Polynomial expected = expected_product(limit, values, {1, 1});
        values.resize(static_cast<std::size_t>(limit) + 1);
        const int product_degree = multiply_by_one_plus_x(values.data(), degree, limit, kernel.modulus, kernel.avx2);
        ASSERT_EQ(product_degree, std::min(degree + 1, limit)) << "degree " << degree << ", limit " << limit;
        values.resize(static_cast<std::size_t>(product_degree) + 1);
        ASSERT_EQ(values, expected) << "degree " << degree << ", limit " << limit;
      }
    }
  }
}

// Truncation degrees up to 204, and a few up to 3000, past the blocks the product is made in.
TEST_P(MultiplyModulo, MatchesStraightforwardOnRandomOperands) {
  const Residue p = kernel.modulus.value();
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<Residue> residue(0, p - 1);
  std::uniform_int_distribution<int> any_degree(0, LARGEST_DEGREE);
  std::uniform_int_distribution<int> long_degree(1000, 3000);
  // One coefficient in eight is p−1, the largest term the sums can meet.
  const auto coefficient = [&] { return rng() % 8 == 0 ? p - 1 : residue(rng); };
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
