// The state table and the memoised subtree counting.
// Time: O(N·K) multiply-adds per case: a product costs the product of its operands' degrees,
// which are bounded by subtree sizes and by K.
#include "subtree_count.hpp"

#include <algorithm>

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

/// The factor a child brings to its parent's product: with the child's rows out = (0, 0) and
/// in = (parent_chosen, 1), factor = out + x·in, as the child either stays out or is chosen, one
/// vertex more. Returns the factor's degree, with zero leading coefficients dropped (a leaf's
/// factor for an unchosen parent is just 1, which the product then skips).
int out_or_in(Residue* factor, int child, int parent_chosen) {
  const Residue* const out = DP[child][0][0];
  const Residue* const in = DP[child][parent_chosen][1];
  const int out_degree = row_degree[child][0][0];
  const int in_degree = std::min(row_degree[child][parent_chosen][1], K - 1);
  // Where both rows have coefficients they are added; above that only one of the two has any.
  const int both = std::min(out_degree, in_degree + 1);
  factor[0] = out[0];
  for (int j = 1; j <= both; ++j) {
    factor[j] = add(out[j], in[j - 1]);
  }
  // Plain loops: most rows are short, too short to pay for a call to a copying routine.
  for (int j = both + 1; j <= out_degree; ++j) {
    factor[j] = out[j];
  }
  for (int j = both + 1; j <= in_degree + 1; ++j) {
    factor[j] = in[j - 1];
  }
  int factor_degree = std::max(out_degree, in_degree + 1);
  while (factor_degree > 0 && factor[factor_degree] == 0) {
    --factor_degree;
  }
  return factor_degree;
}

}  // namespace

void reset_table() {
  for (int v = 0; v <= N; ++v) {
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
  // Only entries up to each polynomial's degree are ever read, so only entry 0 is set.
  Residue none[POLY_ENTRIES];
  Residue factor[POLY_ENTRIES];
  out[0] = 1;
  in[0] = 1;
  none[0] = 1;
  int out_degree = 0;
  int in_degree = 0;
  int none_degree = 0;

  for (const int child : sons[v]) {
    if (child == parent) {
      continue;
    }
    ensure_rows(child, v);
    // A chosen child of an unchosen v needs a chosen child of its own.
    int factor_degree = out_or_in(factor, child, 0);
    out_degree = multiply(out, out_degree, factor, factor_degree);
    // A chosen child of a chosen v is never alone.
    factor_degree = out_or_in(factor, child, 1);
    in_degree = multiply(in, in_degree, factor, factor_degree);
    // `none` counts the choices with no child chosen, which leave v alone when its parent is not.
    none_degree = multiply(none, none_degree, DP[child][0][0], row_degree[child][0][0]);
  }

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
  const int alone_degree = std::max(in_degree, none_degree);
  row_degree[v][0][0] = out_degree;
  row_degree[v][1][1] = in_degree;
  row_degree[v][0][1] = alone_degree;
}

}  // namespace nolone
