// The transforms of one prime on their own, against sums evaluated directly: the radix-4 kernel
// of primes below 2^30 and the radix-2 ones (AVX2 and plain), at every length up to 2^16.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arith/number_transform.hpp"
#include "arith/prime_test.hpp"

namespace nolone {
namespace {

/// Runs each test with the AVX2 butterflies and without, modulo primes below 2^30 (998244353,
/// 469762049, 167772161, 7340033 = 7·2^20 + 1) and at or above it (2013265921, 1811939329).
class Transforms : public ::testing::TestWithParam<std::tuple<bool, std::uint32_t>> {
 protected:
  void SetUp() override {
    if (std::get<0>(GetParam()) && !__builtin_cpu_supports("avx2")) {
      GTEST_SKIP() << "no AVX2 here";
    }
  }

  static std::uint32_t prime_value() { return std::get<1>(GetParam()); }

  /// `length` residues in Montgomery form, one in three p − 1 (the largest), the rest random.
  std::vector<std::uint32_t> random_montgomery(std::size_t length) {
    const std::uint32_t p = prime_value();
    std::vector<std::uint32_t> values(length);
    for (std::uint32_t& value : values) {
      value = prime_.to_montgomery(rng_() % 3 == 0 ? p - 1 : static_cast<std::uint32_t>(rng_() % p));
    }
    return values;
  }

  /// x·2^−32 mod p: a residue out of Montgomery form.
  std::uint32_t plain(std::uint32_t x) const { return prime_.multiply(x, 1); }

  /// The longest length these tests reach with this prime.
  std::size_t longest() const { return std::min(prime_.longest(), std::size_t{1} << 16); }

  TransformPrime prime_{prime_value(), find_primitive_root(prime_value()), std::get<0>(GetParam())};
  std::mt19937 rng_{4242};
};

INSTANTIATE_TEST_SUITE_P(KernelsAndPrimes, Transforms,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(998244353U, 469762049U, 167772161U, 7340033U,
                                                              2013265921U, 1811939329U)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, std::uint32_t>>& choice) {
                           return std::string(std::get<0>(choice.param) ? "Avx2" : "Plain") + "Modulo" +
                                  std::to_string(std::get<1>(choice.param));
                         });

/// `index` with its lowest `bits` bits reversed.
std::size_t bit_reversed(std::size_t index, int bits) {
  std::size_t reversed = 0;
  for (int b = 0; b < bits; ++b) {
    reversed |= ((index >> b) & 1) << (bits - 1 - b);
  }
  return reversed;
}

// Entry r of the forward transform is the sum of x_j·w^(j·k), k the bit reversal of r and w the
// primitive L-th root g^((p−1)/L): checked at every entry up to 2^8, at about 64 spread ones beyond.
TEST_P(Transforms, ForwardEvaluatesAtTheRootsInBitReversedOrder) {
  const std::uint32_t p = prime_value();
  const std::uint32_t generator = find_primitive_root(p);
  for (std::size_t length = 1; length <= longest(); length *= 2) {
    const std::vector<std::uint32_t> input = random_montgomery(length);
    std::vector<std::uint32_t> transformed = input;
    prime_.forward(transformed);
    const std::uint64_t root = power_mod(generator, (p - 1) / length, p);
    const int bits = std::countr_zero(length);
    const std::size_t step = std::max<std::size_t>(1, length / 64);
    for (std::size_t r = 0; r < length; r += (length <= 256 ? 1 : step + r % 7)) {
      const std::uint64_t w = power_mod(root, bit_reversed(r, bits), p);
      std::uint64_t sum = 0;
      std::uint64_t power = 1;
      for (std::size_t j = 0; j < length; ++j) {
        sum = (sum + plain(input[j]) * power) % p;
        power = power * w % p;
      }
      ASSERT_LT(transformed[r], p) << "length " << length << ", entry " << r;
      ASSERT_EQ(plain(transformed[r]), sum) << "length " << length << ", entry " << r;
    }
  }
}

// Forward, then inverse scaled by 1/L, gives back the residues, plainly and below p, at every
// length; forward_from_half gives what forward gives on the zero-padded polynomial.
TEST_P(Transforms, InverseUndoesForwardAndHalvesExtend) {
  for (std::size_t length = 1; length <= longest(); length *= 2) {
    std::vector<std::uint32_t> values = random_montgomery(length);
    const std::vector<std::uint32_t> input = values;
    prime_.forward(values);
    prime_.inverse(values, prime_.inverse_length(length));
    for (std::size_t t = 0; t < length; ++t) {
      ASSERT_EQ(values[t], plain(input[t])) << "length " << length << ", entry " << t;
    }
    if (2 * length > prime_.longest()) {
      continue;
    }
    std::vector<std::uint32_t> padded = input;
    padded.resize(2 * length, 0);
    std::vector<std::uint32_t> from_half = input;
    prime_.forward(from_half);
    from_half.insert(from_half.end(), input.begin(), input.end());
    prime_.forward(padded);
    prime_.forward_from_half(from_half);
    ASSERT_EQ(from_half, padded) << "length " << length;
  }
}

// Two transforms multiplied entry by entry, summed over four pairs and transformed back, make
// the sum of the cyclic convolutions: every entry up to 2^11, 16 spread ones beyond.
TEST_P(Transforms, SumsOfProductsAreCyclicConvolutions) {
  const std::uint32_t p = prime_value();
  for (std::size_t length = 1; length <= longest(); length *= 2) {
    std::vector<std::uint32_t> sums(length, 0);
    std::vector<std::uint64_t> expected(length, 0);
    const std::size_t step = length <= 2048 ? 1 : length / 16 + 1;
    for (int pair = 0; pair < 4; ++pair) {
      std::vector<std::uint32_t> a = random_montgomery(length);
      std::vector<std::uint32_t> b = random_montgomery(length);
      for (std::size_t t = 0; t < length; t += step) {
        for (std::size_t i = 0; i < length; ++i) {
          const std::size_t j = (t + length - i) % length;
          expected[t] = (expected[t] + std::uint64_t{plain(a[i])} * plain(b[j])) % p;
        }
      }
      prime_.forward(a);
      prime_.forward(b);
      prime_.add_products(sums, a, b);
    }
    // The products of two residues in Montgomery form are in Montgomery form: 1/L brings them out.
    prime_.inverse(sums, prime_.inverse_length(length));
    for (std::size_t t = 0; t < length; t += step) {
      ASSERT_EQ(sums[t], expected[t]) << "length " << length << ", entry " << t;
    }
  }
}

}  // namespace
}  // namespace nolone
