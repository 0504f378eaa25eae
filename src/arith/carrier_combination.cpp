// Recovery of residues modulo any modulus from three carrier primes.
#include "arith/carrier_combination.hpp"

#include <immintrin.h>

#include "arith/montgomery_lanes.hpp"
#include "arith/number_transform.hpp"
#include "arith/prime_test.hpp"

namespace nolone {

namespace {

/// r0 + q0·t1 + f·t2 on the even 32-bit lanes of each, in 64-bit lanes, with q0 and f below
/// 2^31 in the even lanes of `first_value` and `first_two`: below q0·q1 + 2^31·q2 < 2^59 + 2^59
/// for the digits CarrierCombination makes.
[[gnu::target("avx2")]] __m256i combined_digits(__m256i r0, __m256i t1, __m256i t2, __m256i first_value,
                                                __m256i first_two) {
  return _mm256_add_epi64(_mm256_and_si256(r0, _mm256_set1_epi64x(0xFFFFFFFF)),
                          _mm256_add_epi64(_mm256_mul_epu32(t1, first_value), _mm256_mul_epu32(t2, first_two)));
}

}  // namespace

CarrierCombination::CarrierCombination(const Modulus& target, bool avx2)
    : target_(target),
      first_(CARRIER_PRIMES[0]),
      second_(CARRIER_PRIMES[1]),
      third_(CARRIER_PRIMES[2]),
      avx2_(avx2),
      first_inverse_(power_mod(CARRIER_PRIMES[0], CARRIER_PRIMES[1] - 2, CARRIER_PRIMES[1])),
      low_inverse_(power_mod(std::uint64_t{CARRIER_PRIMES[0]} * CARRIER_PRIMES[1] % CARRIER_PRIMES[2],
                             CARRIER_PRIMES[2] - 2, CARRIER_PRIMES[2])),
      first_two_modulo_target_(std::uint64_t{CARRIER_PRIMES[0]} * CARRIER_PRIMES[1] % target.value()) {
  // Montgomery arithmetic needs no roots of unity: the primitive root given is never used.
  const TransformPrime second(CARRIER_PRIMES[1], 1, false);
  const TransformPrime third(CARRIER_PRIMES[2], 1, false);
  second_negated_inverse_ = second.negated_inverse();
  third_negated_inverse_ = third.negated_inverse();
  first_inverse_montgomery_ = second.to_montgomery(static_cast<std::uint32_t>(first_inverse_));
  one_third_ = third.to_montgomery(1);
  first_third_montgomery_ = third.to_montgomery(CARRIER_PRIMES[0] % CARRIER_PRIMES[2]);
  low_inverse_montgomery_ = third.to_montgomery(static_cast<std::uint32_t>(low_inverse_));
}

void CarrierCombination::add_combined(std::span<const std::uint32_t> r0, std::span<const std::uint32_t> r1,
                                      std::span<const std::uint32_t> r2, std::span<Residue> sums) const {
  std::size_t done = 0;
  if (avx2_) {
    done = sums.size() & ~std::size_t{7};
    add_combined_avx2(r0.data(), r1.data(), r2.data(), sums.data(), done);
  }
  for (std::size_t t = done; t < sums.size(); ++t) {
    sums[t] = target_.add(sums[t], combine(r0[t], r1[t], r2[t]));
  }
}

[[gnu::target("avx2")]] void CarrierCombination::add_combined_avx2(const std::uint32_t* r0, const std::uint32_t* r1,
                                                                   const std::uint32_t* r2, Residue* sums,
                                                                   std::size_t count) const {
  const Lanes second_lanes = lanes_of(CARRIER_PRIMES[1], second_negated_inverse_);
  const Lanes third_lanes = lanes_of(CARRIER_PRIMES[2], third_negated_inverse_);
  const __m256i first_inverse = _mm256_set1_epi32(static_cast<int>(first_inverse_montgomery_));
  const __m256i one_third = _mm256_set1_epi32(static_cast<int>(one_third_));
  const __m256i first_third = _mm256_set1_epi32(static_cast<int>(first_third_montgomery_));
  const __m256i low_inverse = _mm256_set1_epi32(static_cast<int>(low_inverse_montgomery_));
  const __m256i first_value = _mm256_set1_epi32(static_cast<int>(first_.value()));
  const __m256i first_two = _mm256_set1_epi32(static_cast<int>(first_two_modulo_target_));
  alignas(32) std::uint64_t digits[8];
  for (std::size_t t = 0; t < count; t += 8) {
    const __m256i residue0 = load(r0 + t);
    // As combine: r0 < q0 < 2·q1 comes below q1 by one subtraction; a Montgomery product by
    // 1 (2^32 mod q2, in Montgomery form) reduces modulo q2.
    const __m256i t1 =
        second_lanes.multiply(second_lanes.subtract(load(r1 + t), second_lanes.below_prime(residue0)), first_inverse);
    const __m256i low_third =
        third_lanes.add(third_lanes.multiply(residue0, one_third), third_lanes.multiply(t1, first_third));
    const __m256i t2 = third_lanes.multiply(third_lanes.subtract(load(r2 + t), low_third), low_inverse);
    // The even entries, then the odd ones moved down.
    _mm256_store_si256(reinterpret_cast<__m256i*>(digits), combined_digits(residue0, t1, t2, first_value, first_two));
    _mm256_store_si256(reinterpret_cast<__m256i*>(digits + 4),
                       combined_digits(_mm256_srli_epi64(residue0, 32), _mm256_srli_epi64(t1, 32),
                                       _mm256_srli_epi64(t2, 32), first_value, first_two));
    for (std::size_t i = 0; i < 4; ++i) {
      sums[t + 2 * i] = target_.add(sums[t + 2 * i], target_.reduce(digits[i]));
      sums[t + 2 * i + 1] = target_.add(sums[t + 2 * i + 1], target_.reduce(digits[4 + i]));
    }
  }
}

}  // namespace nolone
