// The case loop, and the checks that keep every case within the fixed tables.
#include "case_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "case_values.hpp"
#include "subtree_count.hpp"

namespace nolone {

int N;
int K;
Neighbours sons[VERTEX_SLOTS];

namespace {

/// Disjoint sets over the vertex slots, to see an edge close a cycle as it is read.
int forest_root[VERTEX_SLOTS];

int find_root(int v) {
  // The unions below keep most trees no more than two links deep: two unconditional hops reach
  // their root with no branch for the processor to guess, and the loop finishes deeper ones.
  v = forest_root[forest_root[v]];
  while (forest_root[v] != v) {
    forest_root[v] = forest_root[forest_root[v]];
    v = forest_root[v];
  }
  return v;
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure(const IntReader& input) {
  return input.name() + ": " + std::strerror(input.read_errno());
}

/// Why the token just read, for one end of edge `edge`, is not a vertex slot 0..N.
[[gnu::cold, gnu::noinline]] std::string describe_bad_end(const IntReader& input, Token token, int end,
                                                          int edge) {
  const std::string edges_read = std::to_string(edge - 1) + " of " + std::to_string(N - 1) + " edges";
  const std::string where = "edge " + std::to_string(edge) + ": ";
  switch (token) {
    case Token::number:
      return where + "vertex " + std::to_string(end) + " is outside 0.." + std::to_string(N);
    case Token::end:
      return "input ends after " + edges_read;
    case Token::not_a_number:
      return "a token that is not a number after " + edges_read;
    case Token::out_of_range:
      return where + input.shown_token() + " does not fit a 32-bit integer";
    case Token::read_error:
      break;
  }
  return read_failure(input);
}

/// Reads one end of edge `edge` into `end`, checking that it names a slot 0..N.
/// @return true, or false with what was wrong in `problem`
bool read_end(IntReader& input, int edge, int& end, std::string& problem) {
  const Token token = input.next(end);
  // One unsigned comparison checks both bounds.
  if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(N)) [[likely]] {
    return true;
  }
  problem = describe_bad_end(input, token, end, edge);
  return false;
}

/// Why edge `edge`, u-v, whose ends are already in one tree, cannot be added to the forest.
[[gnu::cold, gnu::noinline]] std::string describe_bad_edge(int edge, int u, int v) {
  const std::string where = "edge " + std::to_string(edge) + ": ";
  if (u == v) {
    return where + "joins vertex " + std::to_string(u) + " to itself";
  }
  const bool repeated = std::find(sons[u].begin(), sons[u].end(), v) != sons[u].end();
  return where + std::to_string(u) + "-" + std::to_string(v) +
         (repeated ? " repeats an earlier edge" : " closes a cycle");
}

/// Reads the N−1 edges of the current case into `sons`, checking that they form a forest on the
/// slots 0..N.
/// @return true, or false with what was wrong in `problem`
bool read_edges(IntReader& input, std::string& problem) {
  const int last_slot = last_setup_slot();
  for (int v = 0; v <= last_slot; ++v) {
    forest_root[v] = v;
    sons[v].count = 0;
  }
  for (int edge = 1; edge < N; ++edge) {
    int u = 0;
    int v = 0;
    if (!read_end(input, edge, u, problem) || !read_end(input, edge, v, problem)) {
      return false;
    }
    // A vertex joined to itself is one more edge between two ends of one tree.
    const int u_root = find_root(u);
    const int v_root = find_root(v);
    if (u_root == v_root) {
      problem = describe_bad_edge(edge, u, v);
      return false;
    }
    // The ends, most often the vertices the next edges name again, point straight at the new root.
    forest_root[u_root] = v_root;
    forest_root[u] = v_root;
    forest_root[v] = v_root;
    sons[u].vertex[sons[u].count++] = v;
    sons[v].vertex[sons[v].count++] = u;
  }
  return true;
}

}  // namespace

RunResult run_cases(IntReader& input, LineWriter& output, [[maybe_unused]] const Options& options,
                    long& cases_done) {
  RunResult result;
  std::string problem;
  long case_number = cases_done + 1;
  for (; !output.failed(); ++case_number) {
    int header[2] = {0, 0};
    Token token = input.next(header[0]);
    if (token == Token::number) {
      token = input.next(header[1]);
    }
    if (token != Token::number) {
      // A header that does not yield two integers ends the run, silently unless it was bad.
      if (token == Token::out_of_range) {
        result.message = case_prefix(case_number) + "header: " + input.shown_token() +
                         " does not fit a 32-bit integer";
      } else if (token == Token::read_error) {
        result.message = read_failure(input);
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
    if (!read_edges(input, problem)) {
      result.message = case_prefix(case_number) + problem;
      break;
    }
    // Only the empty choice has fewer than two vertices and nobody alone, and no choice has more
    // vertices than the tree. The N−1 edges on slots 0..N leave exactly two trees, so when slot 0
    // stands alone, vertex 1's tree holds all N vertices, and choosing K = N ≥ 2 of them leaves
    // nobody alone. Those answers need no counting.
    // Plain comparisons combined without branching: which of these holds varies from case to
    // case past any foreseeing, and only the one branch left is needed.
    const bool choose_all = (K == N) & (K >= 2) & (sons[0].count == 0);
    std::int64_t answer = (K == 0) | choose_all;
    if ((K >= 2) & (K <= N) & !choose_all) {
      reset_table();
      answer = (dfs3(1, K, 0, 0, -1) + dfs3(1, K - 1, 0, 1, -1)) % MOD;
    }
    output.write_line(static_cast<std::uint64_t>(answer));
  }
  cases_done = case_number - 1;
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
  }
  result.exit_status = result.message.empty() ? 0 : 1;
  return result;
}

}  // namespace nolone
