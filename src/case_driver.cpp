// The case loop.
#include "case_driver.hpp"

#include "case_values.hpp"
#include "subtree_count.hpp"

namespace nolone {

int N;
int K;
std::vector<int> sons[VERTEX_SLOTS];

RunResult run_cases(IntReader& input, LineWriter& output) {
  for (;;) {
    int vertex_count = 0;
    int choose = 0;
    if (input.next(vertex_count) != Token::number || input.next(choose) != Token::number) {
      break;
    }
    N = vertex_count;
    K = choose;
    if (N >= 0) {
      if (K >= 0) {
        reset_table();
      }
      for (int v = 0; v <= N; ++v) {
        sons[v].clear();
      }
      for (int edge = 1; edge < N; ++edge) {
        int u = 0;
        int v = 0;
        input.next(u);
        input.next(v);
        sons[u].push_back(v);
        sons[v].push_back(u);
      }
    }
    const std::int64_t root_out = dfs3(1, K, 0, 0, -1);
    const std::int64_t root_in = dfs3(1, K - 1, 0, 1, -1);
    output.write_line(static_cast<std::uint64_t>((root_out + root_in) % MOD));
  }
  RunResult result;
  if (!output.flush()) {
    result.exit_status = 1;
    result.message = "cannot write the answers";
  }
  return result;
}

}  // namespace nolone
