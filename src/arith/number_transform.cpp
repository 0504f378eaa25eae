// Number-theoretic transforms modulo primes below 2^31, the primes they run modulo, and the
// recovery of residues from three of them.
// Time: (L/2)·log2 L butterflies per transform of length L; finding a prime's primitive root
// takes a trial division of p − 1, at most 46 341 steps, once per modulus.
#include "arith/number_transform.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "arith/prime_test.hpp"

namespace nolone {

// The processor is asked directly: this may run before the runtime library has looked.
bool avx2_transform = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

namespace {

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
  [[gnu::target("avx2")]] __m256i multiply(__m256i a, __m256i b) const {
    const __m256i product_even = _mm256_mul_epu32(a, b);
    const __m256i product_odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    const __m256i sum_even =
        _mm256_add_epi64(product_even, _mm256_mul_epu32(_mm256_mul_epu32(product_even, negated_inverse), prime));
    const __m256i sum_odd =
        _mm256_add_epi64(product_odd, _mm256_mul_epu32(_mm256_mul_epu32(product_odd, negated_inverse), prime));
    return below_prime(_mm256_blend_epi32(_mm256_srli_epi64(sum_even, 32), sum_odd, 0b10101010));
  }
};

[[gnu::target("avx2")]] Lanes lanes_of(std::uint32_t prime, std::uint32_t negated_inverse) {
  return {_mm256_set1_epi32(static_cast<int>(prime)), _mm256_set1_epi32(static_cast<int>(negated_inverse))};
}

[[gnu::target("avx2")]] __m256i load(const std::uint32_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}
[[gnu::target("avx2")]] void store(std::uint32_t* to, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
}

/// The butterflies of a forward transform that span `half`, a multiple of 8, eight at a time.
[[gnu::target("avx2")]] void forward_stage_avx2(std::uint32_t* values, std::size_t length, std::size_t half,
                                                const std::uint32_t* twiddles, std::uint32_t prime,
                                                std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t start = 0; start < length; start += 2 * half) {
    std::uint32_t* const low = values + start;
    std::uint32_t* const high = low + half;
    for (std::size_t j = 0; j < half; j += 8) {
      const __m256i u = load(low + j);
      const __m256i v = load(high + j);
      store(low + j, lanes.add(u, v));
      store(high + j, lanes.multiply(lanes.subtract(u, v), load(twiddles + j)));
    }
  }
}

/// The butterflies of an inverse transform that span `half`, a multiple of 8, eight at a time.
[[gnu::target("avx2")]] void inverse_stage_avx2(std::uint32_t* values, std::size_t length, std::size_t half,
                                                const std::uint32_t* twiddles, std::uint32_t prime,
                                                std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t start = 0; start < length; start += 2 * half) {
    std::uint32_t* const low = values + start;
    std::uint32_t* const high = low + half;
    for (std::size_t j = 0; j < half; j += 8) {
      const __m256i u = load(low + j);
      const __m256i v = lanes.multiply(load(high + j), load(twiddles + j));
      store(low + j, lanes.add(u, v));
      store(high + j, lanes.subtract(u, v));
    }
  }
}

/// Two blocks of eight entries, a and b, rearranged so that the butterflies spanning 4, 2 or 1
/// within each block pair lane i of `low` with lane i of `high`; `join` undoes `split`.
struct BlockPair {
  __m256i low;
  __m256i high;
};
[[gnu::target("avx2")]] BlockPair split_by_4(__m256i a, __m256i b) {
  return {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)};
}
[[gnu::target("avx2")]] BlockPair split_by_2(__m256i a, __m256i b) {
  return {_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)};
}
[[gnu::target("avx2")]] BlockPair split_by_1(__m256i a, __m256i b) {
  constexpr int SWAP_NEIGHBOURS = 0xB1;
  constexpr int ODD_LANES = 0xAA;
  return {_mm256_blend_epi32(a, _mm256_shuffle_epi32(b, SWAP_NEIGHBOURS), ODD_LANES),
          _mm256_blend_epi32(_mm256_shuffle_epi32(a, SWAP_NEIGHBOURS), b, ODD_LANES)};
}
// Each split undoes itself: applied to the pair it made, it gives back the two blocks.
[[gnu::target("avx2")]] BlockPair join_by_4(BlockPair pair) { return split_by_4(pair.low, pair.high); }
[[gnu::target("avx2")]] BlockPair join_by_2(BlockPair pair) { return split_by_2(pair.low, pair.high); }
[[gnu::target("avx2")]] BlockPair join_by_1(BlockPair pair) { return split_by_1(pair.low, pair.high); }

