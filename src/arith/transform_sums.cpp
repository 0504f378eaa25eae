// Sums of products of polynomials modulo one transform prime, summed in the transformed domain.
// Time: rows·inner + inner·columns forward transforms and rows·columns inverse ones of length L,
// (L/2)·log2 L butterflies each; a kept transform of half the length costs half a transform.
#include "arith/transform_sums.hpp"

#include <algorithm>

namespace nolone {

namespace {

/// `operand` zero-padded to `length`, in Montgomery form modulo `prime`, transformed.
void transform_operand(TransformPrime& prime, std::span<const Residue> operand, std::size_t length,
                       TransformBuffer& transformed) {
  transformed.resize(length);
  prime.load_padded(operand, transformed);
  prime.forward(transformed);
}

/// Makes `buffers` hold at least `count` vectors.
void hold(std::vector<TransformBuffer>& buffers, std::size_t count) {
  if (buffers.size() < count) {
    buffers.resize(count);
  }
}

/// Whether a's entry (i, k) is in a long pair, and so is transformed.
bool transforms_left(const MatrixProduct& product, int i, int k) {
  for (int j = 0; j < product.columns; ++j) {
    if (product.is_long_pair(i, k, j)) {
      return true;
    }
  }
  return false;
}

/// Whether b's entry (k, j) is in a long pair, and so is transformed.
bool transforms_right(const MatrixProduct& product, int k, int j) {
  for (int i = 0; i < product.rows; ++i) {
    if (product.is_long_pair(i, k, j)) {
      return true;
    }
  }
  return false;
}

/// Writes into `transformed` the transform of length `length` of `operand`, entry e of a
/// product's operand, from its transform kept by the product that made it when that is
/// of this length or half of it. Returns false, writing nothing, when none is kept.
bool transform_from_kept(TransformPrime& prime, const KeptTransforms* kept, std::size_t e,
                         std::span<const Residue> operand, std::size_t length, TransformBuffer& transformed) {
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
  prime.load_padded(operand, std::span(transformed).subspan(half));
  prime.forward_from_half(transformed);
  return true;
}

/// Writes into `transformed` the transform of length `length` of `operand`, entry e of a
/// product's operand: from its kept transform where transform_from_kept can, else afresh.
void transform_entry(TransformPrime& prime, const KeptTransforms* kept, std::size_t e, std::span<const Residue> operand,
                     std::size_t length, TransformBuffer& transformed) {
  if (!transform_from_kept(prime, kept, e, operand, length, transformed)) {
    transform_operand(prime, operand, length, transformed);
  }
}

/// transform_sums for a product whose right operand is a column, in another order: for each k,
/// b's entry k is transformed, then each of a's entries in column k in turn, its product added
/// to the sum of its row. So one transform of a is held at a time instead of all of them: 5
/// transforms for a 3×3 matrix by a column instead of 13, which lowers the peak of a count whose
/// products by a column are its largest (docs/performance.md).
void transform_column_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length,
                           const TakeSums& take, TransformScratch& buffers, const KeptTransforms* a_kept,
                           const KeptTransforms* b_kept, KeptTransforms* c_kept) {
  hold(buffers.left, 1);
  hold(buffers.right, 1);
  hold(buffers.sums, static_cast<std::size_t>(product.rows));
  TransformBuffer& left = buffers.left[0];
  TransformBuffer& right = buffers.right[0];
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
    TransformBuffer& sums = buffers.sums[static_cast<std::size_t>(i)];
    if (c_kept != nullptr) {
      c_kept->values[static_cast<std::size_t>(i)].assign(sums.begin(), sums.end());
    }
    prime.inverse(sums, scale);
    take(i, 0, std::span<const std::uint32_t>(sums));
  }
}

