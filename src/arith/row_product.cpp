// The truncated product of count polynomials.
#include "arith/row_product.hpp"

#include <immintrin.h>

#include <algorithm>
#include <utility>

namespace nolone {

namespace {

/// The product's coefficients 0..degree into `values`, with the shorter operand `rows` driving
/// the outer loop. One row per coefficient of `rows` adds that coefficient times `run` into the
/// sums: the inner loop runs long and vectorises, and every sum takes at most one term a row.
/// The product is made a block of coefficients at a time, so that the block's sums stay in the
/// first-level cache however long the operands are. A block of coefficients needs the operands'
/// coefficients up to its top only, so going from the top block down, each block can be written
/// over the operand `values` as soon as it is done.
void multiply_plain(Residue* values, const Residue* rows, int row_count, const Residue* run, int run_degree, int degree,
                    Modulus modulus, std::vector<std::uint64_t>& prev_all) {
  std::uint64_t* const sums = prev_all.data();
  const int terms = modulus.terms_per_fold();
  for (int top = degree; top >= 0; top -= PRODUCT_BLOCK) {
    const int bottom = std::max(0, top - PRODUCT_BLOCK + 1);
    std::fill(sums, sums + (top - bottom + 1), 0);
    // Each sum takes at most one term a row, so folding all sums every `terms` rows keeps them
    // below 2^64 (Modulus::terms_per_fold); the folds run on vector units, unlike a remainder.
    int rows_to_fold = terms;
    const int last_row = std::min(row_count - 1, top);
    for (int q = std::max(0, bottom - run_degree); q <= last_row; ++q) {
      const std::uint64_t coefficient = rows[q];
      // Coefficient q + j of the product, j from first to last, is sum q + j − bottom.
      const int first = std::max(0, bottom - q);
      const int last = std::min(run_degree, top - q);
      std::uint64_t* const row_sums = sums + (q + first - bottom);
      const Residue* const row_run = run + first;
      for (int j = 0; j <= last - first; ++j) {
        row_sums[j] += coefficient * row_run[j];
      }
      if (--rows_to_fold == 0 && q < last_row) {
        for (int i = 0; i <= top - bottom; ++i) {
          sums[i] = modulus.fold(sums[i]);
        }
        rows_to_fold = terms;
      }
    }
    // The last reduction writes the block of the product.
    for (int i = bottom; i <= top; ++i) {
      values[i] = modulus.reduce(sums[i - bottom]);
    }
  }
}

/// How far the AVX2 kernel's copy of `run` reaches past it on either side, in zeros.
constexpr int PAD = 16;

/// As multiply_plain, 16 coefficients of the product at a time, each summed in a 64-bit lane of
/// four AVX2 registers, which hold the sums from the first row to the last instead of memory.
/// Each row multiplies four residues per instruction. The lanes read a copy of `run` with zeros
/// on either side, so that no lane needs a bound of its own.
[[gnu::target("avx2")]] void multiply_avx2(Residue* values, const Residue* rows, int row_count, const Residue* run,
                                           int run_degree, int degree, Modulus modulus,
                                           std::vector<Residue>& padded_run) {
  const auto padded_size = static_cast<std::size_t>(run_degree) + 1 + 2 * PAD;
  if (padded_run.size() < padded_size) {
    padded_run.resize(padded_size);
  }
  std::fill_n(padded_run.begin(), PAD, 0);
  std::copy(run, run + run_degree + 1, padded_run.begin() + PAD);
  std::fill_n(padded_run.begin() + PAD + run_degree + 1, PAD, 0);
  const Residue* const run_at = padded_run.data() + PAD;  // run_at[j]: run[j], or 0 outside it

  const int terms = modulus.terms_per_fold();
  const __m256i low_halves = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i fold_multiplier = _mm256_set1_epi64x(static_cast<long long>(modulus.fold_multiplier()));
  alignas(32) std::uint64_t lanes[16];
  for (int bottom = degree & ~15; bottom >= 0; bottom -= 16) {
    __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    int rows_to_fold = terms;
    const int last_row = std::min(row_count - 1, bottom + 15);
    for (int q = std::max(0, bottom - run_degree); q <= last_row; ++q) {
      const __m256i coefficient = _mm256_set1_epi64x(rows[q]);
      const Residue* const source = run_at + (bottom - q);
      for (int part = 0; part < 4; ++part) {
        const __m256i run_part =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * part)));
        sums[part] = _mm256_add_epi64(sums[part], _mm256_mul_epu32(run_part, coefficient));
      }
      if (--rows_to_fold == 0) {
        // Modulus::fold, four lanes at a time.
        for (__m256i& sum : sums) {
          sum = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sum, 32), fold_multiplier),
                                 _mm256_and_si256(sum, low_halves));
        }
        rows_to_fold = terms;
      }
    }
    for (int part = 0; part < 4; ++part) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4 * part), sums[part]);
    }
    const int count = std::min(16, degree - bottom + 1);
    for (int i = 0; i < count; ++i) {
      values[bottom + i] = modulus.reduce(lanes[i]);
    }
  }
}

/// values[j] += values[j − 1] for j from `degree` down to 1, so that each adds the old
/// coefficient below it. The modulus comes by value: a store could otherwise change it for all
/// the compiler knows, and the loop would not be vectorised.
[[gnu::always_inline]] inline void add_each_below(Residue* values, int degree, Modulus modulus) {
  for (int j = degree; j > 0; --j) {
    values[j] = modulus.add(values[j], values[j - 1]);
  }
}

/// add_each_below compiled for AVX2, eight coefficients an instruction.
[[gnu::target("avx2")]] void add_each_below_avx2(Residue* values, int degree, Modulus modulus) {
  add_each_below(values, degree, modulus);
}

}  // namespace

int multiply_by_one_plus_x(Residue* values, int degree, int limit, Modulus modulus, bool avx2) {
  if (degree < limit) {
    values[++degree] = 0;
  }
  if (avx2) {
    add_each_below_avx2(values, degree, modulus);
  } else {
    add_each_below(values, degree, modulus);
  }
  return degree;
}

int multiply_truncated(Residue* values, int values_degree, const Residue* rhs, int rhs_degree, int limit,
                       Modulus modulus, bool avx2, RowScratch& scratch) {
  // Two degrees up to 2^31 − 1 may not add up in an int.
  const auto degree = static_cast<int>(std::min(std::int64_t{values_degree} + rhs_degree, std::int64_t{limit}));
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
  const Residue* rows = values;
  const Residue* run = rhs;
  int row_count = values_degree + 1;
  int run_degree = rhs_degree;
  if (values_degree > rhs_degree) {
    std::swap(rows, run);
    row_count = rhs_degree + 1;
    run_degree = values_degree;
  }
  if (avx2) {
    multiply_avx2(values, rows, row_count, run, run_degree, degree, modulus, scratch.padded_run);
  } else {
    multiply_plain(values, rows, row_count, run, run_degree, degree, modulus, scratch.prev_all);
  }
  return degree;
}

}  // namespace nolone
