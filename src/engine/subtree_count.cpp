// The row builder: each vertex's rows in the state table from its children's, for a run of
// positions path by path, and the counts the root's rows give. It tells where it stands through
// the CountWatch it is given, and a divided path's pieces go to the PathForks it is given.
// Time: O(N·K) multiply-adds per case: a product costs the product of its operands' degrees,
// which are bounded by subtree sizes and by K.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "arith/products.hpp"
#include "arith/row_product.hpp"
#include "engine/engine.hpp"
#include "engine/heavy_path.hpp"
#include "engine/path_cost.hpp"

namespace nolone {

namespace {

/// The length of each row of a vertex whose subtree holds `size` vertices, truncated at `limit`.
int row_length(int size, int limit) { return std::min(size, limit + 1); }

/// The factors a child brings to its parent's products, factor = out + x·shifted: the child stays
/// out, or is chosen, one vertex more. For an unchosen parent the shifted row is the child's alone
/// row, as the chosen child then needs a chosen child of its own; for a chosen parent it is the in
/// row. Both are truncated at K.
/// @param rows          the child's rows, out, in and alone, each `length` entries
/// @param for_unchosen  receives the factor for an unchosen parent
/// @param for_chosen    receives the factor for a chosen parent
/// @return the two factors' degrees, that for the unchosen parent first
/// The top zeros are dropped, so products skip them (a leaf's alone row is all zero, which makes
/// its factors shorter).
std::pair<int, int> child_factors(const Residue* rows, int length, int limit, Modulus modulus, Residue* for_unchosen,
                                  Residue* for_chosen) {
  const Residue* const out = rows;
  const Residue* const in = out + length;
  const Residue* const alone = in + length;
  for_unchosen[0] = out[0];
  for_chosen[0] = out[0];
  for (int j = 1; j < length; ++j) {
    for_unchosen[j] = modulus.add(out[j], alone[j - 1]);
    for_chosen[j] = modulus.add(out[j], in[j - 1]);
  }
  // The top of the shifted rows, unless it falls above K.
  int degree = length - 1;
  if (length <= limit) {
    for_unchosen[length] = alone[length - 1];
    for_chosen[length] = in[length - 1];
    degree = length;
  }
  return {trimmed_degree(for_unchosen, degree), trimmed_degree(for_chosen, degree)};
}

}  // namespace

void Engine::count_range(int lo, int hi, Residue* table, CountScratch& scratch, CountWatch& watch,
                         PathForks* forks) {
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  // Every 8192nd vertex reports, and so looks at the clock: rarely enough that it costs nothing
  // measurable (docs/performance.md).
  const auto vertex_left = [&](int position) {
    if ((position & 0x1FFF) == 0x1FFF) [[unlikely]] {
      watch.rows_built(position + 1);
    }
  };
  if (!counts_along_heavy_paths()) {
    for (int position = hi; position-- > lo;) {
      vertex_left(position);
      dfs2(position, table, scratch);
    }
    return;
  }
  const PathTree tree{subtree_size_at, table, K};
  const CostModel model(scratch.products);
  // Path by path from the last: a path's light children sit after its bottom, so they are built
  // before it. No path crosses lo, as lo − 1 is a leaf.
  for (int bottom = hi - 1; bottom >= lo;) {
    const int top = heavy_path_top(subtree_size_at, bottom);
    if (const PathPlan plan = plan_path(tree, model, top, bottom); plan.divided) {
      const double divided_cost = plan.costs.divided;
      // A divided path's products cost far more than a look at the clock. Its estimate is
      // credited with the work its products have done, which never quite reaches it.
      const WorkCount path_start = scratch.products.work();
      count_path_divided(
          tree, scratch.products, top, bottom,
          [&] {
            watch.dividing(bottom, std::min(work_cost(scratch.products.work().since(path_start)),
                                            MOST_CREDITED * divided_cost));
          },
          forks);
      watch.divided(top, bottom, divided_cost);
    } else {
      for (int position = bottom; position >= top; --position) {
        vertex_left(position);
        dfs2(position, table, scratch);
      }
    }
    bottom = top - 1;
  }
}

bool Engine::counts_along_heavy_paths() const {
  return nolone::counts_along_heavy_paths(options_.path_counting, K);
}

void Engine::dfs2(int position, Residue* table, CountScratch& scratch) {
  const std::span<const int> subtree_size_at = layout_.subtree_size_at();
  ProductContext& products = scratch.products;
  // A copy: stores into rows could otherwise change the modulus for all the compiler knows, and
  // no loop over rows would be vectorised.
  const Modulus modulus = products.modulus();
  const int size = subtree_size_at[static_cast<std::size_t>(position)];
  const int length = row_length(size, K);
  products.count_row_coefficients(3 * static_cast<std::uint64_t>(length));
  Residue* const rows = table + 3 * static_cast<std::size_t>(position);
  if (size == 1) {
    // A leaf: nothing below it to choose. Chosen under an unchosen parent it is alone.
    rows[0] = 1;
    rows[1] = 1;
    rows[2] = 0;
    return;
  }
  Residue* const out = scratch.out_product.data();  // v not chosen
  Residue* const in = scratch.in_product.data();    // v chosen, its parent too
  Residue* const alone = scratch.alone_row.data();  // v chosen, its parent not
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
      // `in`, which adds each coefficient to the one above it: one pass rather than a product,
      // and leaves are many of the children of a random tree (docs/performance.md).
      in_degree = multiply_by_one_plus_x(in, in_degree, K, modulus, products.options().avx2_rows);
      continue;
    }
    const int child_length = row_length(child_size, K);
    const Residue* const child_rows = table + 3 * static_cast<std::size_t>(child);
    const int child_out_degree = trimmed_degree(child_rows, child_length - 1);
    if (none == nullptr) {
      // The products are still 1: the first child's factors are written in their place, which
      // spares a path, and most vertices of a small tree, any product at all.
      std::tie(out_degree, in_degree) = child_factors(child_rows, child_length, K, modulus, out, in);
      none = child_rows;
      none_degree = child_out_degree;
      continue;
    }
    // A chosen child of an unchosen v needs a chosen child of its own; a chosen child of a chosen
    // v is never alone; no child may be chosen for `none`.
    Residue* const unchosen_factor = scratch.unchosen_factor.data();
    Residue* const chosen_factor = scratch.chosen_factor.data();
    const auto [unchosen_degree, chosen_degree] =
        child_factors(child_rows, child_length, K, modulus, unchosen_factor, chosen_factor);
    out_degree = multiply(products, out, out_degree, unchosen_factor, unchosen_degree, K);
    in_degree = multiply(products, in, in_degree, chosen_factor, chosen_degree, K);
    if (none != alone) {
      std::copy_n(none, none_degree + 1, alone);
      none = alone;
    }
    none_degree = multiply(products, alone, none_degree, child_rows, child_out_degree, K);
  }

  // alone = in − none, still in scratch: `none` may be a child's row, which v's rows overwrite.
  // Both are zero above their degrees up to the row's end, so this holds whichever degree is
  // larger: none's may exceed in's when coefficients of in vanish modulo the modulus (modulo 2, the
  // factor 1 + x of a leaf child squares to 1 + x²).
  std::fill(out + out_degree + 1, out + length, 0);
  std::fill(in + in_degree + 1, in + length, 0);
  for (int j = 0; j <= none_degree; ++j) {
    alone[j] = modulus.subtract(in[j], none[j]);
  }
  std::copy(in + none_degree + 1, in + length, alone + none_degree + 1);
  std::copy(out, out + length, rows);
  std::copy(in, in + length, rows + length);
  std::copy(alone, alone + length, rows + 2 * static_cast<std::size_t>(length));
}

Residue Engine::count_in(const Residue* table, const Modulus& modulus, std::int64_t k, bool root_only) const {
  if (!root_only) {
    return dfs3(table, k, 0);
  }
  return modulus.add(dfs3(table, k, 0), dfs3(table, k - 1, 1));
}

Residue Engine::dfs3(const Residue* table, std::int64_t k, int self_chosen) const {
  if (k < 0) {
    return 0;
  }
  // Nothing chosen below an unchosen root leaves nobody alone; a chosen root needs a chosen child.
  if (k == 0) {
    return self_chosen == 0 ? 1 : 0;
  }
  const int length = row_length(tree_size(), K);
  if (k >= length) {
    return 0;
  }
  // The root has no parent, so chosen it is alone until a child is chosen: its out or alone row.
  const std::size_t row = self_chosen == 0 ? 0 : 2;
  return table[row * static_cast<std::size_t>(length) + static_cast<std::size_t>(k)];
}

}  // namespace nolone
