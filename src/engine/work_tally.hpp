// The estimated work of a count for its progress reports: weighed once a report is to tell it, then
// credited as the count says where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arith/product_context.hpp"
#include "engine/path_cost.hpp"
#include "engine/path_tree.hpp"

namespace nolone {

/// The count a tally weighs, as the engine runs it.
struct TalliedCount {
  /// The laid-out tree, truncated at K; its state table is not read.
  PathTree tree;
  PathCounting path_counting;
  /// The counting thread's products: their cost model, and how far each prime's own transforms
  /// reach.
  const ProductContext& products;
  /// An exact count's primes, one pass each, and how many of its passes are done; no prime for a
  /// count modulo one modulus.
  std::span<const std::uint32_t> pass_primes;
  std::size_t passes_done;
};

/// The estimated work of a count, in nanoseconds by the cost model (path_cost.hpp): what is done,
/// and the whole.
struct WorkShare {
  double done = 0;
  double whole = 0;
};

/// What the progress reports know of the work of the count under way. Only a report that is to
/// tell the work weighs it: a count of a small tree reports nothing, and weighs nothing. The count
/// tells it where it stands, its passes' positions built from the last down to 0.
class WorkTally {
 public:
  /// The tally credits the rows built one by one by blocks of this many positions, from 0 on: the
  /// vertices between two checkpoints.
  static constexpr int BLOCK_BITS = 13;

  /// A new count starts: nothing of it is weighed.
  void forget() { weighed_ = false; }

  /// A pass over the positions below `vertices` starts: none of its work is credited.
  void start_pass(int vertices) {
    pass_done_ = 0;
    credited_from_ = vertices;
  }

  /// Whether the count under way is weighed.
  bool weighed() const { return weighed_; }

  /// Weighs `count`, every pass of it, at a report at `built_from`: the rows of the positions from
  /// there on are built, or their paths' tops' where the paths are divided. Time: O(N), and a pass
  /// over the heavy paths for each transform reach of an exact count's primes.
  void weigh(const TalliedCount& count, int built_from);

  /// The work at a report of the pass under way at `built_from` (0 when the pass is done), with
  /// `divided_done` the estimated work done so far of the divided path just above it; weighs
  /// `count` first when it is not weighed yet. Within a count the work done never falls, and it
  /// reaches the whole only when the last pass is done.
  WorkShare report(const TalliedCount& count, int built_from, double divided_done);

  /// The divided path top..bottom is counted, at the estimated work `cost`: credited, once the
  /// count is weighed.
  void credit_divided_path(int top, int bottom, double cost);

  /// The estimated work of the whole count; assumes it is weighed.
  double whole() const { return pass_ends_.back(); }

  /// The estimated work of the count's first `passes` passes, or of all of them where it has
  /// fewer; assumes it is weighed.
  double passes_work(std::size_t passes) const;

 private:
  /// The estimated work of building every row of the tree under `model`, path by path as a count
  /// builds them, and of those at the positions from `built_from` on: the rows one by one, from
  /// the costs of every row by blocks (block_costs_), and the paths divided. Time: O(N).
  struct PassWork {
    double whole = 0;
    double from_built = 0;
  };
  PassWork estimate_pass(const TalliedCount& count, const CostModel& model, int built_from) const;

  /// Credits the rows built one by one, those not yet credited from `built_from` on: a whole
  /// block at once where it can. Amortized O(1) a vertex.
  void credit_rows(int built_from);

  /// Whether what follows holds for the count under way.
  bool weighed_ = false;
  /// The tree weighed, truncated at K.
  PathTree tree_{{}, nullptr, 0};
  /// The estimated work of the count's passes up to the end of each: one pass unless exact.
  std::vector<double> pass_ends_;
  /// The estimated cost of every position's rows built one by one, by blocks of positions.
  std::vector<double> block_costs_;
  /// Of the pass under way, the work of the rows built and the paths divided at the positions
  /// from credited_from_ on.
  double pass_done_ = 0;
  int credited_from_ = 0;
};

}  // namespace nolone
