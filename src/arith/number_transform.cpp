// Number-theoretic transforms modulo primes below 2^31: the butterflies, plain and AVX2, and the
// roots of unity they turn by.
#include "arith/number_transform.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <optional>

#include "arith/lane_shuffles.hpp"
#include "arith/montgomery_lanes.hpp"
#include "arith/prime_test.hpp"
#include "arith/radix4_transform.hpp"

namespace nolone {

namespace {

/// The butterflies of a forward transform that span `half`, a multiple of 8, eight at a time.
[[gnu::target("avx2")]] void forward_stage_avx2(std::uint32_t* values, std::size_t length, std::size_t half,
                                                const std::uint32_t* twiddles, std::uint32_t prime,
                                                std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t start = 0; start < length; start += 2 * half) {
    std::uint32_t* const low = values + start;
    // A block of 2·half values splits into halves whose entries j pair up. With half = 8 and
    // length = 32, the blocks start at 0 and 16, and entry 0 pairs with entry 8.
    std::uint32_t* const high = low + half;
    for (std::size_t j = 0; j < half; j += 8) {
      const __m256i u = load(low + j);
      const __m256i v = load(high + j);
      store(low + j, lanes.add(u, v));
      // The twiddles are stored times 2^32 and the product divides by 2^32, so each value keeps
      // the form it came in, Montgomery or plain. Both inputs were loaded before the first store,
      // which overwrites u in place.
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
      // Here the twiddle comes before the sum and difference, the mirror of the forward butterfly.
      // That undoes the stage up to a factor of 2, which the final scaling has to account for.
      const __m256i v = lanes.multiply(load(high + j), load(twiddles + j));
      store(low + j, lanes.add(u, v));
      store(high + j, lanes.subtract(u, v));
    }
  }
}

/// The forward transform's butterflies spanning 4, 2 and 1, two blocks of 8 at a time, for a
/// length that is a multiple of 16. Those spanning 1 multiply by w^0 = 1, so by nothing.
[[gnu::target("avx2")]] void forward_last_stages_avx2(std::uint32_t* values, std::size_t length,
                                                      const std::uint32_t* roots, std::uint32_t prime,
                                                      std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  // The root table keeps the powers for butterflies spanning h at entries h to 2h − 1, so the four
  // for span 4 start at entry 4 and the two for span 2 at entry 2.
  const __m256i by_4 = repeated_twiddles(roots + 4, 4);
  const __m256i by_2 = repeated_twiddles(roots + 2, 2);
  for (std::size_t start = 0; start < length; start += 16) {
    // With blocks a and b, the split makes low = a0..a3, b0..b3 and high = a4..a7, b4..b7. Lanes i
    // and i + 4 then need the same twiddle, which is why the four are repeated. The join restores
    // natural order, which the next split expects.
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
    // Only the high half turns, and it must do so before the sum and difference. The step spanning
    // 1 above skips this, as its sole twiddle is 1.
    __m256i turned = lanes.multiply(pair.high, by_2);
    pair = join_by_2({lanes.add(pair.low, turned), lanes.subtract(pair.low, turned)});
    pair = split_by_4(pair.low, pair.high);
    turned = lanes.multiply(pair.high, by_4);
    pair = join_by_4({lanes.add(pair.low, turned), lanes.subtract(pair.low, turned)});
    store(values + start, pair.low);
    store(values + start + 8, pair.high);
  }
}

/// TransformPrime::add_products on the first `length` entries, a multiple of 8.
[[gnu::target("avx2")]] void add_products_avx2(std::uint32_t* sums, const std::uint32_t* a, const std::uint32_t* b,
                                               std::size_t length, std::uint32_t prime, std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  for (std::size_t t = 0; t < length; t += 8) {
    // The sum is brought below p at each step, so any number of products can be accumulated
    // without overflow, provided the sums start below p.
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

/// to[t] = from[t]·factor·2^−32 mod p for the first `count` entries, a multiple of 8.
[[gnu::target("avx2")]] void multiply_into_avx2(const std::uint32_t* from, std::uint32_t* to, std::size_t count,
                                                std::uint32_t factor, std::uint32_t prime,
                                                std::uint32_t negated_inverse) {
  const Lanes lanes = lanes_of(prime, negated_inverse);
  const __m256i factor_lanes = _mm256_set1_epi32(static_cast<int>(factor));
  for (std::size_t t = 0; t < count; t += 8) {
    store(to + t, lanes.multiply(load(from + t), factor_lanes));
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

}  // namespace

// The g for which g^((p−1)/f) ≠ 1 for every prime factor f of p − 1.
std::uint32_t find_primitive_root(std::uint32_t prime) {
  std::vector<std::uint32_t> factors;
  std::uint32_t rest = prime - 1;
  // Trial division strips each factor completely, so only primes are recorded. For 469762049, p −
  // 1 = 7·2^26: f = 2 leaves 7, the loop stops at f = 3 since 9 > 7, and the 7 left over is the
  // last prime factor.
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
    // The order of g divides p − 1. If it were smaller, it would also divide (p − 1)/f for some
    // prime factor f, and that power would be 1. Checking one exponent per distinct factor is
    // therefore enough.
    const bool generates = std::all_of(factors.begin(), factors.end(),
                                       [&](std::uint32_t f) { return power_mod(g, (prime - 1) / f, prime) != 1; });
    if (generates) {
      return g;
    }
  }
}

// The prime must be odd, or it has no inverse modulo 2^32. The root table starts with one filler
// entry, so that its size, 1, is also the first span extend_roots adds powers for. The stored 2^64
// mod p turns x into x·2^32 with a single Montgomery product.
TransformPrime::TransformPrime(std::uint32_t prime, std::uint32_t primitive_root, bool avx2)
    : prime_(prime),
      negated_inverse_(0),
      montgomery_square_(static_cast<std::uint32_t>(power_mod(2, 64, prime))),
      primitive_root_(primitive_root),
      two_adicity_(std::countr_zero(prime - 1)),
      avx2_(avx2),
      radix4_(avx2 && prime < (std::uint32_t{1} << 30)),
      roots_(1, 0) {
  // Newton's iteration doubles the correct low bits of p^−1 mod 2^32: p·p ≡ 1 mod 8 for odd p
  // gives 3 bits, and four steps give 48 ≥ 32.
  std::uint32_t inverse = prime;
  for (int step = 0; step < 4; ++step) {
    // If p·inverse = 1 + e, the step makes it (1 + e)(1 − e) = 1 − e², which doubles the number of
    // low zero bits in the error. For p = 5, 25 = 1 + 24 becomes −575 = 1 − 24². Unsigned
    // wrap-around does the reduction modulo 2^32.
    inverse *= 2 - prime * inverse;
  }
  negated_inverse_ = 0U - inverse;
}

// Appends whole segments, so the table's size stays a power of two and entries already made keep
// their values. Growing may move the storage: take pointers into the table only after this call,
// and have it long enough before threads share this object. When it is long enough, nothing is
// written.
void TransformPrime::extend_roots(std::size_t length) {
  while (roots_.size() < length) {
    // For length 8 and a new table, half runs through 1, 2 and 4, filling entry 1, entries 2 and
    // 3, then entries 4 to 7.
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

// Works in place on a power-of-two length, taking natural order; the butterflies below leave
// bit-reversed order, which inverse expects. Nothing is scaled here.
void TransformPrime::forward(std::span<std::uint32_t> values) {
  const std::size_t length = values.size();
  extend_roots(length);
  // Transforms of one product may run on several threads at once (transform_sums).
  std::atomic_ref(butterflies_).fetch_add(length / 2 * static_cast<std::uint64_t>(std::countr_zero(length)),
                                         std::memory_order_relaxed);
  if (radix4_ && length >= 16) {
    forward_radix4_avx2(values.data(), length, roots_.data(), prime_, negated_inverse_);
    return;
  }
  // Decimation in frequency: butterflies spanning length/2 first, down to those spanning 1.
  const bool vectors = avx2_ && length >= 16;
  // The unsigned half ends the loop by reaching 0 after 1. For length 1 it starts at 0, so the
  // value is left as it is.
  for (std::size_t half = length / 2; half >= 1; half /= 2) {
    const std::uint32_t* const twiddles = roots_.data() + half;
    if (vectors && half >= 8) {
      forward_stage_avx2(values.data(), length, half, twiddles, prime_, negated_inverse_);
      continue;
    }
    if (vectors) {
      // Reached at half = 4. This one call does the spans 4, 2 and 1, hence the break, and it
      // takes the whole table because it needs two of its segments.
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
        // Adding p − v rather than subtracting v first keeps the difference within 0..p − 1
        // without wrapping.
        high[j] = multiply(u >= v ? u - v : u + (prime_ - v), twiddles[j]);
      }
    }
  }
}

// Does for the upper half what forward does when the upper input is all zeros: the first stage
// then leaves (u − 0)·w^j there, and the rest is a transform of half the length. The caller puts
// the u values in the upper half; the lower half is not touched. With 8 values, entries 4 to 7 are
// multiplied by roots 4 to 7, then transformed as 4 points.
void TransformPrime::forward_from_half(std::span<std::uint32_t> values) {
  const std::size_t half = values.size() / 2;
  // The twist needs the segment starting at half, which the shorter transform below would not
  // build by itself.
  extend_roots(values.size());
  const std::span<std::uint32_t> twisted = values.subspan(half);
  std::size_t j = 0;
  if (avx2_) {
    j = half - half % 8;
    multiply_each_avx2(twisted.data(), roots_.data() + half, j, prime_, negated_inverse_);
  }
  for (; j < half; ++j) {
    twisted[j] = multiply(twisted[j], roots_[half + j]);
  }
  forward(twisted);
}

// Takes the bit-reversed order forward leaves and returns natural order. The scale enters through
// a Montgomery product, so each entry is multiplied by scale·2^−32. Passing the plain inverse of
// the length thus divides by the length and leaves Montgomery form in one step.
void TransformPrime::inverse(std::span<std::uint32_t> values, std::uint32_t scale) {
  const std::size_t length = values.size();
  extend_roots(length);
  // Transforms of one product may run on several threads at once (transform_sums).
  std::atomic_ref(butterflies_).fetch_add(length / 2 * static_cast<std::uint64_t>(std::countr_zero(length)),
                                         std::memory_order_relaxed);
  if (radix4_ && length >= 16) {
    inverse_radix4_avx2(values.data(), length, roots_.data(), scale, prime_, negated_inverse_);
    return;
  }
  // Decimation in time with the same roots: from bit-reversed order, the transform at w in
  // natural order, which is L times the inverse transform read backwards from entry 1.
  const bool vectors = avx2_ && length >= 16;
  if (vectors) {
    inverse_first_stages_avx2(values.data(), length, roots_.data(), prime_, negated_inverse_);
  }
  // The vector path has already done the spans 1, 2 and 4, so it resumes at 8.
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
    // Entry j holds the result for index L − j, while entry 0 is in place. For L = 4 the order 0,
    // 3, 2, 1 becomes 0, 1, 2, 3.
    std::reverse(values.begin() + 1, values.end());
  }
  // Length 8 is scaled with vectors too, although its butterflies ran one at a time.
  if (avx2_ && length % 8 == 0) {
    scale_avx2(values.data(), length, scale, prime_, negated_inverse_);
    return;
  }
  for (std::uint32_t& value : values) {
    value = multiply(value, scale);
  }
}

// Converts to Montgomery form and fills the remainder with zeros, so `to` must be at least as long
// as `from`. The vector part covers the largest multiple of 8: of 21 entries it takes 16, and the
// loop takes 5.
void TransformPrime::load_padded(std::span<const std::uint32_t> from, std::span<std::uint32_t> to) const {
  std::size_t t = 0;
  if (avx2_) {
    t = from.size() - from.size() % 8;
    multiply_into_avx2(from.data(), to.data(), t, montgomery_square_, prime_, negated_inverse_);
  }
  for (; t < from.size(); ++t) {
    to[t] = to_montgomery(from[t]);
  }
  std::fill(to.begin() + static_cast<std::ptrdiff_t>(from.size()), to.end(), 0);
}

// Both factors must be at least as long as the sums. Two factors in Montgomery form give a product
// in that form, as the 2^−32 cancels one of their two factors of 2^32. A length that is not a
// multiple of 8 runs wholly in the plain loop.
void TransformPrime::add_products(std::span<std::uint32_t> sums, std::span<const std::uint32_t> a,
                                  std::span<const std::uint32_t> b) const {
  if (avx2_ && sums.size() % 8 == 0) {
    add_products_avx2(sums.data(), a.data(), b.data(), sums.size(), prime_, negated_inverse_);
    return;
  }
  for (std::size_t t = 0; t < sums.size(); ++t) {
    sums[t] = add(sums[t], multiply(a[t], b[t]));
  }
}

// By Fermat's little theorem, L^(p−2) is the inverse of L modulo p when p does not divide L. For p
// = 17 and L = 8 it is 15, as 8·15 = 120 = 7·17 + 1. The result is a plain residue, not in
// Montgomery form.
std::uint32_t TransformPrime::inverse_length(std::size_t length) const {
  return static_cast<std::uint32_t>(power_mod(length % prime_, prime_ - 2, prime_));
}

}  // namespace nolone
