// Products of count polynomials of any length: term by term when an operand is short, through
// number-theoretic transforms when both are long.
// Time: a product of operands of m ≤ n coefficients costs m·n multiply-adds when m is below the
// threshold, else three transforms of length L, the power of two at or above m + n − 1, each
// (L/2)·log2 L butterflies; three times as many, and a recovery per coefficient, when MOD is not
// a prime with 2^k ≥ L dividing MOD − 1. A matrix product transforms each operand once and each
// result once; an operand whose transforms the product that made it kept costs half a transform
// when the new one is twice as long, nothing when it is as long.
#include "arith/polynomial.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "arith/number_transform.hpp"
#include "arith/product.hpp"

namespace nolone {

// Where the AVX2 product term by term and the transforms take the same time on whole products
// of two operands of equal length (bench/bench_nolone.cpp, docs/performance.md).
int transform_threshold = 96;
int carrier_transform_threshold = 700;
std::size_t longest_transform = std::size_t{1} << 27;

namespace {

/// The longest transform the carrier primes allow: 2^26 divides each of them less one.
constexpr std::size_t CARRIER_LONGEST = std::size_t{1} << 26;

// A product made from pieces of at most CARRIER_LONGEST / 2 coefficients has sums of at most
// 2^25 terms below 2^62 each, which the carriers recover.
static_assert((static_cast<unsigned __int128>(CARRIER_LONGEST / 2) << 62) < CARRIER_PRODUCT);

/// Drops zero coefficients from the top of `poly`.
void trim(Polynomial& poly) {
  while (!poly.empty() && poly.back() == 0) {
    poly.pop_back();
  }
}

/// The coefficients of `poly` a product truncated at degree `limit` reads: 0..limit.
std::span<const Residue> truncated(const Polynomial& poly, int limit) {
  if (limit < 0) {
    return {};
  }
  return std::span<const Residue>(poly).first(std::min(poly.size(), static_cast<std::size_t>(limit) + 1));
}

/// How many coefficients a × b keeps, truncated at degree `limit`: 0 when either is empty.
std::size_t product_length(std::span<const Residue> a, std::span<const Residue> b, int limit) {
  if (a.empty() || b.empty()) {
    return 0;
  }
  return std::min(a.size() + b.size() - 1, static_cast<std::size_t>(limit) + 1);
}

/// Whether a × b goes through a transform: both operands are long, by the threshold of the
/// transforms that would make it, modulo MOD itself when it reaches the product, else through
/// the three carriers.
bool is_long(std::span<const Residue> a, std::span<const Residue> b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  const auto threshold_of = [](int threshold) { return static_cast<std::size_t>(std::max(threshold, 1)); };
  // Most products are short by either threshold, and need not look at the modulus.
  if (shorter < threshold_of(std::min(transform_threshold, carrier_transform_threshold))) {
    return false;
  }
  const TransformPrime* const own = transform_prime_for(MOD.value());
  const bool own_reaches =
      own != nullptr && std::bit_ceil(a.size() + b.size() - 1) <= std::min(own->longest(), longest_transform);
  return shorter >= threshold_of(own_reaches ? transform_threshold : carrier_transform_threshold);
}

/// Adds a × b, truncated at degree `limit` and made term by term, into `sum`, which has at
/// least the product's length. Assumes a and b nonempty and truncated at `limit`.
void add_short_product(std::span<const Residue> a, std::span<const Residue> b, int limit, Polynomial& sum) {
  // Kept between calls, so that the many short products allocate nothing.
  static Polynomial product;
  product.assign(a.begin(), a.end());
  product.resize(product_length(a, b, limit));
  multiply_truncated(product.data(), static_cast<int>(a.size() - 1), b.data(), static_cast<int>(b.size() - 1), limit);
  for (std::size_t i = 0; i < product.size(); ++i) {
    sum[i] = MOD.add(sum[i], product[i]);
  }
}

/// A matrix product c = a × b truncated at `limit`, with its operands truncated.
struct MatrixProduct {
  std::span<const Polynomial> a;
  std::span<const Polynomial> b;
  int rows;
  int inner;
  int columns;
  int limit;

