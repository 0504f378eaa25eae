// Counts of a forest of at most 64 vertices in machine words.
#include "library/small_count.hpp"

#include <algorithm>
#include <bit>

namespace nolone {

namespace {

std::uint64_t bit(int v) { return std::uint64_t{1} << v; }

}  // namespace

bool SmallCount::lay_out(int n, std::span<const std::array<std::uint8_t, 2>> edges, int root) {
  std::fill_n(neighbours_.begin(), n, 0);
  std::uint64_t with_edges = 0;
  for (const auto& [u, v] : edges) {
    // A loop, or an edge met before.
    if (u == v || (neighbours_[u] & bit(v)) != 0) [[unlikely]] {
      return false;
    }
    neighbours_[u] |= bit(v);
    neighbours_[v] |= bit(u);
    with_edges |= bit(u) | bit(v);
  }
  // Every tree a layer at a time from its top, the root's first: the vertices in an order where
  // each follows its parent. The edges, all different, form a forest exactly when each tree has
  // one edge fewer than vertices.
  std::uint64_t seen = 0;
  std::uint64_t tops = 0;
  int trees = 0;
  laid_ = 0;
  const auto walk = [&](int top) {
    seen |= bit(top);
    tops |= bit(top);
    order_[static_cast<std::size_t>(laid_++)] = static_cast<std::uint8_t>(top);
    children_[static_cast<std::size_t>(top)] = neighbours_[static_cast<std::size_t>(top)];
    for (std::uint64_t layer = bit(top); layer != 0;) {
      std::uint64_t next = 0;
      for (std::uint64_t left = layer; left != 0; left &= left - 1) {
        next |= neighbours_[static_cast<std::size_t>(std::countr_zero(left))];
      }
      next &= ~seen;
      seen |= next;
      for (std::uint64_t left = next; left != 0; left &= left - 1) {
        const auto v = static_cast<std::size_t>(std::countr_zero(left));
        order_[static_cast<std::size_t>(laid_++)] = static_cast<std::uint8_t>(v);
        // In a tree its one neighbour in the layer above is its parent, the rest its children.
        children_[v] = neighbours_[v] & ~layer;
      }
      layer = next;
    }
    trees += neighbours_[static_cast<std::size_t>(top)] != 0 ? 1 : 0;
  };
  if (root >= 0) {
    walk(root);
    tops_ = bit(root);
    counted_ = laid_;
    vertices_ = laid_;
  }
  for (std::uint64_t left = with_edges & ~seen; left != 0; left = with_edges & ~seen) {
    walk(std::countr_zero(left));
  }
  if (root < 0) {
    // Every tree of two or more vertices, each from its top.
    tops_ = tops;
    counted_ = laid_;
    vertices_ = laid_;
  }
  // Every vertex with an edge is laid out, and a root without one too.
  const int laid_with_edges = laid_ - (root >= 0 && (with_edges & bit(root)) == 0 ? 1 : 0);
  return static_cast<int>(edges.size()) + trees == laid_with_edges;
}

std::span<const std::uint64_t> SmallCount::counts(int last) {
  answer_.assign(static_cast<std::size_t>(last) + 1, 0);
  if (counted_ <= ENUMERATED) {
    // Every subset of so few vertices, each kept when all its vertices have a neighbour in it:
    // the vertices numbered by their place in the order, their neighbours as masks of places.
    std::array<unsigned, ENUMERATED> near{};
    for (int i = 0; i < counted_; ++i) {
      for (int j = 0; j < counted_; ++j) {
        const bool joined = (neighbours_[order_[static_cast<std::size_t>(i)]] & bit(order_[static_cast<std::size_t>(j)])) != 0;
        near[static_cast<std::size_t>(i)] |= joined ? 1U << j : 0;
      }
    }
    for (unsigned subset = 0; subset < 1U << counted_; ++subset) {
      unsigned size = 0;
      bool kept = true;
      for (int i = 0; i < counted_; ++i) {
        const bool chosen = (subset >> i & 1) != 0;
        size += chosen ? 1 : 0;
        kept = kept && (!chosen || (near[static_cast<std::size_t>(i)] & subset) != 0);
      }
      if (kept && size < answer_.size()) {
        ++answer_[size];
      }
    }
    return answer_;
  }
  const SmallLayout layout{std::span(order_).first(static_cast<std::size_t>(counted_)), &children_, tops_};
  // Every count of k of n ≤ 32 vertices is below C(32, 16) < 2^32: half the width, twice the
  // lanes.
  if (counted_ <= 32) {
    count_rows(layout, last, narrow_scratch_, answer_);
  } else {
    count_rows(layout, last, wide_scratch_, answer_);
  }
  return answer_;
}

}  // namespace nolone