/// The twiddles of the butterflies spanning `half` (4 or 2), repeated across eight lanes.
[[gnu::target("avx2")]] __m256i repeated_twiddles(const std::uint32_t* twiddles, std::size_t half) {
  if (half == 4) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(twiddles)));
  }
  return _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{twiddles[1]} << 32 | twiddles[0]));
}

/// The forward transform's butterflies spanning 4, 2 and 1, two blocks of 8 at a time, for a
/// length that is a multiple of 16. Those spanning 1 multiply by w^0 = 1, so by nothing.
[[gnu::target("avx2")]] void forward_last_stages_avx2(std::uint32_t* values, std::size_t length,
                                                      const std::uint32_t* roots, std::uint32_t prime,
                                                      std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  const __m256i by_4 = repeated_twiddles(roots + 4, 4);
  const __m256i by_2 = repeated_twiddles(roots + 2, 2);
  for (std::size_t start = 0; start < length; start += 16) {
    BlockPair pair = split_by_4(load(values + start), load(values + start + 8));
    pair = join_by_4({lanes.add(pair.low, pair.high), lanes.multiply(lanes.subtract(pair.low, pair.high), by_4)});
    pair = split_by_2(pair.low, pair.high);
    pair = join_by_2({lanes.add(pair.low, pair.high), lanes.multiply(lanes.subtract(pair.low, pair.high), by_2)});
    pair = split_by_1(pair.low, pair.high);
    pair = join_by_1({lanes.add(pair.low, pair.high), lanes.subtract(pair.low, pair.high)});
    store(values + start, pair.low);
    store(values + start + 8, pair.high);
  }
}

/// The inverse transform's butterflies spanning 1, 2 and 4, as forward_last_stages_avx2.
[[gnu::target("avx2")]] void inverse_first_stages_avx2(std::uint32_t* values, std::size_t length,
                                                       const std::uint32_t* roots, std::uint32_t prime,
                                                       std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  const __m256i by_4 = repeated_twiddles(roots + 4, 4);
  const __m256i by_2 = repeated_twiddles(roots + 2, 2);
  for (std::size_t start = 0; start < length; start += 16) {
    BlockPair pair = split_by_1(load(values + start), load(values + start + 8));
    pair = join_by_1({lanes.add(pair.low, pair.high), lanes.subtract(pair.low, pair.high)});
    pair = split_by_2(pair.low, pair.high);
    __m256i turned = lanes.multiply(pair.high, by_2);
    pair = join_by_2({lanes.add(pair.low, turned), lanes.subtract(pair.low, turned)});
    pair = split_by_4(pair.low, pair.high);
    turned = lanes.multiply(pair.high, by_4);
    pair = join_by_4({lanes.add(pair.low, turned), lanes.subtract(pair.low, turned)});
    store(values + start, pair.low);
    store(values + start + 8, pair.high);
  }
}

/// r0 + q0·t1 + f·t2 on the even 32-bit lanes of each, in 64-bit lanes, with q0 and f below
/// 2^31 in the even lanes of `first_value` and `first_two`: below 2^31 + 2^62 + 2^60 for the
/// digits CarrierCombination makes.
[[gnu::target("avx2")]] __m256i combined_digits(__m256i r0, __m256i t1, __m256i t2, __m256i first_value,
                                                __m256i first_two) {
  return _mm256_add_epi64(_mm256_and_si256(r0, _mm256_set1_epi64x(0xFFFFFFFF)),
                          _mm256_add_epi64(_mm256_mul_epu32(t1, first_value), _mm256_mul_epu32(t2, first_two)));
}

/// TransformPrime::add_products on the first `length` entries, a multiple of 8.
[[gnu::target("avx2")]] void add_products_avx2(std::uint32_t* sums, const std::uint32_t* a, const std::uint32_t* b,
                                               std::size_t length, std::uint32_t prime, std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t t = 0; t < length; t += 8) {
    store(sums + t, lanes.add(load(sums + t), lanes.multiply(load(a + t), load(b + t))));
  }
}

/// values[t] = values[t]·factors[t]·2^−32 mod p for the first `length` entries, a multiple of 8.
[[gnu::target("avx2")]] void multiply_each_avx2(std::uint32_t* values, const std::uint32_t* factors, std::size_t length,
                                                std::uint32_t prime, std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t t = 0; t < length; t += 8) {
    store(values + t, lanes.multiply(load(values + t), load(factors + t)));
  }
}

/// TransformPrime::inverse's last step: every entry times `scale`·2^−32, `length` a multiple of 8.
[[gnu::target("avx2")]] void scale_avx2(std::uint32_t* values, std::size_t length, std::uint32_t scale,
                                        std::uint32_t prime, std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  const __m256i factor = _mm256_set1_epi32(static_cast<int>(scale));
  for (std::size_t t = 0; t < length; t += 8) {
    store(values + t, lanes.multiply(load(values + t), factor));
  }
}

