// The truncated product of count polynomials term by term: the inner loop of the whole program.
// Time: (values_degree+1)·(rhs_degree+1) multiply-adds at most, a fold per coefficient of the
// product for every modulus.terms_per_fold() coefficients of the shorter operand, and one remainder
// per coefficient of the product.
#pragma once

#include <cstdint>
#include <vector>

#include "arith/modular.hpp"

namespace nolone {

/// How many coefficients of a product `multiply_truncated` makes at once: their sums, 8 KiB,
/// stay in the first-level cache.
inline constexpr int PRODUCT_BLOCK = 1024;

/// What the term-by-term products reuse from one call to the next; meaningless between calls.
struct RowScratch {
  /// The plain kernel's sums of one block of the product's coefficients, unreduced.
  std::vector<std::uint64_t> prev_all = std::vector<std::uint64_t>(PRODUCT_BLOCK);
  /// The AVX2 kernel's copy of its longer operand, with zeros on either side.
  std::vector<Residue> padded_run;
};

/// Replaces `values` by `values` × `rhs`, truncated at degree `limit` and reduced modulo `modulus`.
/// @param values        left operand, entries 0..values_degree; receives the product, so it has
///                      room for min(values_degree + rhs_degree, limit) + 1 entries
/// @param values_degree the left operand's degree, 0 ≤ values_degree ≤ limit
/// @param rhs           right operand, entries 0..rhs_degree, only read
/// @param rhs_degree    the right operand's degree, 0 ≤ rhs_degree ≤ limit
/// @param avx2          whether to run the AVX2 kernel, which holds 16 sums in registers and
///                      multiplies four residues an instruction (docs/performance.md)
/// @return the product's degree, min(values_degree + rhs_degree, limit); entries of `values`
///         above it are left as they were
/// Assumes every entry read is a residue modulo `modulus`.
int multiply_truncated(Residue* values, int values_degree, const Residue* rhs, int rhs_degree, int limit,
                       Modulus modulus, bool avx2, RowScratch& scratch);

/// Replaces `values` by `values` × (1 + x), truncated at degree `limit`: what a leaf child brings
/// to a chosen parent. One pass, each coefficient added to the one above it.
/// @param values  entries 0..degree; receives the product, so it has room for
///                min(degree + 1, limit) + 1 entries
/// @param degree  0 ≤ degree ≤ limit
/// @return the product's degree, min(degree + 1, limit)
int multiply_by_one_plus_x(Residue* values, int degree, int limit, Modulus modulus, bool avx2);

}  // namespace nolone
