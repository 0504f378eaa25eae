// The case loop: reading each case, checking that its edges form a forest, and answering it.
#include "cli/case_driver.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace nolone {

namespace {

/// The largest N: vertex numbers 0..N must fit a 32-bit signed integer, and one more than N too.
constexpr int LARGEST_N = 2147483646;

/// The input's name and the place of a token, as messages begin.
std::string where(const IntReader& input, Place place) {
  return input.name() + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": ";
}

std::string case_prefix(long case_number) { return "case " + std::to_string(case_number) + ": "; }

std::string read_failure(const IntReader& input) { return input.name() + ": " + std::strerror(input.read_errno()); }

std::string plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

/// What went wrong with the token just read for one end of edge `edge` of a case of `n` vertices,
/// which is not a vertex slot 0..n: the place of the token (or of the end of the input), the case
/// and the fault. A failed read names only the input.
[[gnu::cold, gnu::noinline]] std::string describe_bad_end(const IntReader& input, Token token, int end, int edge, int n,
                                                          long case_number) {
  const std::string at = where(input, input.place()) + case_prefix(case_number);
  const std::string edges_read = "after " + std::to_string(edge - 1) + " of " + std::to_string(n - 1) + " edges";
  const std::string edge_name = "edge " + std::to_string(edge) + ": ";
  switch (token) {
    case Token::number:
      return at + edge_name + "vertex " + std::to_string(end) + " is outside 0.." + std::to_string(n);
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

/// The first of `edges` that keeps them from being a forest, told with its place, or "" when
/// they form one.
[[gnu::cold, gnu::noinline]] std::string describe_bad_edge(const IntReader& input, std::span<const Edge> edges,
                                                           std::span<const Place> places, long case_number) {
  const std::optional<EdgeFault> fault = first_bad_edge(edges);
  if (!fault) {
    return "";
  }
  return where(input, places[fault->index]) + case_prefix(case_number) + "edge " + std::to_string(fault->index + 1) +
         ": " + fault->fault;
}

/// The first edge that names vertex 0, for --strict, told with its place.
/// Assumes one does.
[[gnu::cold, gnu::noinline]] std::string describe_vertex_0(const IntReader& input, std::span<const Edge> edges,
                                                           std::span<const Place> places, long case_number) {
  const auto first = std::find_if(edges.begin(), edges.end(), [](const Edge& e) { return e.u == 0 || e.v == 0; });
  const auto index = static_cast<std::size_t>(first - edges.begin());
  return where(input, places[index]) + case_prefix(case_number) + "edge " + std::to_string(index + 1) + ": " +
         std::to_string(first->u) + "-" + std::to_string(first->v) + " uses vertex 0, which --strict does not allow";
}

/// The count for K when it needs no counting: 1 or 0, or −1 when it needs counting.
/// @param slot_0_alone  whether no edge of the case names slot 0
int answer_without_counting(int n, int k, bool slot_0_alone) {
  // Only the empty choice has fewer than two vertices and nobody alone, and no choice has more
  // vertices than the tree. The N−1 edges on slots 0..N leave exactly two trees, so when slot 0
  // stands alone, vertex 1's tree holds all N vertices, and choosing K = N ≥ 2 of them leaves
  // nobody alone.
  if (k < 2 || k > n) {
    return k == 0 ? 1 : 0;
  }
  if (k == n && slot_0_alone) {
    return 1;
  }
  return -1;
}

/// A case's header as read: N and K before anything caps them, and where N stands.
struct CaseHeader {
  int n = 0;
  int k = 0;
  Place place;
};

}  // namespace

CaseRun::CaseRun(const Options& options, RunProgress* progress)
    : options_(options), progress_(progress), engine_(options.engine) {
  engine_.set_modulus(options.exact ? DEFAULT_MODULUS : options.modulus);
  // Unwatched, the engine weighs no work for reports.
  if (progress_ != nullptr && progress_->shown()) {
    engine_.set_monitor(progress_->monitor());
  }
}

/// Reads the N−1 edges of the current case, then loads them into the engine.
/// @return true, or false with what was wrong in `problem`: the place, the case and the fault
///         (a failed read names only the input). When several things are wrong, the first in
///         the input is told.
/// Memory: until all N−1 edges are read, 24 bytes an edge read (up to twice that while the lists
/// grow), and as much again to name an edge at fault, where an edge takes at least 4 bytes of
/// input. Only then are the slots readied, when N too is bounded by the input.
bool CaseRun::read_edges(IntReader& input, int n, long case_number, std::string& problem) {
  edges_.clear();
  edge_places_.clear();
  // Room for the edges the header announces, up to a million: the room is only reserved, and a
  // header that claims more than the input holds costs no memory it does not use.
  const auto expected = static_cast<std::size_t>(std::min(n - 1, 1 << 20));
  edges_.reserve(expected);
  edge_places_.reserve(expected);
  const auto read_end = [&](int& end, int edge) {
    const Token token = input.next(end);
    // One unsigned comparison checks both bounds.
    if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(n)) [[likely]] {
      return true;
    }
    problem = describe_bad_end(input, token, end, edge, n, case_number);
    // An edge before the bad token may already have closed a cycle: that comes first.
    if (std::string earlier = describe_bad_edge(input, edges_, edge_places_, case_number); !earlier.empty()) {
      problem = std::move(earlier);
    }
    return false;
  };
  for (int edge = 1; edge < n; ++edge) {
    int u = 0;
    int v = 0;
    if (!read_end(u, edge)) {
      return false;
    }
    edge_places_.push_back(input.place());
    if (!read_end(v, edge)) {
      return false;
    }
    edges_.push_back({u, v});
  }
  engine_.load(n, edges_);
  return true;
}

/// Writes the current case's answer: the count for K, or with `all` or `whole` the counts for
/// k = 0..min(K, N) on one line, modulo the modulus or exactly.
/// @param slot_0_alone  whether no edge of the case names slot 0
/// @return true, or false, having written nothing, when exact counts are out of reach
/// Assumes the case's forest is peeled.
bool CaseRun::answer_case(int n, int k, bool slot_0_alone, LineWriter& output) {
  int first_k = 0;
  if (!options_.all && !options_.whole) {
    if (const int answer = answer_without_counting(n, k, slot_0_alone); answer >= 0) {
      output.write_line(static_cast<std::uint64_t>(answer));
      return true;
    }
    first_k = k;
  } else if (k < 0) {
    output.put_char('\n');
    return true;
  } else {
    k = std::min(k, n);
  }
  engine_.place_tree(1, k);
  if (options_.exact) {
    // The line is made whole before any of it is written: a case that runs out of memory on the
    // way writes nothing. It is kept count by count: one string doubling its room as it grows
    // would hold three times the line at its peak.
    std::vector<std::string> counts;
    const bool reached = engine_.exact_counts(first_k, true, [&](mpz_srcptr count) {
      std::string& digits = counts.emplace_back(mpz_sizeinbase(count, 10) + 2, '\0');
      mpz_get_str(digits.data(), 10, count);
      digits.resize(std::char_traits<char>::length(digits.c_str()));
    });
    if (!reached) {
      return false;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) {
        output.put_char(' ');
      }
      output.put_text(counts[i]);
    }
    output.put_char('\n');
    return true;
  }
  engine_.count_tree();
  for (int count_k = first_k; count_k <= k; ++count_k) {
    if (count_k > first_k) {
      output.put_char(' ');
    }
    output.put_number(engine_.root_count(count_k));
  }
  output.put_char('\n');
  return true;
}

