// Transforms modulo primes below 2^30 with AVX2: two levels per pass over memory, residues kept
// below 2p between levels, the last levels (forward) or first ones (inverse) in registers.
// Time: (L/2)·log2 L butterflies as the radix-2 kernel, in about half its passes over memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nolone {

/// TransformPrime::forward on `values` of `length`, a power of two ≥ 16: the transform at a
/// primitive length-th root of unity in bit-reversed order, entries below p in and out.
/// `roots` is TransformPrime's table (roots[h + j] = w_2h^j in Montgomery form) with at least
/// `length` entries. Assumes prime < 2^30 and AVX2.
void forward_radix4_avx2(std::uint32_t* values, std::size_t length, const std::uint32_t* roots, std::uint32_t prime,
                         std::uint32_t negated_inverse);

/// TransformPrime::inverse on `values` of `length`, a power of two ≥ 16, bit-reversed entries
/// below p: length times the inverse transform, times scale·2^−32, in natural order and below p.
/// Same table and assumptions as forward_radix4_avx2.
void inverse_radix4_avx2(std::uint32_t* values, std::size_t length, const std::uint32_t* roots, std::uint32_t scale,
                         std::uint32_t prime, std::uint32_t negated_inverse);

}  // namespace nolone
