// Rearrangements of two blocks of eight residues, so that butterflies spanning 4, 2 or 1 within a
// block pair lane i of one register with lane i of the other: what the transforms' in-register
// passes share. A shuffle or two each.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace nolone {

/// Two blocks of eight entries, a and b, rearranged so that the butterflies spanning 4, 2 or 1
/// within each block pair lane i of `low` with lane i of `high`; `join` undoes `split`.
struct BlockPair {
  __m256i low;
  __m256i high;
};
[[gnu::target("avx2")]] inline BlockPair split_by_4(__m256i a, __m256i b) {
  return {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)};
}
[[gnu::target("avx2")]] inline BlockPair split_by_2(__m256i a, __m256i b) {
  return {_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)};
}
[[gnu::target("avx2")]] inline BlockPair split_by_1(__m256i a, __m256i b) {
  constexpr int SWAP_NEIGHBOURS = 0xB1;
  constexpr int ODD_LANES = 0xAA;
  return {_mm256_blend_epi32(a, _mm256_shuffle_epi32(b, SWAP_NEIGHBOURS), ODD_LANES),
          _mm256_blend_epi32(_mm256_shuffle_epi32(a, SWAP_NEIGHBOURS), b, ODD_LANES)};
}
// Each split undoes itself: applied to the pair it made, it gives back the two blocks.
[[gnu::target("avx2")]] inline BlockPair join_by_4(BlockPair pair) { return split_by_4(pair.low, pair.high); }
[[gnu::target("avx2")]] inline BlockPair join_by_2(BlockPair pair) { return split_by_2(pair.low, pair.high); }
[[gnu::target("avx2")]] inline BlockPair join_by_1(BlockPair pair) { return split_by_1(pair.low, pair.high); }

/// The twiddles of the butterflies spanning `half` (4 or 2), repeated across eight lanes.
[[gnu::target("avx2")]] inline __m256i repeated_twiddles(const std::uint32_t* twiddles, std::size_t half) {
  if (half == 4) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(twiddles)));
  }
  return _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{twiddles[1]} << 32 | twiddles[0]));
}

/// The eight lanes of `block` in reverse order.
[[gnu::target("avx2")]] inline __m256i reversed(__m256i block) {
  return _mm256_permutevar8x32_epi32(block, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

}  // namespace nolone
