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

SmallCount::Row SmallCount::new_row(int length) {
  const Row row{used_, length};
  std::fill_n(scratch_.data() + used_, length, 0);
  used_ += static_cast<std::size_t>(length);
  return row;
}

SmallCount::Row SmallCount::times(Row target, Row factor, int last) {
  const int length = std::min(target.length + factor.length - 1, last + 1);
  const Row product = new_row(length);
  const std::uint64_t* const a = at(target);
  const std::uint64_t* const b = at(factor);
  std::uint64_t* const c = at(product);
  // Coefficients wrap modulo 2^64, and every true one is below it: they are exact.
  for (int i = 0; i < target.length; ++i) {
    for (int j = 0; j < factor.length && i + j < length; ++j) {
      c[i + j] += a[i] * b[j];
    }
  }
  return product;
}

void SmallCount::build_rows(int v, int last) {
  // The choices below v with v unchosen: each child unchosen, or chosen with a chosen child.
  // With v chosen: each child unchosen or chosen either way (all), or each unchosen (none).
  Row unchosen = new_row(1);
  Row all = new_row(1);
  Row none = new_row(1);
  at(unchosen)[0] = at(all)[0] = at(none)[0] = 1;
  for (std::uint64_t left = children_[static_cast<std::size_t>(v)]; left != 0; left &= left - 1) {
    const auto child = static_cast<std::size_t>(std::countr_zero(left));
    const Row out = unchosen_[child];
    const Row in = with_child_[child];
    const Row alone = without_child_[child];
    const int length = std::max({out.length, in.length, alone.length});
    const Row settled = new_row(length);
    const Row any = new_row(length);
    for (int k = 0; k < length; ++k) {
      const std::uint64_t out_k = k < out.length ? at(out)[k] : 0;
      const std::uint64_t in_k = k < in.length ? at(in)[k] : 0;
      const std::uint64_t alone_k = k < alone.length ? at(alone)[k] : 0;
      at(settled)[k] = out_k + in_k;
      at(any)[k] = out_k + in_k + alone_k;
    }
    unchosen = times(unchosen, settled, last);
    all = times(all, any, last);
    none = times(none, out, last);
  }
  // v chosen adds one: with a chosen child (all − none), or without.
  const int length = std::min(all.length + 1, last + 1);
  const Row with_child = new_row(length);
  const Row without_child = new_row(length);
  for (int k = 1; k < length; ++k) {
    const std::uint64_t none_k = k - 1 < none.length ? at(none)[k - 1] : 0;
    at(with_child)[k] = at(all)[k - 1] - none_k;
    at(without_child)[k] = none_k;
  }
  unchosen_[static_cast<std::size_t>(v)] = unchosen;
  with_child_[static_cast<std::size_t>(v)] = with_child;
  without_child_[static_cast<std::size_t>(v)] = without_child;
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
  // Each vertex makes five rows and five more for each child, and each tree's top one more, none
  // longer than last + 2: room for all of them at once, so that rows stay where they are.
  const std::size_t room = 11 * static_cast<std::size_t>(counted_ + 1) * static_cast<std::size_t>(last + 2);
  if (scratch_.size() < room) {
    scratch_.resize(room);
  }
  used_ = 0;
  answer_[0] = 1;
  // Children follow their parents in the order: built backwards, each vertex after its children.
  for (int i = counted_ - 1; i >= 0; --i) {
    build_rows(order_[static_cast<std::size_t>(i)], last);
  }
  // The forest's count is the product of its trees': at each top, unchosen or chosen with a
  // chosen child.
  std::vector<std::uint64_t>& product = product_;
  product.resize(answer_.size());
  for (std::uint64_t left = tops_; left != 0; left &= left - 1) {
    const auto top = static_cast<std::size_t>(std::countr_zero(left));
    const Row out = unchosen_[top];
    const Row in = with_child_[top];
    const Row tree = new_row(std::max(out.length, in.length));
    for (int k = 0; k < tree.length; ++k) {
      at(tree)[k] = (k < out.length ? at(out)[k] : 0) + (k < in.length ? at(in)[k] : 0);
    }
    std::fill(product.begin(), product.end(), 0);
    for (std::size_t i = 0; i < answer_.size(); ++i) {
      for (std::size_t j = 0; j < static_cast<std::size_t>(tree.length) && i + j < answer_.size(); ++j) {
        product[i + j] += answer_[i] * at(tree)[j];
      }
    }
    answer_.swap(product);
  }
  return answer_;
}

}  // namespace nolone
