// Sums of products of polynomials modulo one transform prime: a matrix product's long pairs,
// each operand transformed once, summed in the transformed domain, each sum transformed back once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "arith/number_transform.hpp"
#include "arith/polynomial.hpp"
#include "arith/product_context.hpp"

namespace nolone {

/// The coefficients of `poly` a product truncated at degree `limit` reads: 0..limit.
inline std::span<const Residue> truncated(const Polynomial& poly, int limit) {
  if (limit < 0) {
    return {};
  }
  return std::span<const Residue>(poly).first(std::min(poly.size(), static_cast<std::size_t>(limit) + 1));
}

/// Entry (i, j) of a rows × columns matrix stored row by row.
template <typename Entry>
Entry& entry(std::span<Entry> matrix, int columns, int i, int j) {
  return matrix[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)];
}

/// A matrix product c = a × b truncated at `limit`, with its operands truncated, and which of
/// its pairs of entries go through transforms.
struct MatrixProduct {
  const ProductContext* context;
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
  /// Whether a(i, k) × b(k, j) is a long pair: both nonempty, and long by ProductContext::is_long,
  /// shared when the matrix product is of more than one pair.
  bool is_long_pair(int i, int k, int j) const {
    const std::span<const Residue> l = left(i, k);
    const std::span<const Residue> r = right(k, j);
    return !l.empty() && !r.empty() && context->is_long(l.size(), r.size(), rows * inner * columns > 1);
  }
};

/// The forward transforms of a matrix product's entries, kept so that a later product taking
/// that matrix as an operand need not transform them afresh: entry e's transform of length
/// `length` modulo `prime` (the modulus, a transform prime), in Montgomery form and bit-reversed
/// order, in values[e]; empty where the entry's transform is not known (an entry with a short
/// product in it, or one truncated at the limit).
struct KeptTransforms {
  std::uint32_t prime = 0;
  std::size_t length = 0;
  std::vector<std::vector<std::uint32_t>> values;
};

/// Receives entry (i, j)'s sums: coefficients 0..length−1, plain.
using TakeSums = std::function<void(int i, int j, std::span<const std::uint32_t> sums)>;

/// For every entry (i, j) of `product` with a long pair, the sum over k of its long pairs'
/// products modulo `prime`, as cyclic convolutions of length `length` (a power of two that no
/// long pair's product outgrows), handed to `take`. Transforms each operand of a long pair once
/// and each sum back once: rows·inner + inner·columns forward transforms, rows·columns inverse;
/// a product by a column holds one transform of a at a time, rows + 2 in all.
/// `a_kept` and `b_kept`, where given, hold kept transforms of a's and b's entries, used where
/// their length is `length` or half of it; `c_kept`, where given (its values sized to c's
/// entries), receives the transforms of c's entries before they are transformed back.
/// With `run_both`, from SPLIT_LENGTH on, the transforms run at once, each on a buffer of its
/// own (by a column: b's, then each row of c with a's entries in turn on one buffer of the
/// row's), and `take` may be called from any thread, for one entry at a time; `prime` must be
/// prepared for `length` (TransformPrime::prepare).
void transform_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length, const TakeSums& take,
                    TransformScratch& buffers, const KeptTransforms* a_kept = nullptr,
                    const KeptTransforms* b_kept = nullptr, KeptTransforms* c_kept = nullptr,
                    const RunBoth* run_both = nullptr);

/// The shortest transform whose products run_both splits: from this length on a transform takes
/// far longer than a fork (docs/performance.md).
inline constexpr std::size_t SPLIT_LENGTH = std::size_t{1} << 15;

}  // namespace nolone
