// Products of count polynomials of any length.
// Time: (|a|·|b|) multiply-adds per product, truncated.
#include "polynomial.hpp"

#include <algorithm>

namespace nolone {

int transform_threshold = 64;

namespace {

/// Drops zero coefficients from the top of `poly`.
void trim(Polynomial& poly) {
  while (!poly.empty() && poly.back() == 0) {
    poly.pop_back();
  }
}

/// Adds a × b, truncated at degree `limit`, into `sum`, which has at least the product's length.
void add_product(const Polynomial& a, const Polynomial& b, int limit, Polynomial& sum) {
  for (std::size_t i = 0; i < a.size() && i <= static_cast<std::size_t>(limit); ++i) {
    const std::size_t last = std::min(b.size(), static_cast<std::size_t>(limit) - i + 1);
    for (std::size_t j = 0; j < last; ++j) {
      sum[i + j] = MOD.add(sum[i + j], MOD.reduce(std::uint64_t{a[i]} * b[j]));
    }
  }
}

std::size_t product_length(const Polynomial& a, const Polynomial& b, int limit) {
  if (a.empty() || b.empty()) {
    return 0;
  }
  return std::min(a.size() + b.size() - 1, static_cast<std::size_t>(limit) + 1);
}

}  // namespace

Polynomial multiply_polynomials(const Polynomial& a, const Polynomial& b, int limit) {
  Polynomial product(product_length(a, b, limit), 0);
  add_product(a, b, limit, product);
  trim(product);
  return product;
}

void multiply_matrices(std::span<const Polynomial> a, std::span<const Polynomial> b, std::span<Polynomial> c,
                       int rows, int inner, int columns, int limit) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      std::size_t length = 0;
      for (int k = 0; k < inner; ++k) {
        length = std::max(length, product_length(a[static_cast<std::size_t>(i * inner + k)],
                                                 b[static_cast<std::size_t>(k * columns + j)], limit));
      }
      Polynomial& sum = c[static_cast<std::size_t>(i * columns + j)];
      sum.assign(length, 0);
      for (int k = 0; k < inner; ++k) {
        add_product(a[static_cast<std::size_t>(i * inner + k)], b[static_cast<std::size_t>(k * columns + j)], limit,
                    sum);
      }
      trim(sum);
    }
  }
}

}  // namespace nolone