/// The smallest generator of the multiplicative group modulo the odd prime p: the g for which
/// g^((p−1)/f) ≠ 1 for every prime factor f of p − 1.
std::uint32_t find_primitive_root(std::uint32_t prime) {
  std::vector<std::uint32_t> factors;
  std::uint32_t rest = prime - 1;
  for (std::uint32_t f = 2; f * f <= rest; ++f) {
    if (rest % f == 0) {
      factors.push_back(f);
      while (rest % f == 0) {
        rest /= f;
      }
    }
  }
  if (rest > 1) {
    factors.push_back(rest);
  }
  for (std::uint32_t g = 2;; ++g) {
    const bool generates = std::all_of(factors.begin(), factors.end(),
                                       [&](std::uint32_t f) { return power_mod(g, (prime - 1) / f, prime) != 1; });
    if (generates) {
      return g;
    }
  }
}

}  // namespace

TransformPrime::TransformPrime(std::uint32_t prime, std::uint32_t primitive_root)
    : prime_(prime),
      negated_inverse_(0),
      montgomery_square_(static_cast<std::uint32_t>(power_mod(2, 64, prime))),
      primitive_root_(primitive_root),
      two_adicity_(std::countr_zero(prime - 1)),
      roots_(1, 0) {
  // Newton's iteration doubles the correct low bits of p^−1 mod 2^32: p·p ≡ 1 mod 8 for odd p
  // gives 3 bits, and four steps give 48 ≥ 32.
  std::uint32_t inverse = prime;
  for (int step = 0; step < 4; ++step) {
    inverse *= 2 - prime * inverse;
  }
  negated_inverse_ = 0U - inverse;
}

void TransformPrime::extend_roots(std::size_t length) {
  while (roots_.size() < length) {
    const std::size_t half = roots_.size();
    // A primitive (2·half)-th root of unity: 2·half divides p − 1 as length ≤ longest().
    const auto root = static_cast<std::uint32_t>(power_mod(primitive_root_, (prime_ - 1) / (2 * half), prime_));
    const std::uint32_t root_montgomery = to_montgomery(root);
    std::uint32_t power = to_montgomery(1);
    for (std::size_t j = 0; j < half; ++j) {
      roots_.push_back(power);
      power = multiply(power, root_montgomery);
    }
  }
}

void TransformPrime::forward(std::span<std::uint32_t> values) {
  const std::size_t length = values.size();
  extend_roots(length);
  // Decimation in frequency: butterflies spanning length/2 first, down to those spanning 1.
  const bool vectors = avx2_transform && length >= 16;
  for (std::size_t half = length / 2; half >= 1; half /= 2) {
    const std::uint32_t* const twiddles = roots_.data() + half;
    if (vectors && half >= 8) {
      forward_stage_avx2(values.data(), length, half, twiddles, prime_, negated_inverse_);
      continue;
    }
    if (vectors) {
      forward_last_stages_avx2(values.data(), length, roots_.data(), prime_, negated_inverse_);
      break;
    }
    for (std::size_t start = 0; start < length; start += 2 * half) {
      std::uint32_t* const low = values.data() + start;
      std::uint32_t* const high = low + half;
      for (std::size_t j = 0; j < half; ++j) {
        const std::uint32_t u = low[j];
        const std::uint32_t v = high[j];
        low[j] = add(u, v);
        high[j] = multiply(u >= v ? u - v : u + (prime_ - v), twiddles[j]);
      }
    }
  }
}

void TransformPrime::forward_from_half(std::span<std::uint32_t> values) {
  const std::size_t half = values.size() / 2;
  extend_roots(values.size());
  const std::span<std::uint32_t> twisted = values.subspan(half);
  std::size_t j = 0;
  if (avx2_transform) {
    j = half - half % 8;
    multiply_each_avx2(twisted.data(), roots_.data() + half, j, prime_, negated_inverse_);
  }
  for (; j < half; ++j) {
    twisted[j] = multiply(twisted[j], roots_[half + j]);
  }
  forward(twisted);
}

