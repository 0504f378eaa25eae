// Products of count polynomials of any length, and of small matrices of them: which products go
// through transforms, modulo which primes, and the pieces of products beyond every transform's reach.
#include "arith/products.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <utility>

#include "arith/carrier_combination.hpp"
#include "arith/number_transform.hpp"
#include "arith/row_product.hpp"

namespace nolone {

namespace {

// A product the carriers make has a length of at most CARRIER_LONGEST, so the shorter operand of
// each long pair has at most CARRIER_LONGEST / 2 coefficients, and each coefficient of an entry
// sums at most MOST_INNER such pairs' terms, each below 2^62 (residues below 2^31): the sums stay
// below 4·2^22·2^62 = 2^86, under the carriers' product (about 2^86.02), which recovers them.
static_assert((static_cast<unsigned __int128>(MOST_INNER * CARRIER_LONGEST / 2) << 62) < CARRIER_PRODUCT);

/// multiply_truncated with the context's modulus, kernel and scratch.
int multiply_term_by_term(ProductContext& context, Residue* values, int values_degree, const Residue* rhs,
                          int rhs_degree, int limit) {
  context.count_multiply_adds(static_cast<std::uint64_t>(values_degree + 1) *
                              static_cast<std::uint64_t>(rhs_degree + 1));
  return multiply_truncated(values, values_degree, rhs, rhs_degree, limit, context.modulus(),
                            context.options().avx2_rows, context.rows);
}

/// How many coefficients a × b keeps, truncated at degree `limit`: 0 when either is empty.
std::size_t product_length(std::span<const Residue> a, std::span<const Residue> b, int limit) {
  if (a.empty() || b.empty()) {
    return 0;
  }
  return std::min(a.size() + b.size() - 1, static_cast<std::size_t>(limit) + 1);
}

/// Adds a × b, truncated at degree `limit` and made term by term, into `sum`, which has at
/// least the product's length. Assumes a and b nonempty and truncated at `limit`.
void add_short_product(ProductContext& context, std::span<const Residue> a, std::span<const Residue> b, int limit,
                       Polynomial& sum) {
  // Kept between calls, so that the many short products allocate nothing.
  Polynomial& product = context.transforms.short_product;
  product.assign(a.begin(), a.end());
  product.resize(product_length(a, b, limit));
  multiply_term_by_term(context, product.data(), static_cast<int>(a.size() - 1), b.data(),
                        static_cast<int>(b.size() - 1), limit);
  const Modulus modulus = context.modulus();  // a copy, which stores cannot change
  for (std::size_t i = 0; i < product.size(); ++i) {
    sum[i] = modulus.add(sum[i], product[i]);
  }
}

/// Adds a × b, truncated at `limit`, into `sum` (at least the product's length), from pieces of
/// `piece` coefficients of each operand, each pair of pieces a product within reach.
void add_product_in_pieces(ProductContext& context, std::span<const Residue> a, std::span<const Residue> b, int limit,
                           std::size_t piece, Polynomial& sum) {
  for (std::size_t a_start = 0; a_start < a.size(); a_start += piece) {
    const Polynomial a_piece(a.begin() + static_cast<std::ptrdiff_t>(a_start),
                             a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), a_start + piece)));
    for (std::size_t b_start = 0; b_start < b.size() && a_start + b_start <= static_cast<std::size_t>(limit);
         b_start += piece) {
      const Polynomial b_piece(b.begin() + static_cast<std::ptrdiff_t>(b_start),
                               b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), b_start + piece)));
      const auto offset = a_start + b_start;
      const Polynomial part = multiply_polynomials(context, a_piece, b_piece, limit - static_cast<int>(offset));
      for (std::size_t t = 0; t < part.size(); ++t) {
        sum[offset + t] = context.modulus().add(sum[offset + t], part[t]);
      }
    }
  }
}

