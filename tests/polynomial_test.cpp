// Products of polynomials of any length, and matrices of them, against the product taken term
// by term with one remainder a term: through one prime's transform, through three primes, in
// pieces, and mixed with term-by-term products.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arith/carrier_combination.hpp"
#include "arith/number_transform.hpp"
#include "arith/prime_test.hpp"
#include "arith/product_context.hpp"
#include "arith/products.hpp"

namespace nolone {
namespace {

/// a × b truncated at degree `limit`, modulo m, one remainder a term, without top zeros.
Polynomial schoolbook(const Polynomial& a, const Polynomial& b, int limit, std::uint64_t m) {
  if (a.empty() || b.empty() || limit < 0) {
    return {};
  }
  const std::size_t length = std::min(a.size() + b.size() - 1, static_cast<std::size_t>(limit) + 1);
  std::vector<std::uint64_t> sums(length, 0);
  for (std::size_t i = 0; i < a.size() && i < length; ++i) {
    for (std::size_t j = 0; j < b.size() && i + j < length; ++j) {
      sums[i + j] = (sums[i + j] + std::uint64_t{a[i]} * b[j]) % m;
    }
  }
  Polynomial product(sums.begin(), sums.end());
  while (!product.empty() && product.back() == 0) {
    product.pop_back();
  }
  return product;
}

/// (x + y) mod m, for residues x and y of the polynomials' coefficients, trimmed.
Polynomial sum_of(const Polynomial& x, const Polynomial& y, std::uint64_t m) {
  Polynomial sum(std::max(x.size(), y.size()), 0);
  for (std::size_t t = 0; t < sum.size(); ++t) {
    const std::uint64_t total = std::uint64_t{t < x.size() ? x[t] : 0} + (t < y.size() ? y[t] : 0);
    sum[t] = static_cast<Residue>(total % m);
  }
  while (!sum.empty() && sum.back() == 0) {
    sum.pop_back();
  }
  return sum;
}

/// Runs each test with the AVX2 butterflies and without, modulo one of: a prime whose own
/// transform reaches every length here (998244353), one whose transform reaches only 32
/// (97 = 3·2^5 + 1), primes that take the three carriers (1000000007, and 2147483647, whose sums
/// come closest to their product), the smallest modulus and an even composite. Restores what
/// the tests lower.
class Products : public ::testing::TestWithParam<std::tuple<bool, Residue>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) && !__builtin_cpu_supports("avx2")) {
      GTEST_SKIP() << "no AVX2 here";
    }
    options_.avx2_transforms = std::get<0>(GetParam());
  }

  static Residue modulus() { return std::get<1>(GetParam()); }

  /// Products with a shorter operand of `size` coefficients or more go through transforms.
  void lower_thresholds(int size) { set_thresholds(size, size); }

  /// Products made alone go through transforms from `lone` coefficients on, those of a matrix
  /// product of several from `shared` on.
  void set_thresholds(int lone, int shared) {
    options_.set_every_threshold(lone);
    options_.shared_transform_threshold = shared;
    options_.shared_carrier_transform_threshold = shared;
    context_.reset();
  }

  /// Transforms no longer than `length` make the products.
  void limit_transforms(std::size_t length) {
    options_.longest_transform = length;
    context_.reset();
  }

  /// The products' context, made afresh when the options change.
  ProductContext& context() {
    if (!context_) {
      context_.emplace(options_, modulus());
    }
    return *context_;
  }

  Polynomial multiply(const Polynomial& a, const Polynomial& b, int limit) {
    return multiply_polynomials(context(), a, b, limit);
  }

  /// A polynomial of `size` coefficients whose top one is not zero; one in four is m − 1.
  Polynomial random_polynomial(std::size_t size) {
    const Residue m = modulus();
    Polynomial poly(size);
    for (Residue& coefficient : poly) {
      coefficient = rng_() % 4 == 0 ? m - 1 : static_cast<Residue>(rng_() % m);
    }
    if (size > 0 && poly.back() == 0) {
      poly.back() = m - 1;
    }
    return poly;
  }

  std::mt19937 rng_{20261215};

 private:
  ProductOptions options_;
  std::optional<ProductContext> context_;
};

