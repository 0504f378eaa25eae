// The state table and the subtree counting.
// Time: O(N·K) multiply-adds per case: a product costs the product of its operands' degrees,
// which are bounded by subtree sizes and by K.
#include "subtree_count.hpp"

#include <algorithm>
#include <utility>

#include "product.hpp"

namespace nolone {

std::vector<Residue> DP;
std::vector<RowDegrees> row_degrees;

namespace {

/// One vertex of the walk: where it stands in its neighbour list, and how many children it has
/// had built so far.
struct Frame {
  int vertex;
  int parent;
  std::uint32_t next_end;
  int child_count;
};

std::vector<Frame> frames;

/// Scratch polynomials of a vertex being built, K + 2 entries each: its out and in products,
/// its none product turned alone row, and one child's two factors.
std::vector<Residue> out_product;
std::vector<Residue> in_product;
std::vector<Residue> alone_row;
std::vector<Residue> unchosen_factor;
std::vector<Residue> chosen_factor;

void reserve_scratch() {
  const auto entries = static_cast<std::size_t>(K) + 2;
  for (std::vector<Residue>* row : {&out_product, &in_product, &alone_row, &unchosen_factor, &chosen_factor}) {
    if (row->size() < entries) {
      row->resize(entries);
    }
  }
  reserve_product(K);
}

/// Entries a vertex's rows take on the state table.
std::size_t stored_entries(const RowDegrees& d) {
  return static_cast<std::size_t>(d.out) + 1 + 2 * (static_cast<std::size_t>(d.in) + 1);
}

/// The factors a child brings to its parent's products, factor = out + x·shifted: the child stays
/// out, or is chosen, one vertex more. For an unchosen parent the shifted row is the child's alone
/// row, as the chosen child then needs a chosen child of its own; for a chosen parent it is the in
/// row. Both are truncated at K.
/// @param rows          the child's rows: out, in and alone, one after the other
/// @param d             their degrees
/// @param for_unchosen  receives the factor for an unchosen parent
/// @param for_chosen    receives the factor for a chosen parent
/// @return the two factors' degrees, that for the unchosen parent first
std::pair<int, int> child_factors(const Residue* rows, const RowDegrees& d, Residue* for_unchosen,
                                  Residue* for_chosen) {
  const Residue* const out = rows;
  const Residue* const in = out + d.out + 1;
  const Residue* const alone = in + d.in + 1;
  // out ≤ in ≤ K, so the shifted rows reach past out; the alone row is stored as long as in.
  const int shifted_top = std::min(d.in + 1, K);
  for_unchosen[0] = out[0];
  for_chosen[0] = out[0];
  for (int j = 1; j <= d.out; ++j) {
    for_unchosen[j] = MOD.add(out[j], alone[j - 1]);
    for_chosen[j] = MOD.add(out[j], in[j - 1]);
  }
  for (int j = d.out + 1; j <= shifted_top; ++j) {
    for_unchosen[j] = alone[j - 1];
    for_chosen[j] = in[j - 1];
  }
  return {std::max(d.out, std::min(d.alone + 1, K)), shifted_top};
}

}  // namespace

std::int64_t count_tree() {
  reserve_scratch();
  DP.clear();
  row_degrees.clear();
  frames.clear();
  frames.push_back({1, -1, sons.slots.touch(1).first_end, 0});
  std::int64_t vertices = 1;
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next_end == NO_END) {
      dfs2(top.child_count);
      frames.pop_back();
      continue;
    }
    const EdgeEnd end = sons.ends[top.next_end];
    top.next_end = end.next;
    if (end.vertex != top.parent) {
      ++top.child_count;
      const int parent = top.vertex;  // `top` does not outlive the push
      frames.push_back({end.vertex, parent, sons.slots[end.vertex].first_end, 0});
      ++vertices;
    }
  }
  return vertices;
}