  std::span<const Residue> left(int i, int k) const {
    return truncated(a[static_cast<std::size_t>(i) * static_cast<std::size_t>(inner) + static_cast<std::size_t>(k)],
                     limit);
  }
  std::span<const Residue> right(int k, int j) const {
    return truncated(b[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)],
                     limit);
  }
  bool is_long_pair(int i, int k, int j) const { return is_long(left(i, k), right(k, j)); }
};

/// Entry (i, j) of a rows × columns matrix stored row by row.
template <typename Entry>
Entry& entry(std::span<Entry> matrix, int columns, int i, int j) {
  return matrix[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)];
}

/// `operand` zero-padded to `length`, in Montgomery form modulo `prime`, transformed.
void transform_operand(TransformPrime& prime, std::span<const Residue> operand, std::size_t length,
                       std::vector<std::uint32_t>& transformed) {
  transformed.assign(length, 0);
  for (std::size_t t = 0; t < operand.size(); ++t) {
    transformed[t] = prime.to_montgomery(operand[t]);
  }
  prime.forward(transformed);
}

/// For every entry (i, j) of the product with a long pair, the sum over k of its long pairs'
/// products modulo `prime`, as cyclic convolutions of length `length` (a power of two that no
/// long pair's product outgrows): `take(i, j, sums)` receives coefficients 0..length−1, plain.
/// Transforms each operand of a long pair once, sums in the transformed domain and transforms
/// each sum back once: rows·inner + inner·columns forward transforms, rows·columns inverse.
/// The transforms' buffers are kept from one product to the next: in fresh memory, page faults
/// and clearing took more time than the transforms (a 3×3 by 3×3 product of 4096 coefficients
/// modulo 998244353 went from 1.68 ms to 0.64 ms of CPU time). A product uses (rows + 1)·inner + 1
/// of them, or rows + 2 for a product by a column; they keep the most and the longest used.
struct TransformBuffers {
  std::vector<std::vector<std::uint32_t>> left;
  std::vector<std::vector<std::uint32_t>> right;
  std::vector<std::vector<std::uint32_t>> sums;
};

TransformBuffers& transform_buffers() {
  static TransformBuffers buffers;
  return buffers;
}

/// Makes `buffers` hold at least `count` vectors.
void hold(std::vector<std::vector<std::uint32_t>>& buffers, std::size_t count) {
  if (buffers.size() < count) {
    buffers.resize(count);
  }
}

/// Writes into `transformed` the transform of length `length` of `operand`, entry e of a
/// product's operand, from its transform kept by the product that made it when that is
/// of this length or half of it. Returns false, writing nothing, when none is kept.
bool transform_from_kept(TransformPrime& prime, const KeptTransforms* kept, std::size_t e,
                         std::span<const Residue> operand, std::size_t length,
                         std::vector<std::uint32_t>& transformed) {
  if (kept == nullptr || kept->prime != prime.value() || e >= kept->values.size() || kept->values[e].empty()) {
    return false;
  }
  const std::vector<std::uint32_t>& known = kept->values[e];
  if (kept->length == length) {
    transformed.assign(known.begin(), known.end());
    return true;
  }
  const std::size_t half = length / 2;
  if (kept->length != half || operand.size() > half) {
    return false;
  }
  transformed.resize(length);
  std::copy(known.begin(), known.end(), transformed.begin());
  std::fill(transformed.begin() + static_cast<std::ptrdiff_t>(half + operand.size()), transformed.end(), 0);
  for (std::size_t t = 0; t < operand.size(); ++t) {
    transformed[half + t] = prime.to_montgomery(operand[t]);
  }
  prime.forward_from_half(transformed);
  return true;
}

/// Writes into `transformed` the transform of length `length` of `operand`, entry e of a
/// product's operand: from its kept transform where transform_from_kept can, else afresh.
void transform_entry(TransformPrime& prime, const KeptTransforms* kept, std::size_t e, std::span<const Residue> operand,
                     std::size_t length, std::vector<std::uint32_t>& transformed) {
  if (!transform_from_kept(prime, kept, e, operand, length, transformed)) {
    transform_operand(prime, operand, length, transformed);
  }
}

