// Products of count polynomials of any length, one at a time or as small matrices of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/case_values.hpp"

namespace nolone {

/// A count polynomial: coefficient i at [i], a residue modulo MOD. The highest coefficient kept
/// is not zero; the zero polynomial is empty.
using Polynomial = std::vector<Residue>;

/// Products whose shorter operand has fewer coefficients than this are made term by term; longer
/// ones through a transform modulo MOD, where MOD is a prime that allows one. Tests lower it to
/// run the transform on small operands.
extern int transform_threshold;

/// As transform_threshold, where MOD allows no transform of its own and a product takes three,
/// modulo three other primes: they pay off only on longer operands.
extern int carrier_transform_threshold;

/// The longest transform a product may use, a power of two; 2^27 by default, the most a prime
/// below 2^31 allows (2013265921 = 15·2^27 + 1). The three primes that carry products modulo
/// other moduli reach 2^26. Longer products are made from pieces within reach. Tests lower it to
/// make small products in pieces.
extern std::size_t longest_transform;

/// a × b, truncated at degree `limit` and reduced modulo MOD.
/// @param limit  the highest degree kept, ≥ 0
/// @return the product, without zero coefficients at its top
/// Assumes every coefficient of a and b is a residue modulo MOD.
Polynomial multiply_polynomials(const Polynomial& a, const Polynomial& b, int limit);

/// The product of two rows of the counting, in place and truncated at the current case's K:
/// term by term as multiply_truncated makes it, or, where both operands are long (the thresholds
/// above), through a transform, which allocates its operands' copies.
/// @param values         left operand, entries 0..values_degree; receives the product, so it has
///                       room for min(values_degree + rhs_degree, K) + 1 entries
/// @param values_degree  0 ≤ values_degree ≤ K
/// @param rhs            right operand, entries 0..rhs_degree, only read
/// @param rhs_degree     0 ≤ rhs_degree ≤ K
/// @return the product's degree, min(values_degree + rhs_degree, K), zeros at its top included
int multiply(Residue* values, int values_degree, const Residue* rhs, int rhs_degree);

/// The forward transforms of a matrix product's entries, kept so that a later product taking
/// that matrix as its left operand need not transform them afresh: entry e's transform of
/// length `length` modulo `prime` (MOD, a transform prime), in Montgomery form and bit-reversed
/// order, in values[e]; empty where the entry's transform is not known (an entry with a short
/// product in it, or one truncated at the limit).
struct KeptTransforms {
  std::uint32_t prime = 0;
  std::size_t length = 0;
  std::vector<std::vector<std::uint32_t>> values;
};

/// c = a × b for matrices of polynomials stored row by row: a has `rows` × `inner` entries, b
/// `inner` × `columns`, c `rows` × `columns`; entry (i, j) of c is the sum over k of
/// a(i, k) × b(k, j), truncated at degree `limit` and reduced modulo MOD, without zero
/// coefficients at its top. c must not share storage with a or b.
/// `a_kept` and `b_kept`, where given, hold transforms of a's and b's entries kept by the
/// products that made them, with the same limit; `c_kept`, where given, receives c's (nothing
/// is kept modulo a MOD that is not a transform prime).
void multiply_matrices(std::span<const Polynomial> a, std::span<const Polynomial> b, std::span<Polynomial> c, int rows,
                       int inner, int columns, int limit, const KeptTransforms* a_kept = nullptr,
                       const KeptTransforms* b_kept = nullptr, KeptTransforms* c_kept = nullptr);

}  // namespace nolone
