// The radix-4 AVX2 transforms for primes below 2^30: lazily reduced butterflies, two levels a
// pass, the index negation and the scaling of the inverse folded into its in-register pass.
#include "arith/radix4_transform.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>

#include "arith/lane_shuffles.hpp"
#include "arith/montgomery_lanes.hpp"

namespace nolone {

namespace {

/// Eight residues modulo p < 2^30 at a time, kept below 2p between levels: a sum of two such
/// residues, or a difference plus 2p, stays below 4p < 2^32, and a Montgomery product of x < 4p
/// by a twiddle below p is below 4p·p/2^32 + p < 2p, so no level needs a full reduction.
struct LazyLanes {
  Lanes lanes;
  __m256i twice_prime;

  /// r mod 2p for r < 4p: the smaller of r and r − 2p as unsigned numbers.
  [[gnu::target("avx2")]] __m256i below_twice_prime(__m256i r) const {
    return _mm256_min_epu32(r, _mm256_sub_epi32(r, twice_prime));
  }
  /// r mod p for r < 4p.
  [[gnu::target("avx2")]] __m256i below_prime(__m256i r) const { return lanes.below_prime(below_twice_prime(r)); }
  /// a + b, for a, b < 2p: below 4p.
  [[gnu::target("avx2")]] static __m256i sum(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  /// a − b + 2p, for a, b < 2p: in 0..4p.
  [[gnu::target("avx2")]] __m256i difference(__m256i a, __m256i b) const {
    return _mm256_add_epi32(_mm256_sub_epi32(a, b), twice_prime);
  }
  /// a·w·2^−32 mod p plus 0 or p, for a < 4p and w < p: below 2p.
  [[gnu::target("avx2")]] __m256i multiply(__m256i a, __m256i w) const { return lanes.multiply_unreduced(a, w); }
};

[[gnu::target("avx2")]] LazyLanes lazy_lanes_of(std::uint32_t prime, std::uint32_t negated_inverse) {
  return {lanes_of(prime, negated_inverse), _mm256_set1_epi32(static_cast<int>(2 * prime))};
}

/// Brings a butterfly's output, below 4p, below 2p, or below p when it is final.
template <bool FINAL>
[[gnu::target("avx2")]] __m256i settle(const LazyLanes& lanes, __m256i r) {
  return FINAL ? lanes.below_prime(r) : lanes.below_twice_prime(r);
}

/// The forward butterflies spanning 2q and then q, q a multiple of 8, in one pass: four entries
/// q apart at a time, entries below 2p in and out.
[[gnu::target("avx2")]] void forward_two_levels(std::uint32_t* values, std::size_t length, std::size_t quarter,
                                                const std::uint32_t* roots, const LazyLanes& lanes) {
  for (std::size_t start = 0; start < length; start += 4 * quarter) {
    std::uint32_t* const x0 = values + start;
    std::uint32_t* const x1 = x0 + quarter;
    std::uint32_t* const x2 = x1 + quarter;
    std::uint32_t* const x3 = x2 + quarter;
    for (std::size_t j = 0; j < quarter; j += 8) {
      const __m256i a0 = load(x0 + j);
      const __m256i a1 = load(x1 + j);
      const __m256i a2 = load(x2 + j);
      const __m256i a3 = load(x3 + j);
      // Spanning 2q: entry j with j + 2q, entry j + q with j + 3q.
      const __m256i b0 = lanes.below_twice_prime(LazyLanes::sum(a0, a2));
      const __m256i b1 = lanes.below_twice_prime(LazyLanes::sum(a1, a3));
      const __m256i b2 = lanes.multiply(lanes.difference(a0, a2), load(roots + 2 * quarter + j));
      const __m256i b3 = lanes.multiply(lanes.difference(a1, a3), load(roots + 3 * quarter + j));
      // Spanning q, in each half.
      const __m256i inner = load(roots + quarter + j);
      store(x0 + j, lanes.below_twice_prime(LazyLanes::sum(b0, b1)));
      store(x1 + j, lanes.multiply(lanes.difference(b0, b1), inner));
      store(x2 + j, lanes.below_twice_prime(LazyLanes::sum(b2, b3)));
      store(x3 + j, lanes.multiply(lanes.difference(b2, b3), inner));
    }
  }
}

/// The forward butterflies spanning 8 (when `with_8`), 4, 2 and 1, sixteen entries at a time in
/// registers; entries below 2p in, below p out. Those spanning 1 multiply by w^0 = 1, so by nothing.
template <bool WITH_8>
[[gnu::target("avx2")]] void forward_last_levels(std::uint32_t* values, std::size_t length,
                                                 const std::uint32_t* roots, const LazyLanes& lanes) {
  const __m256i by_8 = load(roots + 8);
  const __m256i by_4 = repeated_twiddles(roots + 4, 4);
  const __m256i by_2 = repeated_twiddles(roots + 2, 2);
  for (std::size_t start = 0; start < length; start += 16) {
    __m256i a = load(values + start);
    __m256i b = load(values + start + 8);
    if constexpr (WITH_8) {
      const __m256i sum = lanes.below_twice_prime(LazyLanes::sum(a, b));
      b = lanes.multiply(lanes.difference(a, b), by_8);
      a = sum;
    }
    BlockPair pair = split_by_4(a, b);
    pair = join_by_4({lanes.below_twice_prime(LazyLanes::sum(pair.low, pair.high)),
                      lanes.multiply(lanes.difference(pair.low, pair.high), by_4)});
    pair = split_by_2(pair.low, pair.high);
    pair = join_by_2({lanes.below_twice_prime(LazyLanes::sum(pair.low, pair.high)),
                      lanes.multiply(lanes.difference(pair.low, pair.high), by_2)});
    pair = split_by_1(pair.low, pair.high);
    pair = join_by_1({lanes.below_prime(LazyLanes::sum(pair.low, pair.high)),
                      lanes.below_prime(lanes.difference(pair.low, pair.high))});
    store(values + start, pair.low);
    store(values + start + 8, pair.high);
  }
}

/// The inverse butterflies spanning q and then 2q, q a multiple of 8, in one pass; entries
/// below 2p in, below 2p out, or below p when FINAL.
template <bool FINAL>
[[gnu::target("avx2")]] void inverse_two_levels(std::uint32_t* values, std::size_t length, std::size_t quarter,
                                                const std::uint32_t* roots, const LazyLanes& lanes) {
  for (std::size_t start = 0; start < length; start += 4 * quarter) {
    std::uint32_t* const x0 = values + start;
    std::uint32_t* const x1 = x0 + quarter;
    std::uint32_t* const x2 = x1 + quarter;
    std::uint32_t* const x3 = x2 + quarter;
    for (std::size_t j = 0; j < quarter; j += 8) {
      const __m256i inner = load(roots + quarter + j);
      const __m256i a0 = load(x0 + j);
      const __m256i a2 = load(x2 + j);
      const __m256i turned1 = lanes.multiply(load(x1 + j), inner);
      const __m256i turned3 = lanes.multiply(load(x3 + j), inner);
      // Spanning q, in each half.
      const __m256i b0 = lanes.below_twice_prime(LazyLanes::sum(a0, turned1));
      const __m256i b1 = lanes.below_twice_prime(lanes.difference(a0, turned1));
      const __m256i b2 = lanes.below_twice_prime(LazyLanes::sum(a2, turned3));
      const __m256i b3 = lanes.below_twice_prime(lanes.difference(a2, turned3));
      // Spanning 2q: entry j with j + 2q, entry j + q with j + 3q.
      const __m256i turned2 = lanes.multiply(b2, load(roots + 2 * quarter + j));
      const __m256i turned3b = lanes.multiply(b3, load(roots + 3 * quarter + j));
      store(x0 + j, settle<FINAL>(lanes, LazyLanes::sum(b0, turned2)));
      store(x2 + j, settle<FINAL>(lanes, lanes.difference(b0, turned2)));
      store(x1 + j, settle<FINAL>(lanes, LazyLanes::sum(b1, turned3b)));
      store(x3 + j, settle<FINAL>(lanes, lanes.difference(b1, turned3b)));
    }
  }
}

/// The inverse butterflies spanning 1, 2, 4 and, when WITH_8, 8, on the sixteen entries a and b
/// (entries below p), those spanning 1 scaled by scale·2^−32; below 2p out, below p when FINAL.
template <bool WITH_8, bool FINAL>
[[gnu::target("avx2")]] BlockPair inverse_first_levels(__m256i a, __m256i b, __m256i scale, __m256i by_2,
                                                       __m256i by_4, __m256i by_8, const LazyLanes& lanes) {
  // Entries below p: their sum and their difference plus 2p are below 4p, as a product needs.
  BlockPair pair = split_by_1(a, b);
  pair = join_by_1({lanes.multiply(LazyLanes::sum(pair.low, pair.high), scale),
                    lanes.multiply(lanes.difference(pair.low, pair.high), scale)});
  pair = split_by_2(pair.low, pair.high);
  __m256i turned = lanes.multiply(pair.high, by_2);
  pair = join_by_2({lanes.below_twice_prime(LazyLanes::sum(pair.low, turned)),
                    lanes.below_twice_prime(lanes.difference(pair.low, turned))});
  pair = split_by_4(pair.low, pair.high);
  turned = lanes.multiply(pair.high, by_4);
  constexpr bool LAST_HERE = FINAL && !WITH_8;
  pair = join_by_4({settle<LAST_HERE>(lanes, LazyLanes::sum(pair.low, turned)),
                    settle<LAST_HERE>(lanes, lanes.difference(pair.low, turned))});
  if constexpr (WITH_8) {
    turned = lanes.multiply(pair.high, by_8);
    pair = {settle<FINAL>(lanes, LazyLanes::sum(pair.low, turned)),
            settle<FINAL>(lanes, lanes.difference(pair.low, turned))};
  }
  return pair;
}

/// The inverse's first pass, sixteen entries at a time in registers: the entries of the
/// bit-reversed transform X moved so that position r holds X at minus the index r held (see
/// inverse_radix4_avx2), then the butterflies of inverse_first_levels.
template <bool WITH_8, bool FINAL>
[[gnu::target("avx2")]] void inverse_first_pass(std::uint32_t* values, std::size_t length, const std::uint32_t* roots,
                                                std::uint32_t scale, const LazyLanes& lanes) {
  const __m256i scale_lanes = _mm256_set1_epi32(static_cast<int>(scale));
  const __m256i by_8 = load(roots + 8);
  const __m256i by_4 = repeated_twiddles(roots + 4, 4);
  const __m256i by_2 = repeated_twiddles(roots + 2, 2);
  // Blocks of up to 16 positions (those below 32) are reversed in place beforehand; each larger
  // block [s, 2s) pairs its group at g with the group at 3s − g − 16, reversed, in registers.
  for (std::size_t block = 2; block < std::min<std::size_t>(length, 32); block *= 2) {
    std::reverse(values + block, values + 2 * block);
  }
  for (std::size_t start = 0; start < std::min<std::size_t>(length, 32); start += 16) {
    const BlockPair done = inverse_first_levels<WITH_8, FINAL>(load(values + start), load(values + start + 8),
                                                               scale_lanes, by_2, by_4, by_8, lanes);
    store(values + start, done.low);
    store(values + start + 8, done.high);
  }
  for (std::size_t block = 32; block < length; block *= 2) {
    for (std::size_t group = block; group < block + block / 2; group += 16) {
      std::uint32_t* const here = values + group;
      std::uint32_t* const mirror = values + 3 * block - group - 16;
      const __m256i here_low = load(here);
      const __m256i here_high = load(here + 8);
      const BlockPair into_here = inverse_first_levels<WITH_8, FINAL>(
          reversed(load(mirror + 8)), reversed(load(mirror)), scale_lanes, by_2, by_4, by_8, lanes);
      const BlockPair into_mirror = inverse_first_levels<WITH_8, FINAL>(reversed(here_high), reversed(here_low),
                                                                        scale_lanes, by_2, by_4, by_8, lanes);
      store(here, into_here.low);
      store(here + 8, into_here.high);
      store(mirror, into_mirror.low);
      store(mirror + 8, into_mirror.high);
    }
  }
}

}  // namespace

// Decimation in frequency: the levels spanning length/2 down to 16 (or 32) two at a time, then
// the last four (or three) in registers, so that the passes over memory pair up.
[[gnu::target("avx2")]] void forward_radix4_avx2(std::uint32_t* values, std::size_t length,
                                                 const std::uint32_t* roots, std::uint32_t prime,
                                                 std::uint32_t negated_inverse) {
  const LazyLanes lanes = lazy_lanes_of(prime, negated_inverse);
  const int levels = std::countr_zero(length);
  const bool with_8 = (levels - 3) % 2 == 1;
  const std::size_t last_paired = with_8 ? 16 : 8;  // the q of the last two-level pass
  for (std::size_t quarter = length / 4; quarter >= last_paired; quarter /= 4) {
    forward_two_levels(values, length, quarter, roots, lanes);
  }
  if (with_8) {
    forward_last_levels<true>(values, length, roots, lanes);
  } else {
    forward_last_levels<false>(values, length, roots, lanes);
  }
}

// Decimation in time on the bit-reversed transform, with the forward roots: fed the entries at
// minus their index, it makes the inverse transform in natural order (sum_k X(−k)·w^(nk) =
// sum_k X(k)·w^(−nk)). In bit-reversed order minus the index reverses each block [2^b, 2^(b+1))
// of positions, which the first pass does on its way into registers, scaling the butterflies
// spanning 1 (which multiply by nothing else) by scale·2^−32: no pass of its own for either.
[[gnu::target("avx2")]] void inverse_radix4_avx2(std::uint32_t* values, std::size_t length,
                                                 const std::uint32_t* roots, std::uint32_t scale,
                                                 std::uint32_t prime, std::uint32_t negated_inverse) {
  const LazyLanes lanes = lazy_lanes_of(prime, negated_inverse);
  const int levels = std::countr_zero(length);
  const bool with_8 = (levels - 3) % 2 == 1;
  const std::size_t first_paired = with_8 ? 16 : 8;  // the q of the first two-level pass
  const bool first_pass_final = 4 * first_paired > length;  // only for length 16
  if (with_8) {
    first_pass_final ? inverse_first_pass<true, true>(values, length, roots, scale, lanes)
                     : inverse_first_pass<true, false>(values, length, roots, scale, lanes);
  } else {
    first_pass_final ? inverse_first_pass<false, true>(values, length, roots, scale, lanes)
                     : inverse_first_pass<false, false>(values, length, roots, scale, lanes);
  }
  for (std::size_t quarter = first_paired; 4 * quarter <= length; quarter *= 4) {
    if (4 * quarter == length) {
      inverse_two_levels<true>(values, length, quarter, roots, lanes);
    } else {
      inverse_two_levels<false>(values, length, quarter, roots, lanes);
    }
  }
}

}  // namespace nolone