RunResult CaseRun::answer_input(IntReader& input, LineWriter& output) {
  RunResult result;
  std::string problem;
  while (!output.failed()) {
    const long case_number = cases_done_ + 1;
    if (progress_ != nullptr) {
      progress_->case_begins(case_number, input.name());
    }
    CaseHeader header;
    Token token = input.next(header.n);
    header.place = input.place();
    const bool n_read = token == Token::number;
    const bool n_in_range = header.n >= 1 && header.n <= LARGEST_N;
    if (n_read) {
      token = input.next(header.k);
    }
    // A header is looked at once it yields two numbers, in range or not; then a bad N is its
    // first fault.
    if (n_read && !n_in_range && (token == Token::number || token == Token::out_of_range)) {
      result.message = where(input, header.place) + case_prefix(case_number) +
                       "header: N = " + std::to_string(header.n) + " is outside 1.." + std::to_string(LARGEST_N);
      result.exit_status = 1;
      break;
    }
    if (token != Token::number) {
      // A header that does not yield two integers ends the input: silently at its end, with a
      // warning at a word, as an error when bad. Strictly, only the end of the input before a
      // header ends it well.
      const std::string at = where(input, input.place()) + case_prefix(case_number);
      if (token == Token::out_of_range) {
        result.message = at + "header: '" + input.shown_token() + "' does not fit a 32-bit integer";
        result.exit_status = 1;
      } else if (token == Token::read_error) {
        result.message = read_failure(input);
        result.exit_status = 1;
      } else if (token == Token::not_a_number && options_.strict) {
        result.message = at + "header: '" + input.shown_token() + "' is not a number";
        result.exit_status = 1;
      } else if (token == Token::not_a_number) {
        result.message = where(input, input.place()) + "warning: stopped at '" + input.shown_token() +
                         "', which is not a number; " + plural(cases_done_, "case") + " answered";
      } else if (n_read && options_.strict) {
        result.message = at + "input ends inside the header";
        result.exit_status = 1;
      }
      break;
    }
    case_in_progress_ = {&input.name(), case_number, header.n, header.k, &output};
    try {
      if (!read_edges(input, header.n, case_number, problem)) {
        result.message = problem;
        result.exit_status = 1;
        break;
      }
      const bool slot_0_alone = !engine_.slot_used(0);
      if (!engine_.peel_forest(1)) {
        result.message = describe_bad_edge(input, edges_, edge_places_, case_number);
        result.exit_status = 1;
        break;
      }
      // N − 1 edges without a cycle on 1..N make one tree; only a vertex 0 leaves part of them
      // out of vertex 1's.
      if (options_.strict && !slot_0_alone) {
        result.message = describe_vertex_0(input, edges_, edge_places_, case_number);
        result.exit_status = 1;
        break;
      }
      // The edges are no longer needed: a large case's lists are given back before the counting
      // needs memory of its own (docs/performance.md). Small lists are kept for the next case.
      if (edges_.capacity() > (1U << 16)) {
        HugeVector<Edge>().swap(edges_);
        HugeVector<Place>().swap(edge_places_);
      }
      // The whole polynomial, whatever the header's K says.
      const int k = options_.whole ? header.n : header.k;
      if (!answer_case(header.n, k, slot_0_alone, output)) {
        result.message = input.name() + ": " + case_prefix(case_number) + "exact counts of a tree of " +
                         std::to_string(engine_.tree_size()) + " vertices are out of reach";
        result.exit_status = 1;
        break;
      }
    } catch (const std::bad_alloc&) {
      result.message = out_of_memory_message(case_in_progress_);
      result.exit_status = 1;
      break;
    }
    ++cases_done_;
  }
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
    result.exit_status = 1;
  }
  case_in_progress_ = {};
  return result;
}

RunResult run_cases(IntReader& input, LineWriter& output, const Options& options) {
  CaseRun run(options);
  return run.answer_input(input, output);
}

}  // namespace nolone