void dfs2(int child_count) {
  if (child_count == 0) {
    // A leaf: nothing below it to choose. Chosen under an unchosen parent it is alone: that row
    // is the zero polynomial, its one stored entry 0.
    DP.insert(DP.end(), {1, 1, 0});
    row_degrees.push_back({0, 0, -1});
    return;
  }
  const std::size_t first_child = row_degrees.size() - static_cast<std::size_t>(child_count);
  std::size_t first_entry = DP.size();
  for (std::size_t child = first_child; child < row_degrees.size(); ++child) {
    first_entry -= stored_entries(row_degrees[child]);
  }

  Residue* const out = out_product.data();  // v not chosen
  Residue* const in = in_product.data();    // v chosen, its parent too
  Residue* const alone = alone_row.data();  // v chosen, its parent not
  // `none` counts the choices with no child chosen, which leave v alone when its parent is not.
  // It is read where it stands, the first child's out row, and only from a second child on is it
  // a product, accumulated in the alone row.
  const Residue* none = nullptr;
  int out_degree = 0;
  int in_degree = 0;
  int none_degree = 0;
  std::size_t entry = first_entry;
  for (std::size_t child = first_child; child < row_degrees.size(); ++child) {
    const RowDegrees d = row_degrees[child];
    const Residue* const rows = DP.data() + entry;
    entry += stored_entries(d);
    if (child == first_child) {
      // The products are still 1: the first child's factors are written in their place, which
      // spares a path, and most vertices of a small tree, any product at all.
      std::tie(out_degree, in_degree) = child_factors(rows, d, out, in);
      none = rows;
      none_degree = d.out;
      continue;
    }
    // A chosen child of an unchosen v needs a chosen child of its own; a chosen child of a chosen
    // v is never alone; no child may be chosen for `none`.
    const auto [unchosen_degree, chosen_degree] =
        child_factors(rows, d, unchosen_factor.data(), chosen_factor.data());
    out_degree = multiply(out, out_degree, unchosen_factor.data(), unchosen_degree);
    in_degree = multiply(in, in_degree, chosen_factor.data(), chosen_degree);
    if (none != alone) {
      std::copy_n(none, none_degree + 1, alone);
      none = alone;
    }
    none_degree = multiply(alone, none_degree, rows, d.out);
  }

  // alone = in − none. Every factor of `none` is a factor of `in` but for the chosen-child
  // terms, so none's degree never exceeds in's.
  for (int j = 0; j <= none_degree; ++j) {
    alone[j] = MOD.subtract(in[j], none[j]);
  }
  std::copy(in + none_degree + 1, in + in_degree + 1, alone + none_degree + 1);

  // The children's rows are used up: v's take their place.
  row_degrees.resize(first_child);
  row_degrees.push_back({out_degree, in_degree, in_degree});
  DP.resize(first_entry);
  DP.insert(DP.end(), out, out + out_degree + 1);
  DP.insert(DP.end(), in, in + in_degree + 1);
  DP.insert(DP.end(), alone, alone + in_degree + 1);
}

Residue dfs3(std::int64_t k, int parent_chosen, int self_chosen) {
  if (k < 0) {
    return 0;
  }
  // Nothing chosen below v leaves nobody alone, unless v is chosen and its parent is not.
  if (k == 0 && (parent_chosen == 1 || self_chosen == 0)) {
    return 1;
  }
  const RowDegrees& d = row_degrees.back();
  const Residue* const out = DP.data() + DP.size() - stored_entries(d);
  const Residue* const in = out + d.out + 1;
  const Residue* const alone = in + d.in + 1;
  if (self_chosen == 0) {
    return k <= d.out ? out[k] : 0;
  }
  if (parent_chosen == 1) {
    return k <= d.in ? in[k] : 0;
  }
  return k <= d.alone ? alone[k] : 0;
}

Residue root_count(std::int64_t k) { return MOD.add(dfs3(k, 0, 0), dfs3(k - 1, 0, 1)); }

int answer_without_counting() {
  // Only the empty choice has fewer than two vertices and nobody alone, and no choice has more
  // vertices than the tree. The N−1 edges on slots 0..N leave exactly two trees, so when slot 0
  // stands alone, vertex 1's tree holds all N vertices, and choosing K = N ≥ 2 of them leaves
  // nobody alone.
  if (K < 2 || K > N) {
    return K == 0 ? 1 : 0;
  }
  if (K == N && sons.slots.touch(0).first_end == NO_END) {
    return 1;
  }
  return -1;
}

}  // namespace nolone