INSTANTIATE_TEST_SUITE_P(KernelsAndModuli, Products,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(Residue{998244353}, Residue{97}, Residue{1000000007},
                                                              Residue{2147483647}, Residue{2}, Residue{1000000000})),
                         [](const ::testing::TestParamInfo<std::tuple<bool, Residue>>& choice) {
                           return std::string(std::get<0>(choice.param) ? "Avx2" : "Plain") + "Modulo" +
                                  std::to_string(std::get<1>(choice.param));
                         });

// Every product through a transform, whole and truncated below the top.
TEST_P(Products, TransformMatchesSchoolbookOnEverySmallSizePair) {
  lower_thresholds(1);
  for (std::size_t a_size = 1; a_size <= 40; ++a_size) {
    for (std::size_t b_size = 1; b_size <= 40; ++b_size) {
      const Polynomial a = random_polynomial(a_size);
      const Polynomial b = random_polynomial(b_size);
      const auto full = static_cast<int>(a_size + b_size - 2);
      for (const int limit : {full, full / 2, 0}) {
        ASSERT_EQ(multiply(a, b, limit), schoolbook(a, b, limit, modulus()))
            << a_size << " x " << b_size << " coefficients, truncated at " << limit;
      }
    }
  }
}

// Either side of the threshold, with operands long enough that a transform is long (the length
// of the longest operand decides it, not of the shorter one).
TEST_P(Products, MatchesSchoolbookAcrossTheThreshold) {
  lower_thresholds(16);
  for (const std::size_t a_size : {15, 16, 17, 300}) {
    for (const std::size_t b_size : {15, 16, 17, 150, 1000}) {
      const Polynomial a = random_polynomial(a_size);
      const Polynomial b = random_polynomial(b_size);
      for (const int limit : {static_cast<int>(a_size + b_size), 200}) {
        ASSERT_EQ(multiply(a, b, limit), schoolbook(a, b, limit, modulus()))
            << a_size << " x " << b_size << " coefficients, truncated at " << limit;
      }
    }
  }
}

// Transforms no longer than 16: longer products are made of pieces of 8 coefficients.
TEST_P(Products, MatchesSchoolbookInPieces) {
  lower_thresholds(2);
  limit_transforms(16);
  for (const std::size_t a_size : {7, 9, 17, 64, 129}) {
    for (const std::size_t b_size : {8, 16, 33, 100}) {
      const Polynomial a = random_polynomial(a_size);
      const Polynomial b = random_polynomial(b_size);
      for (const int limit : {static_cast<int>(a_size + b_size), 50, 8}) {
        ASSERT_EQ(multiply(a, b, limit), schoolbook(a, b, limit, modulus()))
            << a_size << " x " << b_size << " coefficients, truncated at " << limit;
      }
    }
  }
}

