// The case loop: reading each case, checking that its edges form a forest, and answering it.
#include "case_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "case_values.hpp"
#include "exact_count.hpp"
#include "subtree_count.hpp"

namespace nolone {

Modulus MOD{DEFAULT_MODULUS};
int N;
int K;
Neighbours sons;

namespace {

/// The largest N: vertex numbers 0..N must fit a 32-bit signed integer, and one more than N too.
constexpr int LARGEST_N = 2147483646;

/// The input's name and the place of a token, as messages begin.
std::string where(const IntReader& input, Place place) {
  return input.name() + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure(const IntReader& input) {
  return input.name() + ": " + std::strerror(input.read_errno());
}

std::string plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// The root of v's set, halving the path as it goes. The unions below link an edge's ends
/// straight to the new root, so most vertices are one or two links from theirs.
int find_root(int v) {
  for (;;) {
    VertexSlot& slot = sons.slots[v];
    const int up = sons.slots[slot.forest_link].forest_link;
    if (up == slot.forest_link) {
      return up;
    }
    slot.forest_link = up;
    v = up;
  }
}

/// What went wrong with the token just read for one end of edge `edge`, which is not a vertex
/// slot 0..N: the place of the token (or of the end of the input), the case and the fault. A
/// failed read names only the input.
[[gnu::cold, gnu::noinline]] std::string describe_bad_end(const IntReader& input, Token token, int end,
                                                          int edge, long case_number) {
  const std::string at = where(input, input.place()) + case_prefix(case_number);
  const std::string edges_read = "after " + std::to_string(edge - 1) + " of " + std::to_string(N - 1) + " edges";
  const std::string edge_name = "edge " + std::to_string(edge) + ": ";
  switch (token) {
    case Token::number:
      return at + edge_name + "vertex " + std::to_string(end) + " is outside 0.." + std::to_string(N);
    case Token::end:
      return at + "input ends " + edges_read;
    case Token::not_a_number:
      return at + "'" + input.shown_token() + "' is not a number, " + edges_read;
    case Token::out_of_range:
      return at + edge_name + "'" + input.shown_token() + "' does not fit a 32-bit integer";
    case Token::read_error:
      break;
  }
  return read_failure(input);
}

/// Why edge `edge`, u-v, whose ends are already in one tree, cannot be added to the forest.
[[gnu::cold, gnu::noinline]] std::string describe_bad_edge(int edge, int u, int v) {
  const std::string edge_name = "edge " + std::to_string(edge) + ": ";
  if (u == v) {
    return edge_name + "joins vertex " + std::to_string(u) + " to itself";
  }
  bool repeated = false;
  for (std::uint32_t end = sons.slots[u].first_end; end != NO_END; end = sons.ends[end].next) {
    repeated = repeated || sons.ends[end].vertex == v;
  }
  return edge_name + std::to_string(u) + "-" + std::to_string(v) +
         (repeated ? " repeats an earlier edge" : " closes a cycle");
}

/// Reads the N−1 edges of the current case into `sons`, checking that they form a forest on the
/// slots 0..N.
/// @return true, or false with what was wrong in `problem`: the place, then the fault (but a
///         failed read names only the input)
bool read_edges(IntReader& input, long case_number, std::string& problem) {
  sons.slots.reset(N);
  sons.ends.clear();
  const auto check = [&](int& end, int edge) {
    const Token token = input.next(end);
    // One unsigned comparison checks both bounds.
    if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(N)) [[likely]] {
      return true;
    }
    problem = describe_bad_end(input, token, end, edge, case_number);
    return false;
  };
  for (int edge = 1; edge < N; ++edge) {
    int u = 0;
    int v = 0;
    if (!check(u, edge)) {
      return false;
    }
    const Place edge_place = input.place();
    if (!check(v, edge)) {
      return false;
    }
    VertexSlot& u_slot = sons.slots.touch(u);
    VertexSlot& v_slot = sons.slots.touch(v);
    // A vertex joined to itself is one more edge between two ends of one tree.
    const int u_root = find_root(u);
    const int v_root = find_root(v);
    if (u_root == v_root) {
      problem = where(input, edge_place) + case_prefix(case_number) + describe_bad_edge(edge, u, v);
      return false;
    }
    // The ends, most often the vertices the next edges name again, point straight at the new root.
    sons.slots[u_root].forest_link = v_root;
    u_slot.forest_link = v_root;
    v_slot.forest_link = v_root;
    const auto u_end = static_cast<std::uint32_t>(sons.ends.size());
    sons.ends.push_back({v, u_slot.first_end});
    sons.ends.push_back({u, v_slot.first_end});
    u_slot.first_end = u_end;
    v_slot.first_end = u_end + 1;
  }
  return true;
}

/// Writes the current case's answer: the count for K, or with `all` the counts for k = 0..min(K, N),
/// modulo MOD.
void answer_modulo(bool all, LineWriter& output) {
  if (!all) {
    if (const int answer = answer_without_counting(); answer >= 0) {
      output.write_line(static_cast<std::uint64_t>(answer) % MOD.value());
      return;
    }
    count_tree();
    output.write_line(root_count(K));
    return;
  }
  if (K >= 0) {
    K = std::min(K, N);
    count_tree();
    for (int k = 0; k <= K; ++k) {
      if (k > 0) {
        output.put_char(' ');
      }
      output.put_number(root_count(k));
    }
  }
  output.put_char('\n');
}

}  // namespace

RunResult run_cases(IntReader& input, LineWriter& output, const Options& options, long& cases_done) {
  RunResult result;
  MOD = Modulus(options.exact ? DEFAULT_MODULUS : options.modulus);
  std::string problem;
  while (!output.failed()) {
    const long case_number = cases_done + 1;
    int header[2] = {0, 0};
    Token token = input.next(header[0]);
    Place n_place = input.place();
    if (token == Token::number) {
      token = input.next(header[1]);
    }
    if (token != Token::number) {
      // A header that does not yield two integers ends the input: silently at its end, with a
      // warning at a word, as an error when bad.
      if (token == Token::out_of_range) {
        result.message = where(input, input.place()) + case_prefix(case_number) + "header: '" +
                         input.shown_token() + "' does not fit a 32-bit integer";
        result.exit_status = 1;
      } else if (token == Token::read_error) {
        result.message = read_failure(input);
        result.exit_status = 1;
      } else if (token == Token::not_a_number) {
        result.message = where(input, input.place()) + "warning: stopped at '" + input.shown_token() +
                         "', which is not a number; " + plural(cases_done, "case") + " answered";
      }
      break;
    }
    N = header[0];
    K = header[1];
    if (N < 1 || N > LARGEST_N) {
      result.message = where(input, n_place) + case_prefix(case_number) + "header: N = " + std::to_string(N) +
                       " is outside 1.." + std::to_string(LARGEST_N);
      result.exit_status = 1;
      break;
    }
    try {
      if (!read_edges(input, case_number, problem)) {
        result.message = problem;
        result.exit_status = 1;
        break;
      }
      if (options.exact) {
        answer_exactly(options.all, output);
      } else {
        answer_modulo(options.all, output);
      }
    } catch (const std::bad_alloc&) {
      result.message = where(input, n_place) + case_prefix(case_number) + "out of memory for N = " +
                       std::to_string(N) + ", K = " + std::to_string(K);
      result.exit_status = 1;
      break;
    }
    ++cases_done;
  }
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
    result.exit_status = 1;
  }
  return result;
}

}  // namespace nolone
