// The truncated product of count polynomials: the inner loop of the whole program.
// Time: (values_degree+1)·(rhs_degree+1) multiply-adds at most, a fold per coefficient of the
// product for every MOD.terms_per_fold() coefficients of the shorter operand, and one remainder
// per coefficient of the product.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/case_values.hpp"

namespace nolone {

/// How many coefficients of a product `multiply_truncated` makes at once: their sums, 8 KiB,
/// stay in the first-level cache.
inline constexpr int PRODUCT_BLOCK = 1024;

/// The scratch buffer of `multiply_truncated`'s plain kernel: the sums of one block of the product's
/// coefficients, unreduced, while a call runs; meaningless between calls.
extern std::vector<std::uint64_t> prev_all;

/// Whether `multiply_truncated` runs its AVX2 kernel, and the passes that add or shift rows
/// (`multiply_by_one_plus_x`, the heavy paths' steps) their AVX2 builds: true where the processor
/// has AVX2. The AVX2 kernel holds 16 sums in registers and multiplies four residues an
/// instruction: measured a third less time on the whole polynomial of a random tree of 20 000
/// vertices, and 15 % less on a random tree of a million vertices at K = 100
/// (docs/performance.md). Tests switch it off to check the plain code too.
extern bool avx2_product;

/// Replaces `values` by `values` × `rhs`, truncated at degree `limit` and reduced modulo MOD.
/// @param values        left operand, entries 0..values_degree; receives the product, so it has
///                      room for min(values_degree + rhs_degree, limit) + 1 entries
/// @param values_degree the left operand's degree, 0 ≤ values_degree ≤ limit
/// @param rhs           right operand, entries 0..rhs_degree, only read
/// @param rhs_degree    the right operand's degree, 0 ≤ rhs_degree ≤ limit
/// @return the product's degree, min(values_degree + rhs_degree, limit); entries of `values`
///         above it are left as they were
/// Assumes every entry read is a residue in 0..MOD−1.
int multiply_truncated(Residue* values, int values_degree, const Residue* rhs, int rhs_degree, int limit);

/// Replaces `values` by `values` × (1 + x), truncated at degree `limit`: what a leaf child brings
/// to a chosen parent. One pass, each coefficient added to the one above it.
/// @param values  entries 0..degree; receives the product, so it has room for
///                min(degree + 1, limit) + 1 entries
/// @param degree  0 ≤ degree ≤ limit
/// @return the product's degree, min(degree + 1, limit)
int multiply_by_one_plus_x(Residue* values, int degree, int limit);

}  // namespace nolone
