// The state table and the memoised subtree counting.
// Time: O(N·K) multiply-adds per case: a product costs the product of its operands' degrees,
// which are bounded by subtree sizes and by K.
#include "subtree_count.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "product.hpp"

namespace nolone {

Residue DP[VERTEX_SLOTS][2][2][POLY_ENTRIES];
int row_degree[VERTEX_SLOTS][2][2];

namespace {

/// Builds v's rows unless the current case already has.
void ensure_rows(int v, int parent) {
  if (DP[v][0][0][0] == NOT_BUILT) {
    dfs2(v, parent);
  }
}

Residue add(Residue a, Residue b) {
  const Residue sum = a + b;  // below 2^31: no overflow
  return sum >= MOD ? sum - static_cast<Residue>(MOD) : sum;
}

Residue subtract(Residue a, Residue b) { return a >= b ? a - b : a + static_cast<Residue>(MOD) - b; }

/// The factors a child brings to its parent's products, factor = out + x·in: the child stays
/// out, or is chosen, one vertex more. For an unchosen parent `in` is the child's (0, 1) row, as
/// the chosen child then needs a chosen child of its own; for a chosen parent it is the (1, 1) row.
/// @param for_unchosen  receives the factor for an unchosen parent
/// @param for_chosen    receives the factor for a chosen parent
/// @return the two factors' degrees, that for the unchosen parent first
/// Assumes the child's rows are built; its (0, 1) row holds as many entries as its (1, 1) row,
/// even when it is the zero polynomial (a leaf's).
std::pair<int, int> child_factors(int child, Residue* for_unchosen, Residue* for_chosen) {
  const Residue* const out = DP[child][0][0];
  const Residue* const alone = DP[child][0][1];
  const Residue* const in = DP[child][1][1];
  const int out_degree = row_degree[child][0][0];
  // The shifted rows lose the coefficient that would land above K.
  const int alone_degree = std::min(row_degree[child][0][1], K - 1);
  const int in_degree = std::min(row_degree[child][1][1], K - 1);
  // Where out and the shifted rows both have coefficients they are added; above that only one
  // of them has any.
  const int both = std::min(out_degree, in_degree + 1);
  for_unchosen[0] = out[0];
  for_chosen[0] = out[0];
  for (int j = 1; j <= both; ++j) {
    for_unchosen[j] = add(out[j], alone[j - 1]);
    for_chosen[j] = add(out[j], in[j - 1]);
  }
  for (int j = both + 1; j <= out_degree; ++j) {
    for_unchosen[j] = out[j];
    for_chosen[j] = out[j];
  }
  for (int j = both + 1; j <= in_degree + 1; ++j) {
    for_unchosen[j] = alone[j - 1];
    for_chosen[j] = in[j - 1];
  }
  return {std::max(out_degree, alone_degree + 1), std::max(out_degree, in_degree + 1)};
}

}  // namespace

void reset_table() {
  const int last_slot = last_setup_slot();
  for (int v = 0; v <= last_slot; ++v) {
    DP[v][0][0][0] = NOT_BUILT;
  }
}

std::int64_t dfs3(int v, int k, int parent_chosen, int self_chosen, int parent) {
  if (k < 0) {
    return 0;
  }
  // Nothing chosen below v leaves nobody alone, unless v is chosen and its parent is not.
  if (k == 0 && (parent_chosen == 1 || self_chosen == 0)) {
    return 1;
  }
  // An unchosen v does not care whether its parent is chosen: one row serves both.
  const int folded_parent = self_chosen == 1 ? parent_chosen : 0;
  ensure_rows(v, parent);
  return k <= row_degree[v][folded_parent][self_chosen] ? DP[v][folded_parent][self_chosen][k] : 0;
}

void dfs2(int v, int parent) {
  // The products accumulate in v's own rows: no child asks for them while they are built.
  Residue* const out = DP[v][0][0];    // v not chosen
  Residue* const in = DP[v][1][1];     // v chosen, its parent too
  Residue* const alone = DP[v][0][1];  // v chosen, its parent not
  Residue for_unchosen[POLY_ENTRIES];
  Residue for_chosen[POLY_ENTRIES];
  // `none` counts the choices with no child chosen, which leave v alone when its parent is not.
  // It is read where it stands, the polynomial 1 or the first child's out row, and only from a
  // second child on is it a product, accumulated in the alone row.
  static constexpr Residue ONE[1] = {1};
  const Residue* none = ONE;
  // With no child every product is the polynomial 1; only entries up to a polynomial's degree
  // are ever read, so only entry 0 is set.
  out[0] = 1;
  in[0] = 1;
  int out_degree = 0;
  int in_degree = 0;
  int none_degree = 0;
  bool has_child = false;

  for (const int child : sons[v]) {
    if (child == parent) {
      continue;
    }
    ensure_rows(child, v);
    const Residue* const child_out = DP[child][0][0];
    const int child_out_degree = row_degree[child][0][0];
    if (!has_child) {
      // The products are still 1: the first child's factors are written in their place, which
      // spares a path, and most vertices of a small tree, any product at all.
      has_child = true;
      std::tie(out_degree, in_degree) = child_factors(child, out, in);
      none = child_out;
      none_degree = child_out_degree;
      continue;
    }
    // A chosen child of an unchosen v needs a chosen child of its own; a chosen child of a chosen
    // v is never alone; no child may be chosen for `none`.
    const auto [unchosen_degree, chosen_degree] = child_factors(child, for_unchosen, for_chosen);
    out_degree = multiply(out, out_degree, for_unchosen, unchosen_degree);
    in_degree = multiply(in, in_degree, for_chosen, chosen_degree);
    if (none != alone) {
      std::copy_n(none, none_degree + 1, alone);
      none = alone;
    }
    none_degree = multiply(alone, none_degree, child_out, child_out_degree);
  }

  // alone = in − none. A leaf chosen under an unchosen parent is always alone: its row is the
  // zero polynomial, degree −1, its entry 0 (in − none = 1 − 1) still written for the parent's
  // factors to read.
  const int both = std::min(in_degree, none_degree);
  for (int j = 0; j <= both; ++j) {
    alone[j] = subtract(in[j], none[j]);
  }
  for (int j = both + 1; j <= in_degree; ++j) {
    alone[j] = in[j];
  }
  for (int j = both + 1; j <= none_degree; ++j) {
    alone[j] = subtract(0, none[j]);
  }
  row_degree[v][0][0] = out_degree;
  row_degree[v][1][1] = in_degree;
  row_degree[v][0][1] = has_child ? std::max(in_degree, none_degree) : -1;
}

}  // namespace nolone