/// transform_sums for a product whose right operand is a column, in another order: for each k,
/// b's entry k is transformed, then each of a's entries in column k in turn, its product added
/// to the sum of its row. So one transform of a is held at a time instead of all of them: 5
/// transforms for a 3×3 matrix by a column instead of 13. The whole polynomial of a binary tree
/// of a million vertices modulo 998244353 peaked at 140 MiB instead of 173 MiB and took 0.90
/// times the CPU time (median of 5 pairs); on a random tree the peak lies elsewhere.
template <typename Take>
void transform_column_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length, Take take,
                           const KeptTransforms* a_kept, const KeptTransforms* b_kept, KeptTransforms* c_kept) {
  TransformBuffers& buffers = transform_buffers();
  hold(buffers.left, 1);
  hold(buffers.right, 1);
  hold(buffers.sums, static_cast<std::size_t>(product.rows));
  std::vector<std::uint32_t>& left = buffers.left[0];
  std::vector<std::uint32_t>& right = buffers.right[0];
  std::vector<bool> any(static_cast<std::size_t>(product.rows), false);
  for (int i = 0; i < product.rows; ++i) {
    buffers.sums[static_cast<std::size_t>(i)].assign(length, 0);
  }
  for (int k = 0; k < product.inner; ++k) {
    bool transformed = false;
    for (int i = 0; i < product.rows; ++i) {
      if (!product.is_long_pair(i, k, 0)) {
        continue;
      }
      if (!transformed) {
        transform_entry(prime, b_kept, static_cast<std::size_t>(k), product.right(k, 0), length, right);
        transformed = true;
      }
      const std::size_t e =
          static_cast<std::size_t>(i) * static_cast<std::size_t>(product.inner) + static_cast<std::size_t>(k);
      transform_entry(prime, a_kept, e, product.left(i, k), length, left);
      prime.add_products(buffers.sums[static_cast<std::size_t>(i)], left, right);
      any[static_cast<std::size_t>(i)] = true;
    }
  }
  const std::uint32_t scale = prime.inverse_length(length);
  for (int i = 0; i < product.rows; ++i) {
    if (!any[static_cast<std::size_t>(i)]) {
      continue;
    }
    std::vector<std::uint32_t>& sums = buffers.sums[static_cast<std::size_t>(i)];
    if (c_kept != nullptr) {
      c_kept->values[static_cast<std::size_t>(i)].assign(sums.begin(), sums.end());
    }
    prime.inverse(sums, scale);
    take(i, 0, std::span<const std::uint32_t>(sums));
  }
}

/// As below, and with the kept transforms of a's and b's entries used where given (`a_kept`,
/// `b_kept`), and the transforms of c's entries, before they are transformed back, kept where
/// asked (`c_kept`).
template <typename Take>
void transform_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length, Take take,
                    const KeptTransforms* a_kept = nullptr, const KeptTransforms* b_kept = nullptr,
                    KeptTransforms* c_kept = nullptr) {
  if (product.columns == 1) {
    transform_column_sums(prime, product, length, take, a_kept, b_kept, c_kept);
    return;
  }
  TransformBuffers& buffers = transform_buffers();
  std::vector<std::vector<std::uint32_t>>& left = buffers.left;
  hold(left, static_cast<std::size_t>(product.rows) * static_cast<std::size_t>(product.inner));
  for (int i = 0; i < product.rows; ++i) {
    for (int k = 0; k < product.inner; ++k) {
      for (int j = 0; j < product.columns; ++j) {
        if (product.is_long_pair(i, k, j)) {
          const std::size_t e =
              static_cast<std::size_t>(i) * static_cast<std::size_t>(product.inner) + static_cast<std::size_t>(k);
          transform_entry(prime, a_kept, e, product.left(i, k), length, left[e]);
          break;
        }
      }
    }
  }
  // One column of b at a time, so that only its transforms are held beside a's.
  std::vector<std::vector<std::uint32_t>>& right = buffers.right;
  hold(right, static_cast<std::size_t>(product.inner));
  hold(buffers.sums, 1);
  std::vector<std::uint32_t>& sums = buffers.sums[0];
  sums.resize(length);
  const std::uint32_t scale = prime.inverse_length(length);
  for (int j = 0; j < product.columns; ++j) {
    for (int k = 0; k < product.inner; ++k) {
      for (int i = 0; i < product.rows; ++i) {
        if (product.is_long_pair(i, k, j)) {
          const std::size_t e =
              static_cast<std::size_t>(k) * static_cast<std::size_t>(product.columns) + static_cast<std::size_t>(j);
          transform_entry(prime, b_kept, e, product.right(k, j), length, right[static_cast<std::size_t>(k)]);
          break;
        }
      }
    }
    for (int i = 0; i < product.rows; ++i) {
      bool any = false;
      std::fill(sums.begin(), sums.end(), 0);
      for (int k = 0; k < product.inner; ++k) {
        if (!product.is_long_pair(i, k, j)) {
          continue;
        }
        any = true;
        prime.add_products(sums, entry(std::span(left), product.inner, i, k), right[static_cast<std::size_t>(k)]);
      }
      if (any) {
        if (c_kept != nullptr) {
          entry(std::span(c_kept->values), product.columns, i, j).assign(sums.begin(), sums.end());
        }
        prime.inverse(sums, scale);
        take(i, j, std::span<const std::uint32_t>(sums));
      }
    }
  }
}

