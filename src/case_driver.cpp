// The case loop, and the checks that keep every case within the fixed tables.
#include "case_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "case_values.hpp"
#include "subtree_count.hpp"

namespace nolone {

int N;
int K;
std::vector<int> sons[VERTEX_SLOTS];

namespace {

/// Disjoint sets over the vertex slots, to see an edge close a cycle as it is read.
int forest_root[VERTEX_SLOTS];

int find_root(int v) {
  while (forest_root[v] != v) {
    forest_root[v] = forest_root[forest_root[v]];
    v = forest_root[v];
  }
  return v;
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure() { return std::string("cannot read the input: ") + std::strerror(errno); }

/// Reads the N−1 edges of the current case into `sons`, checking that they form a forest on the
/// slots 0..N. Returns the empty string, or what was wrong for the message.
std::string read_edges(IntReader& input) {
  std::iota(forest_root, forest_root + N + 1, 0);
  for (int v = 0; v <= N; ++v) {
    sons[v].clear();
  }
  const int edge_count = N - 1;
  for (int edge = 1; edge <= edge_count; ++edge) {
    int ends[2] = {0, 0};
    for (int& end : ends) {
      switch (input.next(end)) {
        case Token::number:
          break;
        case Token::end:
          return "input ends after " + std::to_string(edge - 1) + " of " + std::to_string(edge_count) + " edges";
        case Token::not_a_number:
          return "a token that is not a number after " + std::to_string(edge - 1) + " of " +
                 std::to_string(edge_count) + " edges";
        case Token::out_of_range:
          return "edge " + std::to_string(edge) + ": " + input.last_out_of_range() +
                 " does not fit a 32-bit integer";
        case Token::read_error:
          return read_failure();
      }
      if (end < 0 || end > N) {
        return "edge " + std::to_string(edge) + ": vertex " + std::to_string(end) + " is outside 0.." +
               std::to_string(N);
      }
    }
    const auto [u, v] = ends;
    const std::string where = "edge " + std::to_string(edge) + ": ";
    if (u == v) {
      return where + "joins vertex " + std::to_string(u) + " to itself";
    }
    const int u_root = find_root(u);
    const int v_root = find_root(v);
    if (u_root == v_root) {
      const bool repeated = std::find(sons[u].begin(), sons[u].end(), v) != sons[u].end();
      return where + std::to_string(u) + "-" + std::to_string(v) +
             (repeated ? " repeats an earlier edge" : " closes a cycle");
    }
    forest_root[u_root] = v_root;
    sons[u].push_back(v);
    sons[v].push_back(u);
  }
  return {};
}

}  // namespace

RunResult run_cases(IntReader& input, LineWriter& output) {
  RunResult result;
  for (long case_number = 1; !output.failed(); ++case_number) {
    int header[2] = {0, 0};
    Token token = input.next(header[0]);
    if (token == Token::number) {
      token = input.next(header[1]);
    }
    if (token != Token::number) {
      // A header that does not yield two integers ends the run, silently unless it was bad.
      if (token == Token::out_of_range) {
        result.message = case_prefix(case_number) + "header: " + input.last_out_of_range() +
                         " does not fit a 32-bit integer";
      } else if (token == Token::read_error) {
        result.message = read_failure();
      }
      break;
    }
    N = header[0];
    K = header[1];
    if (N < 1 || N >= VERTEX_SLOTS) {
      result.message = case_prefix(case_number) + "N = " + std::to_string(N) + " is outside 1.." +
                       std::to_string(VERTEX_SLOTS - 1);
      break;
    }
    if (const std::string problem = read_edges(input); !problem.empty()) {
      result.message = case_prefix(case_number) + problem;
      break;
    }
    // No choice of more vertices than the tree has, or of fewer than none, exists.
    std::int64_t answer = 0;
    if (K >= 0 && K <= N) {
      reset_table();
      answer = (dfs3(1, K, 0, 0, -1) + dfs3(1, K - 1, 0, 1, -1)) % MOD;
    }
    output.write_line(static_cast<std::uint64_t>(answer));
  }
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
  }
  result.exit_status = result.message.empty() ? 0 : 1;
  return result;
}

}  // namespace nolone
