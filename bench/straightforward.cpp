// The counting as first written, kept only as the yardstick for the benchmark: scanf and printf,
// products over every coefficient 0..K with one remainder per term, a coefficient at a time
// through the memoised lookup, and a reset of (N+1)(K+1)·4 table entries per case.
// Trusts its input: feed it only the generated workloads.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Counts, modulo 1000000007, the sets of K vertices of a tree in which every chosen vertex has a
// chosen neighbour. dfs3 looks up one coefficient and on a miss calls dfs2, which asks dfs3 for
// the children's coefficients, multiplies them and fills 0..K of that state at once. DP entries
// count the vertices chosen below v, not v itself, and -1 marks one not yet computed.
constexpr std::int64_t MOD = 1000000007;
int N;
int K;
std::vector<int> sons[205];
std::int64_t DP[205][205][2][2];
std::int64_t prev_all[206];

void multiply(std::int64_t* values, const std::int64_t* rhs) {
  for (int i = 0; i <= K; ++i) {
    prev_all[i] = values[i];
  }
  for (int i = 0; i <= K; ++i) {
    std::int64_t sum = 0;
    for (int q = 0; q <= i; ++q) {
      sum += prev_all[q] * rhs[i - q] % MOD;
      // Both addends are below MOD, so one subtraction is enough.
      if (sum >= MOD) {
        sum -= MOD;
      }
    }
    values[i] = sum;
  }
}

void dfs2(int v, int parent_chosen, int self_chosen, int parent);

std::int64_t dfs3(int v, int k, int parent_chosen, int self_chosen, int parent) {
  if (k < 0) {
    return 0;
  }
  if (k == 0 && (parent_chosen == 1 || self_chosen == 0)) {
    return 1;
  }
  // With v unchosen its parent's choice changes nothing below, so both cases share one entry.
  const int folded = self_chosen == 1 ? parent_chosen : 0;
  if (DP[v][k][folded][self_chosen] >= 0) {
    return DP[v][k][folded][self_chosen];
  }
  if (sons[v].size() == 1 && sons[v][0] == parent) {
    return 0;
  }
  // A single chosen vertex below an unchosen v would have no chosen neighbour.
  if (self_chosen == 0 && k == 1) {
    return 0;
  }
  dfs2(v, folded, self_chosen, parent);
  return DP[v][k][folded][self_chosen];
}

void dfs2(int v, int parent_chosen, int self_chosen, int parent) {
  std::int64_t all[206] = {1};
  std::int64_t none[206] = {};
  std::int64_t factor[206];
  if (self_chosen == 0) {
    for (const int u : sons[v]) {
      if (u == parent) {
        continue;
      }
      for (int j = 0; j <= K; ++j) {
        factor[j] = (dfs3(u, j, 0, 0, v) + dfs3(u, j - 1, 0, 1, v)) % MOD;
      }
      multiply(all, factor);
    }
    for (int j = 0; j <= K; ++j) {
      DP[v][j][parent_chosen][0] = all[j];
    }
    return;
  }
  if (parent_chosen == 0) {
    // Counts the choices that leave every child unchosen; with the parent chosen, none stays zero
    // and nothing is subtracted.
    none[0] = 1;
    for (const int u : sons[v]) {
      if (u == parent) {
        continue;
      }
      for (int j = 0; j <= K; ++j) {
        factor[j] = dfs3(u, j, 0, 0, v);
      }
      multiply(none, factor);
    }
  }
  for (const int u : sons[v]) {
    if (u == parent) {
      continue;
    }
    for (int j = 0; j <= K; ++j) {
      factor[j] = (dfs3(u, j, 1, 0, v) + dfs3(u, j - 1, 1, 1, v)) % MOD;
    }
    multiply(all, factor);
  }
  for (int j = 0; j <= K; ++j) {
    // Adding MOD keeps the entry from going negative, which dfs3 would take for not computed.
    DP[v][j][parent_chosen][1] = (all[j] - none[j] + MOD) % MOD;
  }
}

}  // namespace

int main() {
  while (std::scanf("%d%d", &N, &K) == 2) {
    for (int v = 0; v <= N; ++v) {
      for (int k = 0; k <= K; ++k) {
        DP[v][k][0][0] = DP[v][k][0][1] = DP[v][k][1][0] = DP[v][k][1][1] = -1;
      }
      sons[v].clear();
    }
    for (int edge = 1; edge < N; ++edge) {
      int u = 0;
      int v = 0;
      if (std::scanf("%d%d", &u, &v) != 2) {
        return 1;
      }
      sons[u].push_back(v);
      sons[v].push_back(u);
    }
    // Vertex 1, when chosen, uses up one of the K. For N = 2 and K = 2 the terms are 0 and 1.
    std::printf("%d\n", static_cast<int>((dfs3(1, K, 0, 0, -1) + dfs3(1, K - 1, 0, 1, -1)) % MOD));
  }
  return 0;
}
