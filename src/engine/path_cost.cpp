// The estimated time of counting a heavy path each way.
#include "engine/path_cost.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nolone {

namespace {

/// The estimated time of a step of a transform of length `size`: of the modulus's own where it
/// reaches that length, else through the carriers.
double transform_step_ns(const CostModel& model, double size) {
  return size <= static_cast<double>(model.own_reach) ? OWN_PRIME_TRANSFORM_STEP_NS : TRANSFORM_STEP_NS;
}

/// The estimated cost of `transforms` products' worth of transforms or, below the threshold,
/// `count` products term by term, of operands of `length` coefficients each.
double product_cost(const CostModel& model, double length, double count, double transforms) {
  if (length < model.transform_threshold) {
    return count * length * length * MULTIPLY_ADD_NS;
  }
  const double size = 2 * static_cast<double>(std::bit_ceil(static_cast<std::uint64_t>(length)));
  return transforms * size / 2 * std::log2(size) * transform_step_ns(model, size);
}

/// The estimated cost of a stretch's matrix, `length` vertices of total `stretch_weight`,
/// truncated at `limit`.
double stretch_cost(const CostModel& model, int limit, double stretch_weight, double length) {
  const double degree = std::min(stretch_weight, static_cast<double>(limit));
  if (length <= 1 || stretch_weight < 2.0 * model.transform_threshold) {
    return 3 * length * degree * ROW_NS;
  }
  const double half = std::min(stretch_weight / 2, static_cast<double>(limit));
  return 2 * stretch_cost(model, limit, stretch_weight / 2, length / 2) + product_cost(model, half, 27, 27);
}

/// The estimated cost of the rows of a path's top, split as count_path_divided splits.
double rows_cost(const CostModel& model, int limit, double path_weight, double length) {
  const double degree = std::min(path_weight, static_cast<double>(limit));
  if (length <= 1 || path_weight < 2.0 * model.transform_threshold) {
    return length * degree * ROW_NS;
  }
  const double half = std::min(path_weight / 2, static_cast<double>(limit));
  return rows_cost(model, limit, path_weight / 2, length / 2) +
         stretch_cost(model, limit, path_weight / 2, length / 2) + product_cost(model, half, 9, 12);
}

}  // namespace

double stretch_estimate(const CostModel& model, int limit, double weight, int length) {
  return stretch_cost(model, limit, weight, length);
}

double rows_estimate(const CostModel& model, int limit, double weight, int length) {
  return rows_cost(model, limit, weight, length);
}

double work_cost(const WorkCount& work) {
  // A row's coefficient is a third of ROW_NS, which counts a vertex's three rows; a transform
  // through the carriers makes one modulo each of the three.
  const auto carried = static_cast<double>(work.carrier_butterflies);
  return static_cast<double>(work.multiply_adds) * MULTIPLY_ADD_NS +
         static_cast<double>(work.row_coefficients) * (ROW_NS / 3) +
         (static_cast<double>(work.butterflies) - carried) * OWN_PRIME_TRANSFORM_STEP_NS +
         carried * (TRANSFORM_STEP_NS / 3);
}

PathCosts path_costs(const PathTree& tree, const CostModel& model, int top, int bottom) {
  const int K = tree.K;
  PathCosts costs;
  costs.divided = rows_cost(model, K, tree.size_at(top), bottom - top + 1);
  for (int position = top; position <= bottom; ++position) {
    costs.one_by_one += row_cost(tree, position);
    if (const double light = light_weight(tree, position); light > 0) {
      // The light children's three products, taken as products of two halves of their weight.
      costs.divided += 3 * product_cost(model, light / 2, 1, 3);
    }
  }
  return costs;
}

}  // namespace nolone