// Operand sizes drawn around the thresholds, with empty entries: every entry mixes long pairs
// (summed in the transformed domain) and short ones (term by term), and a short pair may make
// an entry longer than the transform. With the threshold of matrix products below that of
// products made alone, a pair between the two is long in a matrix, and only there.
TEST_P(Products, MatricesMatchSumsOfSingleProducts) {
  const Residue m = modulus();
  const std::size_t sizes[] = {0, 1, 5, 7, 8, 9, 30, 70, 200};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(sizes) - 1);
  for (int round = 0; round < 80; ++round) {
    if (round % 40 == 0) {
      set_thresholds(round == 0 ? 8 : 70, 8);
    }
    const int columns = round % 2 == 0 ? 3 : 1;
    const int limit = round % 4 < 2 ? 1000 : 60;
    std::vector<Polynomial> a(9);
    std::vector<Polynomial> b(static_cast<std::size_t>(3 * columns));
    for (Polynomial& poly : a) {
      poly = random_polynomial(sizes[pick(rng_)]);
    }
    for (Polynomial& poly : b) {
      poly = random_polynomial(sizes[pick(rng_)]);
    }
    std::vector<Polynomial> c(static_cast<std::size_t>(3 * columns), Polynomial{7});
    multiply_matrices(context(), a, b, c, 3, 3, columns, limit);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < columns; ++j) {
        Polynomial expected;
        for (int k = 0; k < 3; ++k) {
          expected = sum_of(expected,
                            schoolbook(a[static_cast<std::size_t>(3 * i + k)],
                                       b[static_cast<std::size_t>(k * columns + j)], limit, m),
                            m);
        }
        ASSERT_EQ(c[static_cast<std::size_t>(i * columns + j)], expected)
            << "round " << round << ", entry (" << i << ", " << j << ")";
      }
    }
  }
}

// A product that takes a matrix or a column with the transforms its own product kept, on either
// side, gives what it gives without them: the kept transforms are of the same length as the new
// product's, or half or a quarter of it, or made where an entry was truncated or had a short
// product in it.
TEST_P(Products, KeptTransformsGiveTheSameProducts) {
  lower_thresholds(8);
  const std::size_t sizes[] = {0, 1, 9, 16, 30, 70, 200};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(sizes) - 1);
  int entries_kept = 0;
  int column_entries_kept = 0;
  for (int round = 0; round < 40; ++round) {
    const int columns = round % 2 == 0 ? 3 : 1;
    const int limit = round % 4 < 2 ? 1000 : 150;
    std::vector<Polynomial> a(9);
    std::vector<Polynomial> b(9);
    std::vector<Polynomial> d(static_cast<std::size_t>(3 * columns));
    for (std::vector<Polynomial>* matrix : {&a, &b, &d}) {
      for (Polynomial& poly : *matrix) {
        poly = random_polynomial(sizes[pick(rng_)]);
      }
    }
    std::vector<Polynomial> c(9);
    KeptTransforms kept;
    multiply_matrices(context(), a, b, c, 3, 3, 3, limit, nullptr, nullptr, &kept);
    std::vector<Polynomial> c_again(9);
    multiply_matrices(context(), a, b, c_again, 3, 3, 3, limit);
    ASSERT_EQ(c, c_again) << "round " << round;
    for (const std::vector<std::uint32_t>& values : kept.values) {
      entries_kept += values.empty() ? 0 : 1;
    }
    std::vector<Polynomial> fresh(static_cast<std::size_t>(3 * columns));
    std::vector<Polynomial> from_kept(static_cast<std::size_t>(3 * columns));
    KeptTransforms product_kept;
    multiply_matrices(context(), c, d, fresh, 3, 3, columns, limit);
    multiply_matrices(context(), c, d, from_kept, 3, 3, columns, limit, &kept, nullptr, &product_kept);
    ASSERT_EQ(from_kept, fresh) << "round " << round;
    // That product's own transforms, a column's or a matrix's, taken on the right.
    std::vector<Polynomial> fresh_again(static_cast<std::size_t>(3 * columns));
    std::vector<Polynomial> kept_again(static_cast<std::size_t>(3 * columns));
    multiply_matrices(context(), a, fresh, fresh_again, 3, 3, columns, limit);
    multiply_matrices(context(), a, fresh, kept_again, 3, 3, columns, limit, nullptr, &product_kept);
    ASSERT_EQ(kept_again, fresh_again) << "round " << round;
    for (const std::vector<std::uint32_t>& values : product_kept.values) {
      (columns == 1 ? column_entries_kept : entries_kept) += values.empty() ? 0 : 1;
    }
    // The same matrix as the right operand.
    std::vector<Polynomial> fresh_on_right(9);
    std::vector<Polynomial> kept_on_right(9);
    multiply_matrices(context(), b, c, fresh_on_right, 3, 3, 3, limit);
    multiply_matrices(context(), b, c, kept_on_right, 3, 3, 3, limit, nullptr, &kept);
    ASSERT_EQ(kept_on_right, fresh_on_right) << "round " << round;
  }
  if (modulus() == 998244353) {
    // The transforms were kept, a matrix's and a column's, so the later products used them.
    EXPECT_GT(entries_kept, 0);
    EXPECT_GT(column_entries_kept, 0);
  }
}

