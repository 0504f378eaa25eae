// The truncated product of count polynomials.
#include "product.hpp"

#include <algorithm>
#include <utility>

namespace nolone {

std::uint64_t prev_all[POLY_ENTRIES];

namespace {

/// Terms a sum may take between two reductions. A reduced sum is below MOD and every term is at
/// most (MOD−1)^2, so the sum stays below MOD + 16·(MOD−1)^2 ≈ 1.6·10^19 < 2^64.
constexpr int TERMS_PER_REDUCTION = 16;

void reduce(std::uint64_t* sums, int degree) {
  for (int i = 0; i <= degree; ++i) {
    sums[i] %= static_cast<std::uint64_t>(MOD);
  }
}

}  // namespace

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
  std::uint64_t* const sums = prev_all;
  std::fill(sums, sums + degree + 1, 0);
  for (int q = 0; q < row_count; ++q) {
    const std::uint64_t coefficient = rows[q];
    const int last = std::min(run_degree, degree - q);
    for (int j = 0; j <= last; ++j) {
      sums[q + j] += coefficient * run[j];
    }
    if ((q + 1) % TERMS_PER_REDUCTION == 0 && q + 1 < row_count) {
      reduce(sums, degree);
    }
  }
  // The last reduction writes the product.
  for (int i = 0; i <= degree; ++i) {
    values[i] = static_cast<Residue>(sums[i] % static_cast<std::uint64_t>(MOD));
  }
  return degree;
}

}  // namespace nolone