/// Adds the long pairs' products of `product` into c, whose entries have the products' lengths.
/// Uses and keeps transforms as transform_sums does, where the modulus is a transform prime that reaches.
void add_long_products(ProductContext& context, const MatrixProduct& product, std::span<Polynomial> c,
                       const KeptTransforms* a_kept, const KeptTransforms* b_kept, KeptTransforms* c_kept) {
  std::size_t longest_product = 0;
  for (int i = 0; i < product.rows; ++i) {
    for (int k = 0; k < product.inner; ++k) {
      for (int j = 0; j < product.columns; ++j) {
        if (product.is_long_pair(i, k, j)) {
          longest_product = std::max(longest_product, product.left(i, k).size() + product.right(k, j).size() - 1);
        }
      }
    }
  }
  if (longest_product == 0) {
    return;
  }
  // Coefficients past the limit wrap onto the low ones in a cyclic convolution, so the length
  // covers the whole product, not only its truncation.
  const std::size_t length = std::bit_ceil(longest_product);
  const Modulus modulus = context.modulus();  // a copy, which stores cannot change
  const auto add_residues = [&](int i, int j, std::span<const std::uint32_t> residues) {
    // A short pair may make the entry longer than the transform; the long pairs add nothing there.
    Polynomial& sum = entry(c, product.columns, i, j);
    const std::size_t kept = std::min(sum.size(), residues.size());
    for (std::size_t t = 0; t < kept; ++t) {
      sum[t] = modulus.add(sum[t], residues[t]);
    }
  };

  // Long products may run their transforms on two threads at once.
  const RunBoth* const run_both = context.run_both ? &context.run_both : nullptr;
  const std::size_t own_reach = context.own_reach();
  if (length <= own_reach) {
    TransformPrime& own = context.own_prime();
    if (c_kept != nullptr) {
      c_kept->prime = own.value();
      c_kept->length = length;
    }
    own.prepare(length);
    transform_sums(own, product, length, add_residues, context.transforms, a_kept, b_kept, c_kept, run_both);
    return;
  }

  const std::size_t carrier_reach = context.carrier_reach();
  if (length <= carrier_reach) {
    // Residues of each entry modulo the three carrier primes, then put together modulo the modulus.
    const std::span<TransformPrime, 3> carriers = context.carriers();
    std::array<std::vector<TransformBuffer>, 3>& residues = context.transforms.carrier_residues;
    for (std::size_t p = 0; p < 3; ++p) {
      residues[p].resize(c.size());
      for (TransformBuffer& entry_residues : residues[p]) {
        entry_residues.clear();
      }
      carriers[p].prepare(length);
      transform_sums(
          carriers[p], product, length,
          [&](int i, int j, std::span<const std::uint32_t> sums) {
            const std::size_t kept = std::min(entry(c, product.columns, i, j).size(), sums.size());
            entry(std::span(residues[p]), product.columns, i, j)
                .assign(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(kept));
          },
          context.transforms, nullptr, nullptr, nullptr, run_both);
    }
    const CarrierCombination& combination = context.combination();
    for (std::size_t e = 0; e < c.size(); ++e) {
      combination.add_combined(residues[0][e], residues[1][e], residues[2][e],
                               std::span(c[e]).first(residues[0][e].size()));
    }
    return;
  }

  // Beyond every transform's reach: each long pair on its own, in pieces that a transform
  // reaches; a pair of pieces of half the reach needs at most the reach.
  const std::size_t piece = std::max(own_reach, carrier_reach) / 2;
  for (int i = 0; i < product.rows; ++i) {
    for (int j = 0; j < product.columns; ++j) {
      for (int k = 0; k < product.inner; ++k) {
        if (product.is_long_pair(i, k, j)) {
          add_product_in_pieces(context, product.left(i, k), product.right(k, j), product.limit,
                                std::max<std::size_t>(piece, 1), entry(c, product.columns, i, j));
        }
      }
    }
  }
}

}  // namespace

Polynomial multiply_polynomials(ProductContext& context, const Polynomial& a, const Polynomial& b, int limit) {
  const std::span<const Residue> left = truncated(a, limit);
  const std::span<const Residue> right = truncated(b, limit);
  Polynomial product;
  if (left.empty() || right.empty()) {
    return product;
  }
  if (!context.is_long(left.size(), right.size())) {
    product.assign(left.begin(), left.end());
    product.resize(product_length(left, right, limit));
    multiply_term_by_term(context, product.data(), static_cast<int>(left.size() - 1), right.data(),
                          static_cast<int>(right.size() - 1), limit);
    trim(product);
    return product;
  }
  multiply_matrices(context, std::span(&a, 1), std::span(&b, 1), std::span(&product, 1), 1, 1, 1, limit);
  return product;
}

int multiply(ProductContext& context, Residue* values, int values_degree, const Residue* rhs, int rhs_degree,
                  int limit) {
  const std::span<const Residue> left(values, static_cast<std::size_t>(values_degree) + 1);
  const std::span<const Residue> right(rhs, static_cast<std::size_t>(rhs_degree) + 1);
  if (!context.is_long(left.size(), right.size())) {
    return multiply_term_by_term(context, values, values_degree, rhs, rhs_degree, limit);
  }
  // The copies cost a pass over each operand, against the several passes of each transform.
  const Polynomial a(left.begin(), left.end());
  const Polynomial b(right.begin(), right.end());
  Polynomial product;
  multiply_matrices(context, std::span(&a, 1), std::span(&b, 1), std::span(&product, 1), 1, 1, 1, limit);
  const int degree = static_cast<int>(std::min(std::int64_t{values_degree} + rhs_degree, std::int64_t{limit}));
  std::copy(product.begin(), product.end(), values);
  std::fill(values + product.size(), values + degree + 1, 0);
  return degree;
}