// Results carry no zero top coefficients, whether the operands did or the sum cancels.
TEST_P(Products, TrimsZeroTops) {
  const Residue m = modulus();
  lower_thresholds(1);
  const Polynomial one_plus_x = {1, 1};
  const Polynomial one_minus_x = {1, m - 1};
  const Polynomial padded = {1, 1, 0, 0};
  EXPECT_EQ(multiply(one_plus_x, one_minus_x, 5), schoolbook(one_plus_x, one_minus_x, 5, m));
  EXPECT_EQ(multiply(padded, padded, 10), schoolbook(one_plus_x, one_plus_x, 10, m));
  EXPECT_EQ(multiply({}, padded, 10), Polynomial{});
  EXPECT_EQ(multiply({0, 1}, {0, 1}, 1), Polynomial{});
  // (1 + x)·(1 + x) + (1 + x)·(−1 − x) as a 1 × 2 by 2 × 1 product: zero, so empty.
  const std::vector<Polynomial> row = {one_plus_x, one_plus_x};
  const std::vector<Polynomial> column = {one_plus_x, {m - 1, m - 1}};
  std::vector<Polynomial> c(1);
  multiply_matrices(context(), row, column, c, 1, 2, 1, 10);
  EXPECT_EQ(c[0], Polynomial{});
}

// Exact counts switch moduli case by case: each product must use the transform of the modulus
// of the moment (998244353 and 7340033 = 7·2^20 + 1 their own, 1000000007 the carriers').
TEST(TransformPrimes, FollowTheModulusFromProductToProduct) {
  ProductOptions options;
  options.set_every_threshold(1);
  ProductContext context(options);
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    const Residue m = std::array<Residue, 3>{998244353, 7340033, 1000000007}[static_cast<std::size_t>(round % 3)];
    context.set_modulus(m);
    Polynomial a(150);
    Polynomial b(90);
    for (Residue& coefficient : a) {
      coefficient = static_cast<Residue>(rng() % m);
    }
    for (Residue& coefficient : b) {
      coefficient = static_cast<Residue>(rng() % m);
    }
    a.back() = 1;
    b.back() = 1;
    EXPECT_EQ(multiply_polynomials(context, a, b, 300), schoolbook(a, b, 300, m))
        << "round " << round << ", modulo " << m;
  }
}

TEST(TransformPrimes, FindsPrimesBelow2To32) {
  const auto by_trial_division = [](std::uint32_t n) {
    if (n < 2) {
      return false;
    }
    for (std::uint64_t f = 2; f * f <= n; ++f) {
      if (n % f == 0) {
        return false;
      }
    }
    return true;
  };
  // The small numbers, those around 2^31, and strong pseudoprimes to base 2 (2047, 3215031751).
  std::vector<std::uint32_t> numbers = {2047, 3215031751U, 4294967291U, 4294967295U};
  for (std::uint32_t n = 0; n < 5000; ++n) {
    numbers.insert(numbers.end(), {n, 2147483647U - n, 2147483648U + n});
  }
  for (const std::uint32_t n : numbers) {
    ASSERT_EQ(is_prime(n), by_trial_division(n)) << n;
  }
}

