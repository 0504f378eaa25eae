// The estimated time of counting a heavy path each way, in nanoseconds on the development machine:
// building its vertices' rows one by one, or dividing it and multiplying matrices. It decides how
// each path is counted, and it weighs the work of a whole count for its progress reports.
// Time: O(length of the path).
#pragma once

#include <algorithm>
#include <cstddef>

#include "arith/product_context.hpp"
#include "engine/path_tree.hpp"

namespace nolone {

/// How the heavy paths are counted: each as estimated cheaper (by default), or every one at once
/// by divide and conquer, or every one vertex by vertex. Tests force the division on small trees;
/// benchmarks compare the ways.
enum class PathCounting { by_cost, divide_always, one_by_one };

/// Below this truncation degree no heavy path is counted at once: building the rows vertex by
/// vertex costs O(K) a vertex, which a division only beats when K is large; below this the
/// heavy-first layout a division needs costs more than dividing gains (docs/performance.md).
inline constexpr int DIVIDE_MIN_DEGREE = 4096;

/// What the estimates take of the products modulo one modulus: how long a product must be to go
/// through transforms, and how long a transform the modulus allows of its own.
struct CostModel {
  double transform_threshold = 0;
  std::size_t own_reach = 0;

  /// The model of products as `products` makes them now.
  explicit CostModel(const ProductContext& products) : CostModel(products, products.own_reach()) {}
  /// The model of products as `products` would make them modulo a modulus of own reach
  /// `own_reach` (ProductContext::own_reach_of), for the passes of an exact count.
  CostModel(const ProductContext& products, std::size_t reach)
      : transform_threshold(products.options().transform_threshold), own_reach(reach) {}
};

// Estimated costs, in nanoseconds on the development machine (docs/performance.md): building
// rows one by one costs about 0.7 ns per coefficient of a vertex's rows, and 0.15 ns per
// multiply-add of the in-place kernel, three products (out, in, none) for each light child; a
// product through transforms is taken at 2.5 ns per coefficient and halving step of a transform
// through the three carriers, 1.5 ns modulo a prime with transforms of its own; 27 transforms for
// a product of 3×3 matrices, 12 for a matrix times a column, 3 for two polynomials.
inline constexpr double ROW_NS = 0.7;
inline constexpr double MULTIPLY_ADD_NS = 0.15;
inline constexpr double TRANSFORM_STEP_NS = 2.5;
inline constexpr double OWN_PRIME_TRANSFORM_STEP_NS = 1.5;

/// The weight of the light children of the vertex at `position`, truncated at K: its subtree less
/// itself and its first child's subtree.
inline int light_weight(const PathTree& tree, int position) {
  const int size = tree.size_at(position);
  return std::min(size - 1 - (size > 1 ? tree.size_at(position + 1) : 0), tree.K);
}

/// The estimated time of building the rows of the vertex at `position` with dfs2, from its
/// children's: its first child, at position + 1, costs no product (in a tree laid out heavy child
/// first, that is the heavy child), and each other child three products truncated at K. Inline:
/// a count's progress weighs every vertex with it.
inline double row_cost(const PathTree& tree, int position) {
  const double row_length = std::min(tree.size_at(position), tree.K + 1);
  return row_length * (ROW_NS + 3 * light_weight(tree, position) * MULTIPLY_ADD_NS);
}

/// The share of a divided path's estimate it may be credited with before its end: the estimate
/// is only that, and a path that does more work than it says stays short of done until it is.
inline constexpr double MOST_CREDITED = 0.95;

/// The estimated time of `work` done, at the rates the estimates take: what a divided path has
/// done so far, for its progress.
double work_cost(const WorkCount& work);

/// Whether dividing a heavy path whose top's subtree holds `top_size` vertices may pay at all,
/// counts truncated at K: not below DIVIDE_MIN_DEGREE, where the estimates need not be made.
inline bool division_may_pay(int top_size, int K) { return std::min(top_size, K) >= DIVIDE_MIN_DEGREE; }

/// The estimated times of counting a heavy path both ways.
struct PathCosts {
  double one_by_one = 0;  ///< every vertex's rows built with dfs2: row_cost summed over the path
  double divided = 0;     ///< only the top's rows, at once, by count_path_divided

  /// Whether dividing the path is estimated to cost less, where division_may_pay.
  bool divide_pays() const { return divided < one_by_one; }
};

/// The estimated time of a divided path's matrix of a stretch of `length` vertices weighing
/// `weight`, truncated at `limit`, leaving out its light children's products; and of the rows of
/// the top of such a stretch at a path's end. They weigh the pieces a division may make at once.
double stretch_estimate(const CostModel& model, int limit, double weight, int length);
double rows_estimate(const CostModel& model, int limit, double weight, int length);

/// Estimates both ways of counting the heavy path of positions top..bottom.
PathCosts path_costs(const PathTree& tree, const CostModel& model, int top, int bottom);

/// Whether counts truncated at K count heavy paths at once as `counting` asks, so that the tree
/// must be laid out with heavy children first.
inline bool counts_along_heavy_paths(PathCounting counting, int K) {
  return counting == PathCounting::divide_always || (counting == PathCounting::by_cost && K >= DIVIDE_MIN_DEGREE);
}

/// How a heavy path is counted, and where it is divided, the estimated costs of either way.
struct PathPlan {
  bool divided = false;
  PathCosts costs;
};

/// How the heavy path of positions top..bottom of `tree` is counted as `counting` asks, under
/// `model`. Inline: a count plans every heavy path, most of them too short to divide.
inline PathPlan plan_path(PathCounting counting, const PathTree& tree, const CostModel& model, int top, int bottom) {
  switch (counting) {
    case PathCounting::one_by_one:
      return {};
    case PathCounting::divide_always:
      return {true, path_costs(tree, model, top, bottom)};
    case PathCounting::by_cost:
      break;
  }
  if (!division_may_pay(tree.size_at(top), tree.K)) {
    return {};
  }
  const PathCosts costs = path_costs(tree, model, top, bottom);
  return {costs.divide_pays(), costs};
}

}  // namespace nolone
