// The state table and the memoised subtree counting.
// Time: at most 4·(N−1) truncated products of (K+1)(K+2)/2 steps per case.
#include "subtree_count.hpp"

#include "product.hpp"

namespace nolone {

std::int64_t DP[VERTEX_SLOTS][COUNT_SLOTS][2][2];

void reset_table() {
  for (int v = 0; v <= N; ++v) {
    for (int k = 0; k <= K; ++k) {
      for (auto& by_self : DP[v][k]) {
        by_self[0] = -1;
        by_self[1] = -1;
      }
    }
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
  const std::int64_t stored = DP[v][k][folded_parent][self_chosen];
  if (stored >= 0) {
    return stored;
  }
  // A leaf has no descendant to choose; any request reaching here asks for one, or for a
  // chosen leaf whose parent is not chosen.
  if (sons[v].size() == 1 && sons[v][0] == parent) {
    return 0;
  }
  // One chosen vertex below an unchosen v has no chosen neighbour.
  if (self_chosen == 0 && k == 1) {
    return 0;
  }
  dfs2(v, folded_parent, self_chosen, parent);
  return DP[v][k][folded_parent][self_chosen];
}

void dfs2(int v, int parent_chosen, int self_chosen, int parent) {
  std::int64_t all[POLY_ENTRIES] = {1};
  std::int64_t none[POLY_ENTRIES];
  std::int64_t factor[POLY_ENTRIES];

  if (self_chosen == 0) {
    for (const int child : sons[v]) {
      if (child == parent) {
        continue;
      }
      // The child either stays out, or is chosen and then needs a chosen child of its own.
      for (int j = 0; j <= K; ++j) {
        const std::int64_t out = dfs3(child, j, 0, 0, v);
        factor[j] = (out + dfs3(child, j - 1, 0, 1, v)) % MOD;
      }
      multiply(all, factor);
    }
    for (int j = 0; j <= K; ++j) {
      DP[v][j][parent_chosen][0] = all[j];
    }
    return;
  }

  for (int j = 0; j <= K; ++j) {
    none[j] = 0;
  }
  if (parent_chosen == 0) {
    // The choices in which no child of v is chosen leave v alone; count them to remove them.
    none[0] = 1;
    for (const int child : sons[v]) {
      if (child == parent) {
        continue;
      }
      for (int j = 0; j <= K; ++j) {
        factor[j] = dfs3(child, j, 0, 0, v);
      }
      multiply(none, factor);
    }
  }
  for (const int child : sons[v]) {
    if (child == parent) {
      continue;
    }
    // A chosen child of a chosen v is never alone.
    for (int j = 0; j <= K; ++j) {
      const std::int64_t out = dfs3(child, j, 1, 0, v);
      factor[j] = (out + dfs3(child, j - 1, 1, 1, v)) % MOD;
    }
    multiply(all, factor);
  }
  for (int j = 0; j <= K; ++j) {
    DP[v][j][parent_chosen][1] = (all[j] - none[j] + MOD) % MOD;
  }
}

}  // namespace nolone