// The carriers reach CARRIER_LONGEST and run the radix-4 kernel (below 2^30); their recovery,
// plain and with AVX2 (eleven entries: a block of eight and three left over), gives back, modulo
// several targets, the largest sum a matrix product makes through them (MOST_INNER products of
// CARRIER_LONGEST / 2 terms, each (2^31 − 2)^2), the largest x below their product, and others.
TEST(TransformPrimes, CarriersReachTheirLongestAndRecoverTheWorstSum) {
  ProductContext context;
  for (const TransformPrime& prime : context.carriers()) {
    EXPECT_TRUE(is_prime(prime.value())) << prime.value();
    EXPECT_LT(prime.value(), std::uint32_t{1} << 30) << prime.value();
    EXPECT_GE(prime.longest(), CARRIER_LONGEST) << prime.value();
  }
  using Wide = unsigned __int128;
  const Wide worst_term = Wide{2147483646} * 2147483646;
  const Wide worst_sum = Wide{MOST_INNER} * (CARRIER_LONGEST / 2) * worst_term;
  ASSERT_LT(worst_sum, CARRIER_PRODUCT);
  const Wide values[] = {worst_sum, worst_sum - 1, CARRIER_PRODUCT - 1, (Wide{1} << 64) + 5, Wide{1} << 85, 0, 1};
  for (const Residue target : {Residue{2147483647}, Residue{1000000007}, Residue{1000000000}, Residue{2}}) {
    for (const bool avx2 : {false, true}) {
      if (avx2 && !__builtin_cpu_supports("avx2")) {
        continue;
      }
      const CarrierCombination combination{Modulus(target), avx2};
      for (const Wide x : values) {
        std::array<std::vector<std::uint32_t>, 3> residues;
        for (std::size_t p = 0; p < 3; ++p) {
          residues[p].assign(11, static_cast<std::uint32_t>(x % CARRIER_PRIMES[p]));
        }
        const auto expected = static_cast<Residue>(x % target);
        EXPECT_EQ(combination.combine(residues[0][0], residues[1][0], residues[2][0]), expected);
        std::vector<Residue> sums(11, 1 % target);
        combination.add_combined(residues[0], residues[1], residues[2], sums);
        for (const Residue sum : sums) {
          ASSERT_EQ(sum, static_cast<Residue>((Wide{expected} + 1) % target))
              << "modulo " << target << (avx2 ? ", AVX2" : ", plain");
        }
      }
    }
  }
}

// The worst sum itself through the transforms: a row of MOST_INNER operands times a column of
// as many, each of CARRIER_LONGEST / 2 coefficients p − 1 modulo p = 2^31 − 1, so every product
// of coefficients is (p − 1)^2, the largest, and the transform is the carriers' longest. As
// (p − 1)^2 ≡ 1, coefficient t is MOST_INNER times the number of pairs of degrees summing to t.
TEST(TransformPrimes, CarriersRecoverTheLongestSumsOfTheLargestResidues) {
  constexpr Residue m = 2147483647;
  constexpr std::size_t size = CARRIER_LONGEST / 2;
  const std::vector<Polynomial> row(MOST_INNER, Polynomial(size, m - 1));
  // One kernel, the default: the size of the sums matters only to the recovery, which the test
  // above runs with both; the plain transforms of 2^23 would take most of the suite's time.
  ProductContext context(ProductOptions{}, m);
  std::vector<Polynomial> c(1);
  multiply_matrices(context, row, row, c, 1, MOST_INNER, 1, static_cast<int>(2 * size));
  ASSERT_EQ(c[0].size(), 2 * size - 1);
  EXPECT_EQ(context.work().carrier_butterflies, context.work().butterflies);
  EXPECT_GT(context.work().butterflies, 0U);
  for (std::size_t t = 0; t < c[0].size(); ++t) {
    const std::uint64_t pairs = std::min(t + 1, 2 * size - 1 - t);
    ASSERT_EQ(c[0][t], MOST_INNER * pairs % m) << "coefficient " << t;
  }
}

}  // namespace
}  // namespace nolone
