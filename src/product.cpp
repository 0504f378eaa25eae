// The truncated product of count polynomials.
#include "product.hpp"

#include <algorithm>
#include <utility>

namespace nolone {

std::vector<std::uint64_t> prev_all(PRODUCT_BLOCK);

void reserve_product(int) {}

// Where the processor has AVX2, a second build of this function multiplies four residues per
// instruction instead of two: 15 % less time on the whole polynomial of a random tree of 20 000
// vertices (docs/performance.md). AVX-512 measured no faster.
[[gnu::target_clones("avx2", "default")]]
int multiply(Residue* values, int values_degree, const Residue* rhs, int rhs_degree) {
  const int degree = std::min(values_degree + rhs_degree, K);
  // A leaf child's factors are often the polynomial 1, and so is an accumulator whose first
  // factor was.
  if (rhs_degree == 0 && rhs[0] == 1) {
    return degree;
  }
  if (values_degree == 0 && values[0] == 1) {
    // A plain loop: most operands are too short to pay for a call to a copying routine.
    for (int i = 0; i <= degree; ++i) {
      values[i] = rhs[i];
    }
    return degree;
  }
  // One row per coefficient of the shorter operand adds that coefficient times the longer
  // operand into the sums: the inner loop runs long, and every sum takes at most one term a row.
  const Residue* rows = values;
  const Residue* run = rhs;
  int row_count = values_degree + 1;
  int run_degree = rhs_degree;
  if (values_degree > rhs_degree) {
    std::swap(rows, run);
    row_count = rhs_degree + 1;
    run_degree = values_degree;
  }
  // The product is made a block of coefficients at a time, so that the block's sums stay in the
  // first-level cache however long the operands are. A block of coefficients needs the operands'
  // coefficients up to its top only, so going from the top block down, each block can be written
  // over the operand `values` as soon as it is done.
  std::uint64_t* const sums = prev_all.data();
  const int terms = MOD.terms_per_fold();
  for (int top = degree; top >= 0; top -= PRODUCT_BLOCK) {
    const int bottom = std::max(0, top - PRODUCT_BLOCK + 1);
    std::fill(sums, sums + (top - bottom + 1), 0);
    // Each sum takes at most one term a row, so folding all sums every `terms` rows keeps them
    // below 2^64 (Modulus::terms_per_fold); the folds run on vector units, unlike a remainder.
    int rows_to_fold = terms;
    const int last_row = std::min(row_count - 1, top);
    for (int q = std::max(0, bottom - run_degree); q <= last_row; ++q) {
      const std::uint64_t coefficient = rows[q];
      const int first = std::max(0, bottom - q);
      const int last = std::min(run_degree, top - q);
      std::uint64_t* const row_sums = sums + (q - bottom);
      for (int j = first; j <= last; ++j) {
        row_sums[j] += coefficient * run[j];
      }
      if (--rows_to_fold == 0 && q < last_row) {
        for (int i = 0; i <= top - bottom; ++i) {
          sums[i] = MOD.fold(sums[i]);
        }
        rows_to_fold = terms;
      }
    }
    // The last reduction writes the block of the product.
    for (int i = bottom; i <= top; ++i) {
      values[i] = MOD.reduce(sums[i - bottom]);
    }
  }
  return degree;
}

}  // namespace nolone
