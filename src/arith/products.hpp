// Products of count polynomials of any length, one at a time or as small matrices of them: term by
// term when an operand is short, through number-theoretic transforms when both are long.
#pragma once

#include <span>
#include <vector>

#include "arith/polynomial.hpp"
#include "arith/product_context.hpp"
#include "arith/transform_sums.hpp"

namespace nolone {

/// a × b, truncated at degree `limit` ≥ 0 and reduced modulo the context's modulus.
/// @return the product, without zero coefficients at its top
/// Assumes every coefficient of a and b is a residue modulo the context's modulus.
Polynomial multiply_polynomials(ProductContext& context, const Polynomial& a, const Polynomial& b, int limit);

/// value × factor, truncated at degree `limit`, into value. Long operands go through transforms;
/// short ones through the in-place kernel, which allocates nothing but value's growth.
/// Assumes both are trimmed and at most limit + 1 long.
void multiply_into(ProductContext& context, Polynomial& value, const Polynomial& factor, int limit);

/// The product of two rows, in place and truncated at `limit`: term by term, or through
/// transforms where both operands are long (ProductContext::is_long), which copies them.
/// @param values         left operand, entries 0..values_degree; receives the product, so it has
///                       room for min(values_degree + rhs_degree, limit) + 1 entries
/// @param values_degree  0 ≤ values_degree ≤ limit
/// @param rhs            right operand, entries 0..rhs_degree, only read
/// @param rhs_degree     0 ≤ rhs_degree ≤ limit
/// @return the product's degree, min(values_degree + rhs_degree, limit), zeros at its top included
int multiply(ProductContext& context, Residue* values, int values_degree, const Residue* rhs, int rhs_degree,
                  int limit);

/// Multiplies `poly` by (1 + x)^times, truncated at `limit`, one pass a factor.
void times_one_plus_x(ProductContext& context, Polynomial& poly, int times, int limit);

/// (1 + x)^exponent, truncated at `limit`, by repeated squaring.
Polynomial power_of_one_plus_x(ProductContext& context, int exponent, int limit);

/// The product of `factors`, truncated at `limit`, the two shortest first each time, so that
/// long products are few; the factors are used up. Returns 1 for no factor.
Polynomial product_smallest_first(ProductContext& context, std::vector<Polynomial>& factors, int limit);

/// The most entries a matrix product sums for one of its own: 3 for the heavy paths' 3×3
/// matrices, and a bound that keeps every sum recoverable from the carriers.
inline constexpr int MOST_INNER = 4;

/// c = a × b for matrices of polynomials stored row by row: a has `rows` × `inner` entries, b
/// `inner` × `columns` (1 ≤ inner ≤ MOST_INNER), c `rows` × `columns`; entry (i, j) of c is the sum over k of
/// a(i, k) × b(k, j), truncated at degree `limit` and reduced modulo the context's modulus,
/// without zero coefficients at its top. c must not share storage with a or b.
/// `a_kept` and `b_kept`, where given, hold transforms of a's and b's entries kept by the
/// products that made them, with the same limit; `c_kept`, where given, receives c's (nothing
/// is kept modulo a modulus that is not a transform prime).
/// Time: a product of operands of m ≤ n coefficients costs m·n multiply-adds when it is short,
/// else a share of the transforms of length L, the power of two at or above m + n − 1, each
/// (L/2)·log2 L butterflies; three times as many, and a recovery per coefficient, when the
/// modulus's own transforms do not reach L.
void multiply_matrices(ProductContext& context, std::span<const Polynomial> a, std::span<const Polynomial> b,
                       std::span<Polynomial> c, int rows, int inner, int columns, int limit,
                       const KeptTransforms* a_kept = nullptr, const KeptTransforms* b_kept = nullptr,
                       KeptTransforms* c_kept = nullptr);

}  // namespace nolone