/// The most terms any coefficient of the long pairs' sums adds up: for each entry, the sum over
/// its long pairs of the shorter operand's length.
std::size_t most_terms(const MatrixProduct& product) {
  std::size_t most = 0;
  for (int i = 0; i < product.rows; ++i) {
    for (int j = 0; j < product.columns; ++j) {
      std::size_t terms = 0;
      for (int k = 0; k < product.inner; ++k) {
        if (product.is_long_pair(i, k, j)) {
          terms += std::min(product.left(i, k).size(), product.right(k, j).size());
        }
      }
      most = std::max(most, terms);
    }
  }
  return most;
}

/// Adds a × b, truncated at `limit`, into `sum` (at least the product's length), from pieces of
/// `piece` coefficients of each operand, each pair of pieces a product within reach.
void add_product_in_pieces(std::span<const Residue> a, std::span<const Residue> b, int limit, std::size_t piece,
                           Polynomial& sum) {
  for (std::size_t a_start = 0; a_start < a.size(); a_start += piece) {
    const Polynomial a_piece(a.begin() + static_cast<std::ptrdiff_t>(a_start),
                             a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), a_start + piece)));
    for (std::size_t b_start = 0; b_start < b.size() && a_start + b_start <= static_cast<std::size_t>(limit);
         b_start += piece) {
      const Polynomial b_piece(b.begin() + static_cast<std::ptrdiff_t>(b_start),
                               b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), b_start + piece)));
      const auto offset = a_start + b_start;
      const Polynomial part = multiply_polynomials(a_piece, b_piece, limit - static_cast<int>(offset));
      for (std::size_t t = 0; t < part.size(); ++t) {
        sum[offset + t] = MOD.add(sum[offset + t], part[t]);
      }
    }
  }
}

