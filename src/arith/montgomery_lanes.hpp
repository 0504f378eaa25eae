// Montgomery arithmetic modulo a prime below 2^31 on eight residues at a time, with AVX2: what the
// transforms' butterflies and the carriers' recovery share.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace nolone {

/// Eight residues modulo p at a time, with the same bounds as TransformPrime's own arithmetic.
/// Each result below 2p is brought below p by taking the smaller of r and r − p as unsigned
/// numbers: r − p wraps past 2^32 exactly when r < p.
struct Lanes {
  __m256i prime;
  __m256i negated_inverse;

  [[gnu::target("avx2")]] __m256i below_prime(__m256i r) const {
    return _mm256_min_epu32(r, _mm256_sub_epi32(r, prime));
  }
  /// (a + b) mod p for a, b < p: their sum is below 2^32.
  [[gnu::target("avx2")]] __m256i add(__m256i a, __m256i b) const { return below_prime(_mm256_add_epi32(a, b)); }
  /// (a − b) mod p for a, b < p, as a − b + p, below 2p.
  [[gnu::target("avx2")]] __m256i subtract(__m256i a, __m256i b) const {
    return below_prime(_mm256_add_epi32(_mm256_sub_epi32(a, b), prime));
  }
  /// a·b·2^−32 mod p for a < 2^32, b < p: TransformPrime::multiply on the even lanes and on the
  /// odd ones, whose results land in the high halves of 64-bit lanes.
  [[gnu::target("avx2")]] __m256i multiply(__m256i a, __m256i b) const { return below_prime(multiply_unreduced(a, b)); }
  /// a·b·2^−32 mod p, or that plus p, for a < 2^32 and b < p: below a·b/2^32 + p < 2p, as
  /// a·b + m·p < 2^64 for m < 2^32. The transforms of primes below 2^30 keep it so.
  [[gnu::target("avx2")]] __m256i multiply_unreduced(__m256i a, __m256i b) const {
    const __m256i product_even = _mm256_mul_epu32(a, b);
    const __m256i product_odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    const __m256i sum_even =
        _mm256_add_epi64(product_even, _mm256_mul_epu32(_mm256_mul_epu32(product_even, negated_inverse), prime));
    const __m256i sum_odd =
        _mm256_add_epi64(product_odd, _mm256_mul_epu32(_mm256_mul_epu32(product_odd, negated_inverse), prime));
    return _mm256_blend_epi32(_mm256_srli_epi64(sum_even, 32), sum_odd, 0b10101010);
  }
};

[[gnu::target("avx2")]] inline Lanes lanes_of(std::uint32_t prime, std::uint32_t negated_inverse) {
  return {_mm256_set1_epi32(static_cast<int>(prime)), _mm256_set1_epi32(static_cast<int>(negated_inverse))};
}

[[gnu::target("avx2")]] inline __m256i load(const std::uint32_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}
[[gnu::target("avx2")]] inline void store(std::uint32_t* to, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
}

}  // namespace nolone
