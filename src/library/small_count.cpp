// Counts of a forest of at most 64 or 128 vertices in machine words.
#include "library/small_count.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

namespace nolone {

template <typename Mask>
template <typename Edge>
bool WordCount<Mask>::lay_out_in_numbers(std::span<const Edge> edges) {
  const auto bit = [](auto v) { return Mask{1} << v; };
  for (const Edge& edge : edges) {
    const auto [u, v] = edge;
    children_[static_cast<std::size_t>(u)] = 0;
    children_[static_cast<std::size_t>(v)] = 0;
  }
  // Each edge leads from a vertex down to its parent, the lower end. Without a loop, and with
  // no vertex given two parents, a cycle cannot close: its highest vertex would have two.
  Mask with_parent = 0;
  Mask with_edges = 0;
  for (const Edge& edge : edges) {
    const auto [u, v] = edge;
    const auto parent = std::min(u, v);
    const auto child = std::max(u, v);
    if (parent == child || (with_parent & bit(child)) != 0) {
      return false;
    }
    with_parent |= bit(child);
    children_[static_cast<std::size_t>(parent)] |= bit(child);
    with_edges |= bit(parent) | bit(child);
  }
  int laid = 0;
  for (Mask left = with_edges; left != 0; left &= left - 1) {
    order_[static_cast<std::size_t>(laid++)] = static_cast<std::uint8_t>(lowest_vertex(left));
  }
  tops_ = with_edges & ~with_parent;
  counted_ = laid;
  laid_ = with_edges;
  return true;
}

template <typename Mask>
template <typename Edge>
bool WordCount<Mask>::lay_out_by_walk(std::span<const Edge> edges, int root) {
  const auto bit = [](auto v) { return Mask{1} << v; };
  // Only the vertices with an edge, and the root, are read: those cleared one at a time, each
  // store the size of the later loads, which it hands on without a wait where a block cleared
  // at once would not.
  for (const Edge& edge : edges) {
    const auto [u, v] = edge;
    neighbours_[static_cast<std::size_t>(u)] = 0;
    neighbours_[static_cast<std::size_t>(v)] = 0;
  }
  if (root >= 0) {
    neighbours_[static_cast<std::size_t>(root)] = 0;
  }
  Mask with_edges = 0;
  for (const Edge& edge : edges) {
    // A copy: edges of bytes could otherwise be read again after each store below.
    const auto [u, v] = edge;
    neighbours_[static_cast<std::size_t>(u)] |= bit(v);
    neighbours_[static_cast<std::size_t>(v)] |= bit(u);
    with_edges |= bit(u) | bit(v);
  }
  // Every tree a layer at a time from its top, the root's first: the vertices in an order where
  // each follows its parent. The edges form a forest exactly when each tree has one edge fewer
  // than vertices: a loop, an edge given twice or a cycle each leaves an edge over.
  Mask seen = 0;
  Mask tops = 0;
  int trees = 0;
  int laid = 0;
  const auto walk = [&](int top) {
    seen |= bit(top);
    tops |= bit(top);
    order_[static_cast<std::size_t>(laid++)] = static_cast<std::uint8_t>(top);
    children_[static_cast<std::size_t>(top)] = neighbours_[static_cast<std::size_t>(top)];
    for (Mask layer = bit(top); layer != 0;) {
      Mask next = 0;
      for (Mask left = layer; left != 0; left &= left - 1) {
        next |= neighbours_[static_cast<std::size_t>(lowest_vertex(left))];
      }
      next &= ~seen;
      seen |= next;
      for (Mask left = next; left != 0; left &= left - 1) {
        const auto v = static_cast<std::size_t>(lowest_vertex(left));
        order_[static_cast<std::size_t>(laid++)] = static_cast<std::uint8_t>(v);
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
    counted_ = laid;
      laid_ = seen;
  }
  for (Mask left = with_edges & ~seen; left != 0; left = with_edges & ~seen) {
    walk(lowest_vertex(left));
  }
  if (root < 0) {
    // Every tree of two or more vertices, each from its top.
    tops_ = tops;
    counted_ = laid;
      laid_ = seen;
  }
  // Every vertex with an edge is laid out, and a root without one too.
  const int laid_with_edges = laid - (root >= 0 && (with_edges & bit(root)) == 0 ? 1 : 0);
  return static_cast<int>(edges.size()) + trees == laid_with_edges;
}

template <typename Mask>
std::span<const Mask> WordCount<Mask>::counts(int last) {
  const auto bit = [](auto v) { return Mask{1} << v; };
  answer_.resize(static_cast<std::size_t>(last) + 1);
  if (counted_ <= ENUMERATED) {
    std::fill(answer_.begin(), answer_.end(), 0);
    // Every subset of so few vertices, the vertices numbered by their place in the order and
    // their neighbours as masks of places. A subset is kept when it lies within its own
    // neighbours: each vertex of it has a neighbour in it.
    std::array<unsigned, ENUMERATED> near{};
    for (int i = 0; i < counted_; ++i) {
      for (int j = 0; j < counted_; ++j) {
        const bool joined = (neighbours_[order_[static_cast<std::size_t>(i)]] & bit(order_[static_cast<std::size_t>(j)])) != 0;
        near[static_cast<std::size_t>(i)] |= joined ? 1U << j : 0;
      }
    }
    // The neighbours and the size of each subset, from those of the subset without its lowest
    // vertex.
    std::array<unsigned, std::size_t{1} << ENUMERATED> around;
    std::array<std::size_t, std::size_t{1} << ENUMERATED> size;
    around[0] = 0;
    size[0] = 0;
    for (unsigned subset = 1; subset < 1U << counted_; ++subset) {
      const unsigned rest = subset & (subset - 1);
      around[subset] = around[rest] | near[static_cast<std::size_t>(std::countr_zero(subset))];
      size[subset] = size[rest] + 1;
      if ((subset & ~around[subset]) == 0 && size[subset] < answer_.size()) {
        ++answer_[size[subset]];
      }
    }
    // The empty subset.
    ++answer_[0];
    return answer_;
  }
  const SmallLayout<Mask> layout{std::span(order_).first(static_cast<std::size_t>(counted_)), children_.data(), tops_,
                                 highest_vertex(laid_) + 1};
  // Every count of k of n vertices is below C(n, n/2) < 2^n: words as narrow as that allows, as
  // many lanes to a vector.
  if constexpr (std::is_same_v<Mask, Word128>) {
    count_rows(layout, last, widest_scratch_, answer_);
  } else if (counted_ <= 32) {
    count_rows(layout, last, narrow_scratch_, answer_);
  } else {
    count_rows(layout, last, wide_scratch_, answer_);
  }
  return answer_;
}

template class WordCount<std::uint64_t>;
template class WordCount<Word128>;
template bool WordCount<std::uint64_t>::lay_out_in_numbers(std::span<const std::array<std::uint8_t, 2>>);
template bool WordCount<std::uint64_t>::lay_out_by_walk(std::span<const std::array<std::uint8_t, 2>>, int);
template bool WordCount<Word128>::lay_out_in_numbers(std::span<const std::pair<int, int>>);
template bool WordCount<Word128>::lay_out_by_walk(std::span<const std::pair<int, int>>, int);

}  // namespace nolone