void multiply_matrices(ProductContext& context, std::span<const Polynomial> a, std::span<const Polynomial> b,
                       std::span<Polynomial> c, int rows, int inner, int columns, int limit,
                       const KeptTransforms* a_kept, const KeptTransforms* b_kept, KeptTransforms* c_kept) {
  assert(inner >= 1 && inner <= MOST_INNER);
  const MatrixProduct product{&context, a, b, rows, inner, columns, limit};
  if (c_kept != nullptr) {
    *c_kept = KeptTransforms{};
    c_kept->values.resize(c.size());
  }
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      std::size_t length = 0;
      for (int k = 0; k < inner; ++k) {
        length = std::max(length, product_length(product.left(i, k), product.right(k, j), limit));
      }
      entry(c, columns, i, j).assign(length, 0);
    }
  }
  add_long_products(context, product, c, a_kept, b_kept, c_kept);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      // An entry's kept transform is its own only if the long pairs made all of it, untruncated.
      bool kept_whole = true;
      for (int k = 0; k < inner; ++k) {
        const std::span<const Residue> left = product.left(i, k);
        const std::span<const Residue> right = product.right(k, j);
        if (left.empty() || right.empty()) {
          continue;
        }
        if (left.size() + right.size() - 1 > static_cast<std::size_t>(limit) + 1) {
          kept_whole = false;
        }
        if (!product.is_long_pair(i, k, j)) {
          kept_whole = false;
          add_short_product(context, left, right, limit, entry(c, columns, i, j));
        }
      }
      if (c_kept != nullptr && !kept_whole) {
        entry(std::span(c_kept->values), columns, i, j).clear();
      }
      trim(entry(c, columns, i, j));
    }
  }
}

void multiply_into(ProductContext& context, Polynomial& value, const Polynomial& factor, int limit) {
  if (value.empty() || factor.empty()) {
    value.clear();
    return;
  }
  if (is_one(factor)) {
    return;
  }
  if (context.is_long(value.size(), factor.size())) {
    value = multiply_polynomials(context, value, factor, limit);
    return;
  }
  const int value_degree = static_cast<int>(value.size()) - 1;
  const int factor_degree = static_cast<int>(factor.size()) - 1;
  const int degree = std::min(value_degree + factor_degree, limit);
  value.resize(static_cast<std::size_t>(degree) + 1);
  multiply_term_by_term(context, value.data(), value_degree, factor.data(), factor_degree, limit);
  trim(value);
}

void times_one_plus_x(ProductContext& context, Polynomial& poly, int times, int limit) {
  for (int t = 0; t < times && !poly.empty(); ++t) {
    const int degree = static_cast<int>(poly.size()) - 1;
    poly.resize(static_cast<std::size_t>(std::min(degree + 1, limit)) + 1);
    multiply_by_one_plus_x(poly.data(), degree, limit, context.modulus(), context.options().avx2_rows);
    context.count_row_coefficients(poly.size());
    trim(poly);  // modulo 2, (1 + x)² = 1 + x² loses its middle
  }
}

Polynomial power_of_one_plus_x(ProductContext& context, int exponent, int limit) {
  Polynomial result{1};
  Polynomial base{1};
  times_one_plus_x(context, base, 1, limit);
  for (; exponent > 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      multiply_into(context, result, base, limit);
    }
    if (exponent > 1) {
      Polynomial square = base;
      multiply_into(context, square, base, limit);
      base = std::move(square);
    }
  }
  return result;
}

Polynomial product_smallest_first(ProductContext& context, std::vector<Polynomial>& factors, int limit) {
  if (factors.empty()) {
    return {1};
  }
  const auto longer = [](const Polynomial& a, const Polynomial& b) { return a.size() > b.size(); };
  std::make_heap(factors.begin(), factors.end(), longer);
  while (factors.size() > 1) {
    std::pop_heap(factors.begin(), factors.end(), longer);
    Polynomial shortest = std::move(factors.back());
    factors.pop_back();
    std::pop_heap(factors.begin(), factors.end(), longer);
    multiply_into(context, factors.back(), shortest, limit);
    std::push_heap(factors.begin(), factors.end(), longer);
  }
  Polynomial product = std::move(factors.front());
  factors.clear();
  return product;
}

}  // namespace nolone
