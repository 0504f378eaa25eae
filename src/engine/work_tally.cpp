// The estimated work of a count for its progress reports, weighed and credited.
#include "engine/work_tally.hpp"

#include <algorithm>
#include <utility>

namespace nolone {

void WorkTally::weigh(const TalliedCount& count, int built_from) {
  tree_ = PathTree{count.tree.subtree_size_at, nullptr, count.tree.K};
  const int vertices = tree_.size_at(0);
  block_costs_.assign((tree_.subtree_size_at.size() >> BLOCK_BITS) + 1, 0);
  for (int position = 0; position < vertices; ++position) {
    block_costs_[static_cast<std::size_t>(position) >> BLOCK_BITS] += row_cost(tree_, position);
  }
  pass_ends_.clear();
  if (count.pass_primes.empty()) {
    const PassWork work = estimate_pass(count, CostModel(count.products), built_from);
    pass_ends_.push_back(work.whole);
    pass_done_ = work.from_built;
  } else {
    // The primes' passes differ only where transforms do: by how long a transform each prime
    // allows of its own. Each reach met is weighed once; without divided paths there are no
    // transforms to weigh, and one weight does for every prime.
    const bool along_heavy_paths = counts_along_heavy_paths(count.path_counting, tree_.K);
    std::vector<std::pair<std::size_t, PassWork>> weighed_reaches;
    double work = 0;
    for (const std::uint32_t prime : count.pass_primes) {
      const std::size_t reach = along_heavy_paths ? count.products.own_reach_of(prime) : 0;
      auto known = std::find_if(weighed_reaches.begin(), weighed_reaches.end(),
                                [&](const auto& weighed) { return weighed.first == reach; });
      if (known == weighed_reaches.end()) {
        weighed_reaches.emplace_back(reach, estimate_pass(count, CostModel(count.products, reach), built_from));
        known = weighed_reaches.end() - 1;
      }
      if (pass_ends_.size() == count.passes_done) {
        pass_done_ = known->second.from_built;
      }
      work += known->second.whole;
      pass_ends_.push_back(work);
    }
  }
  credited_from_ = built_from;
  weighed_ = true;
}

WorkTally::PassWork WorkTally::estimate_pass(const TalliedCount& count, const CostModel& model, int built_from) const {
  // Every row built one by one, from the blocks' costs; then each path divided instead.
  const std::size_t first_whole_block = (static_cast<std::size_t>(built_from) >> BLOCK_BITS) + 1;
  PassWork work;
  for (std::size_t block = 0; block < block_costs_.size(); ++block) {
    work.whole += block_costs_[block];
    if (block >= first_whole_block) {
      work.from_built += block_costs_[block];
    }
  }
  const int vertices = tree_.size_at(0);
  const int block_end = std::min(static_cast<int>(first_whole_block << BLOCK_BITS), vertices);
  for (int position = built_from; position < block_end; ++position) {
    work.from_built += row_cost(tree_, position);
  }
  if (!counts_along_heavy_paths(count.path_counting, tree_.K)) {
    return work;
  }
  for (int bottom = vertices - 1; bottom >= 0;) {
    const int top = heavy_path_top(tree_.subtree_size_at, bottom);
    if (const PathPlan plan = plan_path(count.path_counting, tree_, model, top, bottom); plan.divided) {
      const double instead = plan.costs.divided - plan.costs.one_by_one;
      work.whole += instead;
      // No path divided holds built_from but at its top.
      if (top >= built_from) {
        work.from_built += instead;
      }
    }
    bottom = top - 1;
  }
  return work;
}

void WorkTally::credit_rows(int built_from) {
  constexpr int BLOCK = 1 << BLOCK_BITS;
  int& from = credited_from_;
  while (from > built_from) {
    // Between two reports lie whole blocks, but where a path divided ends.
    if ((from & (BLOCK - 1)) == 0 && from - BLOCK >= built_from) {
      from -= BLOCK;
      pass_done_ += block_costs_[static_cast<std::size_t>(from) >> BLOCK_BITS];
    } else {
      --from;
      pass_done_ += row_cost(tree_, from);
    }
  }
}

WorkShare WorkTally::report(const TalliedCount& count, int built_from, double divided_done) {
  if (!weighed_) {
    weigh(count, built_from);
  }
  credit_rows(built_from);
  const std::size_t pass = count.pass_primes.empty() ? 0 : count.passes_done;
  const double pass_start = pass > 0 ? pass_ends_[pass - 1] : 0;
  const double pass_end = pass_ends_[pass];
  // The end of a pass is its whole estimate, exactly; before it, the credits add up the same
  // estimates, so they stay short of it by the work left, and never pass it but by rounding.
  const double done = built_from == 0 ? pass_end : std::min(pass_start + pass_done_ + divided_done, pass_end);
  return {done, pass_ends_.back()};
}

void WorkTally::credit_divided_path(int top, int bottom, double cost) {
  if (!weighed_) {
    return;
  }
  credit_rows(bottom + 1);
  pass_done_ += cost;
  credited_from_ = top;
}

double WorkTally::passes_work(std::size_t passes) const {
  // Passes end about in the order they began, and each is credited at its end.
  const std::size_t passes_done = std::min(passes, pass_ends_.size());
  return passes_done > 0 ? pass_ends_[passes_done - 1] : 0;
}

}  // namespace nolone