/// Calls work(i) for i = begin..end−1, each once: with `run_both`, the range halved between
/// two threads down to single indices, so that a thread done early takes over what is left.
void for_each_index(const RunBoth* run_both, std::size_t begin, std::size_t end,
                    const std::function<void(std::size_t)>& work) {
  if (run_both == nullptr || end - begin <= 1) {
    for (std::size_t i = begin; i < end; ++i) {
      work(i);
    }
    return;
  }
  const std::size_t middle = begin + (end - begin) / 2;
  (*run_both)([&] { for_each_index(run_both, begin, middle, work); },
              [&] { for_each_index(run_both, middle, end, work); });
}

/// transform_column_sums split between threads: b's entries transformed at once, each on a buffer
/// of its own, then each row of c on its own, its sum made from a's entries in turn on one buffer
/// of the row's. So a product by a column holds inner + 2·rows transforms, not a's rows·inner
/// besides: 9 instead of 15 for a 3×3 matrix by a column (docs/performance.md).
void split_column_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length, const TakeSums& take,
                       TransformScratch& buffers, const KeptTransforms* a_kept, const KeptTransforms* b_kept,
                       KeptTransforms* c_kept, const RunBoth* run_both) {
  const auto rows = static_cast<std::size_t>(product.rows);
  const auto inner = static_cast<std::size_t>(product.inner);
  std::vector<std::size_t> b_rows;
  for (std::size_t k = 0; k < inner; ++k) {
    if (transforms_right(product, static_cast<int>(k), 0)) {
      b_rows.push_back(k);
    }
  }
  std::vector<TransformBuffer>& right = buffers.right;
  hold(right, inner);
  for_each_index(run_both, 0, b_rows.size(), [&](std::size_t n) {
    const std::size_t k = b_rows[n];
    transform_entry(prime, b_kept, k, product.right(static_cast<int>(k), 0), length, right[k]);
  });
  hold(buffers.left, rows);
  hold(buffers.sums, rows);
  const std::uint32_t scale = prime.inverse_length(length);
  for_each_index(run_both, 0, rows, [&](std::size_t i) {
    TransformBuffer& left = buffers.left[i];
    TransformBuffer& sums = buffers.sums[i];
    bool any = false;
    for (std::size_t k = 0; k < inner; ++k) {
      if (!product.is_long_pair(static_cast<int>(i), static_cast<int>(k), 0)) {
        continue;
      }
      if (!any) {
        sums.assign(length, 0);
        any = true;
      }
      transform_entry(prime, a_kept, i * inner + k, product.left(static_cast<int>(i), static_cast<int>(k)), length,
                      left);
      prime.add_products(sums, left, right[k]);
    }
    if (any) {
      if (c_kept != nullptr) {
        c_kept->values[i].assign(sums.begin(), sums.end());
      }
      prime.inverse(sums, scale);
      take(static_cast<int>(i), 0, std::span<const std::uint32_t>(sums));
    }
  });
}

