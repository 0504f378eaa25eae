// When counting a heavy path at once pays, by an estimate of each way's time.
#include "engine/path_cost.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nolone {

namespace {

// Estimated costs, in nanoseconds on the development machine (docs/performance.md): building
// rows one by one costs about 0.7 ns per coefficient of a vertex's rows, and 0.15 ns per
// multiply-add of the in-place kernel, three products (out, in, none) for each light child; a
// product through transforms is taken at 2.5 ns per coefficient and halving step of a transform
// through the three carriers, 1.5 ns modulo a prime with transforms of its own; 27 transforms for
// a product of 3×3 matrices, 12 for a matrix times a column, 3 for two polynomials.
constexpr double ROW_NS = 0.7;
constexpr double MULTIPLY_ADD_NS = 0.15;
constexpr double TRANSFORM_STEP_NS = 2.5;
constexpr double OWN_PRIME_TRANSFORM_STEP_NS = 1.5;

/// The estimated time of a step of a transform of length `size`: of the modulus's own where it
/// reaches that length, else through the carriers.
double transform_step_ns(const ProductContext& products, double size) {
  return size <= static_cast<double>(products.own_reach()) ? OWN_PRIME_TRANSFORM_STEP_NS : TRANSFORM_STEP_NS;
}

/// The estimated cost of `transforms` products' worth of transforms or, below the threshold,
/// `count` products term by term, of operands of `length` coefficients each.
double product_cost(const ProductContext& products, double length, double count, double transforms) {
  if (length < products.options().transform_threshold) {
    return count * length * length * MULTIPLY_ADD_NS;
  }
  const double size = 2 * static_cast<double>(std::bit_ceil(static_cast<std::uint64_t>(length)));
  return transforms * size / 2 * std::log2(size) * transform_step_ns(products, size);
}

/// The estimated cost of a stretch's matrix, `length` vertices of total `stretch_weight`,
/// truncated at `limit`.
double stretch_cost(const ProductContext& products, int limit, double stretch_weight, double length) {
  const double degree = std::min(stretch_weight, static_cast<double>(limit));
  if (length <= 1 || stretch_weight < 2.0 * products.options().transform_threshold) {
    return 3 * length * degree * ROW_NS;
  }
  const double half = std::min(stretch_weight / 2, static_cast<double>(limit));
  return 2 * stretch_cost(products, limit, stretch_weight / 2, length / 2) + product_cost(products, half, 27, 27);
}

/// The estimated cost of the rows of a path's top, split as count_path_divided splits.
double rows_cost(const ProductContext& products, int limit, double path_weight, double length) {
  const double degree = std::min(path_weight, static_cast<double>(limit));
  if (length <= 1 || path_weight < 2.0 * products.options().transform_threshold) {
    return length * degree * ROW_NS;
  }
  const double half = std::min(path_weight / 2, static_cast<double>(limit));
  return rows_cost(products, limit, path_weight / 2, length / 2) +
         stretch_cost(products, limit, path_weight / 2, length / 2) + product_cost(products, half, 9, 12);
}

}  // namespace

bool divide_pays(const PathTree& tree, const ProductContext& products, int top, int bottom) {
  const int K = tree.K;
  if (std::min(tree.size_at(top), K) < DIVIDE_MIN_DEGREE) {
    return false;
  }
  double one_by_one = 0;
  double divided = rows_cost(products, K, tree.size_at(top), bottom - top + 1);
  for (int position = top; position <= bottom; ++position) {
    const double row_length = std::min(tree.size_at(position), K + 1);
    const double light_weight =
        std::min(tree.size_at(position) - 1 - (position < bottom ? tree.size_at(position + 1) : 0), K);
    one_by_one += row_length * (ROW_NS + 3 * light_weight * MULTIPLY_ADD_NS);
    if (light_weight > 0) {
      // The light children's three products, taken as products of two halves of their weight.
      divided += 3 * product_cost(products, light_weight / 2, 1, 3);
    }
  }
  return divided < one_by_one;
}

}  // namespace nolone