void TransformPrime::inverse(std::span<std::uint32_t> values, std::uint32_t scale) {
  const std::size_t length = values.size();
  extend_roots(length);
  // Decimation in time with the same roots: from bit-reversed order, the transform at w in
  // natural order, which is L times the inverse transform read backwards from entry 1.
  const bool vectors = avx2_transform && length >= 16;
  if (vectors) {
    inverse_first_stages_avx2(values.data(), length, roots_.data(), prime_, negated_inverse_);
  }
  for (std::size_t half = vectors ? 8 : 1; half < length; half *= 2) {
    const std::uint32_t* const twiddles = roots_.data() + half;
    if (vectors) {
      inverse_stage_avx2(values.data(), length, half, twiddles, prime_, negated_inverse_);
      continue;
    }
    for (std::size_t start = 0; start < length; start += 2 * half) {
      std::uint32_t* const low = values.data() + start;
      std::uint32_t* const high = low + half;
      for (std::size_t j = 0; j < half; ++j) {
        const std::uint32_t u = low[j];
        const std::uint32_t v = multiply(high[j], twiddles[j]);
        low[j] = add(u, v);
        high[j] = u >= v ? u - v : u + (prime_ - v);
      }
    }
  }
  if (length > 1) {
    std::reverse(values.begin() + 1, values.end());
  }
  if (avx2_transform && length % 8 == 0) {
    scale_avx2(values.data(), length, scale, prime_, negated_inverse_);
    return;
  }
  for (std::uint32_t& value : values) {
    value = multiply(value, scale);
  }
}

void TransformPrime::add_products(std::span<std::uint32_t> sums, std::span<const std::uint32_t> a,
                                  std::span<const std::uint32_t> b) const {
  if (avx2_transform && sums.size() % 8 == 0) {
    add_products_avx2(sums.data(), a.data(), b.data(), sums.size(), prime_, negated_inverse_);
    return;
  }
  for (std::size_t t = 0; t < sums.size(); ++t) {
    sums[t] = add(sums[t], multiply(a[t], b[t]));
  }
}

std::uint32_t TransformPrime::inverse_length(std::size_t length) const {
  return static_cast<std::uint32_t>(power_mod(length % prime_, prime_ - 2, prime_));
}

TransformPrime* transform_prime_for(std::uint32_t modulus) {
  // Each modulus met, with its primitive root, or 0 when it is not an odd prime: exact counts
  // go through several primes a case, and finding a primitive root takes a trial division.
  // Only the last prime's roots of unity are kept, as they may take as much room as a product.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> roots_of;
  static std::uint32_t last_modulus = 0;
  static std::optional<TransformPrime> last;
  if (modulus != last_modulus) {
    last_modulus = modulus;
    last.reset();
    auto known =
        std::find_if(roots_of.begin(), roots_of.end(), [&](const auto& seen) { return seen.first == modulus; });
    if (known == roots_of.end()) {
      constexpr std::size_t MODULI_KEPT = 4096;
      if (roots_of.size() == MODULI_KEPT) {
        roots_of.clear();
      }
      const bool odd_prime = modulus % 2 == 1 && is_prime(modulus);
      roots_of.emplace_back(modulus, odd_prime ? find_primitive_root(modulus) : 0);
      known = roots_of.end() - 1;
    }
    if (known->second != 0) {
      last.emplace(modulus, known->second);
    }
  }
  return last ? &*last : nullptr;
}

std::span<TransformPrime, 3> carrier_primes() {
  static std::array<TransformPrime, 3> primes = {
      TransformPrime(2013265921, find_primitive_root(2013265921)),
      TransformPrime(1811939329, find_primitive_root(1811939329)),
      TransformPrime(469762049, find_primitive_root(469762049)),
  };
  return primes;
}

CarrierCombination::CarrierCombination(const Modulus& target)
    : target_(target),
      first_(2013265921),
      second_(1811939329),
      third_(469762049),
      first_inverse_(power_mod(2013265921, 1811939329 - 2, 1811939329)),
      low_inverse_(power_mod(std::uint64_t{2013265921} * 1811939329 % 469762049, 469762049 - 2, 469762049)),
      first_two_modulo_target_(std::uint64_t{2013265921} * 1811939329 % target.value()),
      first_inverse_montgomery_(carrier_primes()[1].to_montgomery(static_cast<std::uint32_t>(first_inverse_))),
      one_third_(carrier_primes()[2].to_montgomery(1)),
      first_third_montgomery_(carrier_primes()[2].to_montgomery(2013265921 % 469762049)),
      low_inverse_montgomery_(carrier_primes()[2].to_montgomery(static_cast<std::uint32_t>(low_inverse_))) {}

void CarrierCombination::add_combined(std::span<const std::uint32_t> r0, std::span<const std::uint32_t> r1,
                                      std::span<const std::uint32_t> r2, std::span<Residue> sums) const {
  std::size_t done = 0;
  if (avx2_transform) {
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
  const TransformPrime& second = carrier_primes()[1];
  const TransformPrime& third = carrier_primes()[2];
  const Lanes second_lanes = lanes_of(second.value(), second.negated_inverse());
  const Lanes third_lanes = lanes_of(third.value(), third.negated_inverse());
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