/// transform_sums split between threads: every transform on a buffer of its own, a's first, then
/// one column of b at a time and the column's entries of c, each a row's sum and inverse.
void split_transform_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length,
                          const TakeSums& take, TransformScratch& buffers, const KeptTransforms* a_kept,
                          const KeptTransforms* b_kept, KeptTransforms* c_kept, const RunBoth* run_both) {
  const auto rows = static_cast<std::size_t>(product.rows);
  const auto inner = static_cast<std::size_t>(product.inner);
  const auto columns = static_cast<std::size_t>(product.columns);
  std::vector<std::size_t> a_entries;
  for (std::size_t e = 0; e < rows * inner; ++e) {
    if (transforms_left(product, static_cast<int>(e / inner), static_cast<int>(e % inner))) {
      a_entries.push_back(e);
    }
  }
  std::vector<TransformBuffer>& left = buffers.left;
  hold(left, rows * inner);
  for_each_index(run_both, 0, a_entries.size(), [&](std::size_t n) {
    const std::size_t e = a_entries[n];
    transform_entry(prime, a_kept, e, product.left(static_cast<int>(e / inner), static_cast<int>(e % inner)), length,
                    left[e]);
  });
  std::vector<TransformBuffer>& right = buffers.right;
  hold(right, inner);
  hold(buffers.sums, rows);
  const std::uint32_t scale = prime.inverse_length(length);
  for (std::size_t j = 0; j < columns; ++j) {
    std::vector<std::size_t> b_rows;
    for (std::size_t k = 0; k < inner; ++k) {
      if (transforms_right(product, static_cast<int>(k), static_cast<int>(j))) {
        b_rows.push_back(k);
      }
    }
    for_each_index(run_both, 0, b_rows.size(), [&](std::size_t n) {
      const std::size_t k = b_rows[n];
      transform_entry(prime, b_kept, k * columns + j, product.right(static_cast<int>(k), static_cast<int>(j)), length,
                      right[k]);
    });
    for_each_index(run_both, 0, rows, [&](std::size_t i) {
      TransformBuffer& sums = buffers.sums[i];
      bool any = false;
      for (std::size_t k = 0; k < inner; ++k) {
        if (!product.is_long_pair(static_cast<int>(i), static_cast<int>(k), static_cast<int>(j))) {
          continue;
        }
        if (!any) {
          sums.assign(length, 0);
          any = true;
        }
        prime.add_products(sums, left[i * inner + k], right[k]);
      }
      if (any) {
        if (c_kept != nullptr) {
          entry(std::span(c_kept->values), product.columns, static_cast<int>(i), static_cast<int>(j))
              .assign(sums.begin(), sums.end());
        }
        prime.inverse(sums, scale);
        take(static_cast<int>(i), static_cast<int>(j), std::span<const std::uint32_t>(sums));
      }
    });
  }
}

}  // namespace

void transform_sums(TransformPrime& prime, const MatrixProduct& product, std::size_t length, const TakeSums& take,
                    TransformScratch& buffers, const KeptTransforms* a_kept, const KeptTransforms* b_kept,
                    KeptTransforms* c_kept, const RunBoth* run_both) {
  const bool split = run_both != nullptr && *run_both && length >= SPLIT_LENGTH;
  if (split && product.columns == 1) {
    split_column_sums(prime, product, length, take, buffers, a_kept, b_kept, c_kept, run_both);
    return;
  }
  if (split) {
    split_transform_sums(prime, product, length, take, buffers, a_kept, b_kept, c_kept, run_both);
    return;
  }
  if (product.columns == 1) {
    transform_column_sums(prime, product, length, take, buffers, a_kept, b_kept, c_kept);
    return;
  }
  std::vector<TransformBuffer>& left = buffers.left;
  hold(left, static_cast<std::size_t>(product.rows) * static_cast<std::size_t>(product.inner));
  for (int i = 0; i < product.rows; ++i) {
    for (int k = 0; k < product.inner; ++k) {
      if (transforms_left(product, i, k)) {
        const std::size_t e =
            static_cast<std::size_t>(i) * static_cast<std::size_t>(product.inner) + static_cast<std::size_t>(k);
        transform_entry(prime, a_kept, e, product.left(i, k), length, left[e]);
      }
    }
  }
  // One column of b at a time, so that only its transforms are held beside a's.
  std::vector<TransformBuffer>& right = buffers.right;
  hold(right, static_cast<std::size_t>(product.inner));
  hold(buffers.sums, 1);
  TransformBuffer& sums = buffers.sums[0];
  sums.resize(length);
  const std::uint32_t scale = prime.inverse_length(length);
  for (int j = 0; j < product.columns; ++j) {
    for (int k = 0; k < product.inner; ++k) {
      if (transforms_right(product, k, j)) {
        const std::size_t e =
            static_cast<std::size_t>(k) * static_cast<std::size_t>(product.columns) + static_cast<std::size_t>(j);
        transform_entry(prime, b_kept, e, product.right(k, j), length, right[static_cast<std::size_t>(k)]);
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

}  // namespace nolone
