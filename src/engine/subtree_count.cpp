// The state table and the subtree counting.
// Time: O(N·K) multiply-adds per case: a product costs the product of its operands' degrees,
// which are bounded by subtree sizes and by K.
#include "engine/subtree_count.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/heavy_path.hpp"
#include "arith/polynomial.hpp"
#include "arith/product.hpp"
#include "cli/progress.hpp"
#include "engine/tree_order.hpp"

namespace nolone {

HugeVector<Residue> DP;
PathCounting path_counting = PathCounting::by_cost;

namespace {

/// Scratch polynomials of the vertex being built, K + 2 entries each: its out and in products,
/// its none product turned alone row, and one child's two factors.
std::vector<Residue> out_product;
std::vector<Residue> in_product;
std::vector<Residue> alone_row;
std::vector<Residue> unchosen_factor;
std::vector<Residue> chosen_factor;

/// The length of each row of a vertex whose subtree holds `size` vertices.
int row_length(int size) { return std::min(size, K + 1); }

/// The degree of `poly`, whose entries above `degree` are 0: the top zeros are dropped, so
/// products skip them (a leaf's alone row is all zero, which makes its factors shorter).
int trimmed(const Residue* poly, int degree) {
  while (degree > 0 && poly[degree] == 0) {
    --degree;
  }
  return degree;
}

/// The factors a child brings to its parent's products, factor = out + x·shifted: the child stays
/// out, or is chosen, one vertex more. For an unchosen parent the shifted row is the child's alone
/// row, as the chosen child then needs a chosen child of its own; for a chosen parent it is the in
/// row. Both are truncated at K.
/// @param rows          the child's rows, out, in and alone, each `length` entries
/// @param for_unchosen  receives the factor for an unchosen parent
/// @param for_chosen    receives the factor for a chosen parent
/// @return the two factors' degrees, that for the unchosen parent first
std::pair<int, int> child_factors(const Residue* rows, int length, Residue* for_unchosen, Residue* for_chosen) {
  const Residue* const out = rows;
  const Residue* const in = out + length;
  const Residue* const alone = in + length;
  for_unchosen[0] = out[0];
  for_chosen[0] = out[0];
  for (int j = 1; j < length; ++j) {
    for_unchosen[j] = MOD.add(out[j], alone[j - 1]);
    for_chosen[j] = MOD.add(out[j], in[j - 1]);
  }
  // The top of the shifted rows, unless it falls above K.
  int degree = length - 1;
  if (length <= K) {
    for_unchosen[length] = alone[length - 1];
    for_chosen[length] = in[length - 1];
    degree = length;
  }
  return {trimmed(for_unchosen, degree), trimmed(for_chosen, degree)};
}

}  // namespace

void count_tree() {
  const auto entries = static_cast<std::size_t>(K) + 2;
  for (std::vector<Residue>* row : {&out_product, &in_product, &alone_row, &unchosen_factor, &chosen_factor}) {
    if (row->size() < entries) {
      row->resize(entries);
    }
  }
  const auto vertices = subtree_size_at.size();
  if (DP.size() < 3 * vertices) {
    DP.resize(3 * vertices);
  }
  if (!counts_along_heavy_paths()) {
    for (auto position = static_cast<int>(vertices); position-- > 0;) {
      progress::vertices_left(static_cast<std::size_t>(position), vertices);
      dfs2(position);
    }
    return;
  }
  // Path by path from the last: a path's light children sit after its bottom, so they are built
  // before it. The top of the path that ends at a leaf is the first position after a leaf.
  for (auto bottom = static_cast<int>(vertices) - 1; bottom >= 0;) {
    int top = bottom;
    while (top > 0 && subtree_size_at[static_cast<std::size_t>(top) - 1] > 1) {
      --top;
    }
    if (divide_pays(top, bottom)) {
      count_path_divided(top, bottom);
      // A divided path costs far more than a look at the clock.
      progress::vertices_checkpoint(vertices - static_cast<std::size_t>(top), vertices);
    } else {
      for (int position = bottom; position >= top; --position) {
        progress::vertices_left(static_cast<std::size_t>(position), vertices);
        dfs2(position);
      }
    }
    bottom = top - 1;
  }
}

bool counts_along_heavy_paths() {
  return path_counting == PathCounting::divide_always ||
         (path_counting == PathCounting::by_cost && K >= DIVIDE_MIN_DEGREE);
}

void dfs2(int position) {
  const int size = subtree_size_at[static_cast<std::size_t>(position)];
  const int length = row_length(size);
  Residue* const rows = DP.data() + 3 * static_cast<std::size_t>(position);
  if (size == 1) {
    // A leaf: nothing below it to choose. Chosen under an unchosen parent it is alone.
    rows[0] = 1;
    rows[1] = 1;
    rows[2] = 0;
    return;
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
  const int end = position + size;
  for (int child = position + 1; child < end; child += subtree_size_at[static_cast<std::size_t>(child)]) {
    const int child_size = subtree_size_at[static_cast<std::size_t>(child)];
    if (child_size == 1 && none != nullptr) {
      // A leaf after the first child: its factors are 1 for `out` and `none`, and 1 + x for
      // `in`, which adds each coefficient to the one above it. Measured 4 % less time on a
      // random tree of a million vertices, where a third of all children are leaves.
      in_degree = multiply_by_one_plus_x(in, in_degree, K);
      continue;
    }
    const int child_length = row_length(child_size);
    const Residue* const child_rows = DP.data() + 3 * static_cast<std::size_t>(child);
    const int child_out_degree = trimmed(child_rows, child_length - 1);
    if (none == nullptr) {
      // The products are still 1: the first child's factors are written in their place, which
      // spares a path, and most vertices of a small tree, any product at all.
      std::tie(out_degree, in_degree) = child_factors(child_rows, child_length, out, in);
      none = child_rows;
      none_degree = child_out_degree;
      continue;
    }
    // A chosen child of an unchosen v needs a chosen child of its own; a chosen child of a chosen
    // v is never alone; no child may be chosen for `none`.
    const auto [unchosen_degree, chosen_degree] =
        child_factors(child_rows, child_length, unchosen_factor.data(), chosen_factor.data());
    out_degree = multiply(out, out_degree, unchosen_factor.data(), unchosen_degree);
    in_degree = multiply(in, in_degree, chosen_factor.data(), chosen_degree);
    if (none != alone) {
      std::copy_n(none, none_degree + 1, alone);
      none = alone;
    }
    none_degree = multiply(alone, none_degree, child_rows, child_out_degree);
  }

  // alone = in − none, still in scratch: `none` may be a child's row, which v's rows overwrite.
  // Both are zero above their degrees up to the row's end, so this holds whichever degree is
  // larger: none's may exceed in's when coefficients of in vanish modulo MOD (modulo 2, the
  // factor 1 + x of a leaf child squares to 1 + x²).
  std::fill(out + out_degree + 1, out + length, 0);
  std::fill(in + in_degree + 1, in + length, 0);
  for (int j = 0; j <= none_degree; ++j) {
    alone[j] = MOD.subtract(in[j], none[j]);
  }
  std::copy(in + none_degree + 1, in + length, alone + none_degree + 1);
  std::copy(out, out + length, rows);
  std::copy(in, in + length, rows + length);
  std::copy(alone, alone + length, rows + 2 * static_cast<std::size_t>(length));
}

Residue dfs3(std::int64_t k, int parent_chosen, int self_chosen) {
  if (k < 0) {
    return 0;
  }
  // Nothing chosen below v leaves nobody alone, unless v is chosen and its parent is not.
  if (k == 0 && (parent_chosen == 1 || self_chosen == 0)) {
    return 1;
  }
  const int length = row_length(subtree_size_at[0]);
  if (k >= length) {
    return 0;
  }
  const Residue* const out = DP.data();
  const int row = self_chosen == 0 ? 0 : parent_chosen == 1 ? 1 : 2;
  return out[static_cast<std::size_t>(row) * static_cast<std::size_t>(length) + static_cast<std::size_t>(k)];
}

Residue root_count(std::int64_t k) { return MOD.add(dfs3(k, 0, 0), dfs3(k - 1, 0, 1)); }

int answer_without_counting(bool slot_0_alone) {
  // Only the empty choice has fewer than two vertices and nobody alone, and no choice has more
  // vertices than the tree. The N−1 edges on slots 0..N leave exactly two trees, so when slot 0
  // stands alone, vertex 1's tree holds all N vertices, and choosing K = N ≥ 2 of them leaves
  // nobody alone.
  if (K < 2 || K > N) {
    return K == 0 ? 1 : 0;
  }
  if (K == N && slot_0_alone) {
    return 1;
  }
  return -1;
}

}  // namespace nolone