/// Adds the long pairs' products of `product` into c, whose entries have the products' lengths.
/// Uses and keeps transforms as transform_sums does, where MOD is a transform prime that reaches.
void add_long_products(const MatrixProduct& product, std::span<Polynomial> c, const KeptTransforms* a_kept,
                       const KeptTransforms* b_kept, KeptTransforms* c_kept) {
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
  const auto add_residues = [&](int i, int j, std::span<const std::uint32_t> residues) {
    // A short pair may make the entry longer than the transform; the long pairs add nothing there.
    Polynomial& sum = entry(c, product.columns, i, j);
    const std::size_t kept = std::min(sum.size(), residues.size());
    for (std::size_t t = 0; t < kept; ++t) {
      sum[t] = MOD.add(sum[t], residues[t]);
    }
  };

  TransformPrime* const own = transform_prime_for(MOD.value());
  const std::size_t own_reach = own != nullptr ? std::min(own->longest(), longest_transform) : 0;
  if (length <= own_reach) {
    if (c_kept != nullptr) {
      c_kept->prime = own->value();
      c_kept->length = length;
    }
    transform_sums(*own, product, length, add_residues, a_kept, b_kept, c_kept);
    return;
  }

  const std::size_t carrier_reach = std::min(CARRIER_LONGEST, longest_transform);
  const std::uint64_t largest = MOD.value() - 1;
  const bool recoverable = static_cast<unsigned __int128>(most_terms(product)) * largest * largest < CARRIER_PRODUCT;
  if (length <= carrier_reach && recoverable) {
    // Residues of each entry modulo the three carrier primes, then put together modulo MOD.
    const std::span<TransformPrime, 3> carriers = carrier_primes();
    // Kept between products, as the transforms' buffers are.
    static std::array<std::vector<std::vector<std::uint32_t>>, 3> residues;
    for (std::size_t p = 0; p < 3; ++p) {
      residues[p].resize(c.size());
      for (std::vector<std::uint32_t>& entry_residues : residues[p]) {
        entry_residues.clear();
      }
      transform_sums(carriers[p], product, length, [&](int i, int j, std::span<const std::uint32_t> sums) {
        const std::size_t kept = std::min(entry(c, product.columns, i, j).size(), sums.size());
        entry(std::span(residues[p]), product.columns, i, j)
            .assign(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(kept));
      });
    }
    const CarrierCombination combination(MOD);
    for (std::size_t e = 0; e < c.size(); ++e) {
      combination.add_combined(residues[0][e], residues[1][e], residues[2][e],
                               std::span(c[e]).first(residues[0][e].size()));
    }
    return;
  }

  // Beyond reach, or sums too large to recover: each long pair on its own, in pieces that a
  // transform reaches; a pair of pieces of half the reach needs at most the reach.
  const std::size_t piece = std::max(own_reach, carrier_reach) / 2;
  for (int i = 0; i < product.rows; ++i) {
    for (int j = 0; j < product.columns; ++j) {
      for (int k = 0; k < product.inner; ++k) {
        if (product.is_long_pair(i, k, j)) {
          add_product_in_pieces(product.left(i, k), product.right(k, j), product.limit, std::max<std::size_t>(piece, 1),
                                entry(c, product.columns, i, j));
        }
      }
    }
  }
}

}  // namespace

Polynomial multiply_polynomials(const Polynomial& a, const Polynomial& b, int limit) {
  const std::span<const Residue> left = truncated(a, limit);
  const std::span<const Residue> right = truncated(b, limit);
  Polynomial product;
  if (left.empty() || right.empty()) {
    return product;
  }
  if (!is_long(left, right)) {
    product.assign(left.begin(), left.end());
    product.resize(product_length(left, right, limit));
    multiply_truncated(product.data(), static_cast<int>(left.size() - 1), right.data(),
                       static_cast<int>(right.size() - 1), limit);
    trim(product);
    return product;
  }
  multiply_matrices(std::span(&a, 1), std::span(&b, 1), std::span(&product, 1), 1, 1, 1, limit);
  return product;
}

int multiply(Residue* values, int values_degree, const Residue* rhs, int rhs_degree) {
  const std::span<const Residue> left(values, static_cast<std::size_t>(values_degree) + 1);
  const std::span<const Residue> right(rhs, static_cast<std::size_t>(rhs_degree) + 1);
  if (!is_long(left, right)) {
    return multiply_truncated(values, values_degree, rhs, rhs_degree, K);
  }
  // The copies cost a pass over each operand, against the several passes of each transform.
  const Polynomial a(left.begin(), left.end());
  const Polynomial b(right.begin(), right.end());
  Polynomial product;
  multiply_matrices(std::span(&a, 1), std::span(&b, 1), std::span(&product, 1), 1, 1, 1, K);
  const int degree = std::min(values_degree + rhs_degree, K);
  std::copy(product.begin(), product.end(), values);
  std::fill(values + product.size(), values + degree + 1, 0);
  return degree;
}

void multiply_matrices(std::span<const Polynomial> a, std::span<const Polynomial> b, std::span<Polynomial> c, int rows,
                       int inner, int columns, int limit, const KeptTransforms* a_kept, const KeptTransforms* b_kept,
                       KeptTransforms* c_kept) {
  const MatrixProduct product{a, b, rows, inner, columns, limit};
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
  add_long_products(product, c, a_kept, b_kept, c_kept);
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
        if (!is_long(left, right)) {
          kept_whole = false;
          add_short_product(left, right, limit, entry(c, columns, i, j));
        }
      }
      if (c_kept != nullptr && !kept_whole) {
        entry(std::span(c_kept->values), columns, i, j).clear();
      }
      trim(entry(c, columns, i, j));
    }
  }
}

}  // namespace nolone
