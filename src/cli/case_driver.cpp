// The case loop: reading each case, checking that its edges form a forest, and answering it.
#include "cli/case_driver.hpp"

#include "cli/case_messages.hpp"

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
/// @return EdgeList::whole, or what was wrong in `problem`: for a bad case the place, the case
///         and the fault, for a failed read only the input. When several things are wrong, the
///         first in the input is told.
/// Memory: until all N−1 edges are read, 24 bytes an edge read (up to twice that while the lists
/// grow), and as much again to name an edge at fault, where an edge takes at least 4 bytes of
/// input. Only then are the slots readied, when N too is bounded by the input.
CaseRun::EdgeList CaseRun::read_edges(IntReader& input, int n, long case_number, std::string& problem) {
  edges_.clear();
  edge_places_.clear();
  // Room for the edges the header announces, up to a million: the room is only reserved, and a
  // header that claims more than the input holds costs no memory it does not use.
  const auto expected = static_cast<std::size_t>(std::min(n - 1, 1 << 20));
  edges_.reserve(expected);
  edge_places_.reserve(expected);
  const auto read_end = [&](int& end, int edge) {
    const Token token = input.next(end);
    ++edge_tokens_read_;
    // One unsigned comparison checks both bounds.
    if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(n)) [[likely]] {
      return EdgeList::whole;
    }
    problem = describe_bad_end(input, token, end, edge, n, case_number);
    // An edge before the bad token may already have closed a cycle: that comes first.
    if (std::string earlier = describe_bad_edge(input, edges_, edge_places_, case_number); !earlier.empty()) {
      problem = std::move(earlier);
      return EdgeList::bad;
    }
    return token == Token::read_error ? EdgeList::unreadable : EdgeList::bad;
  };
  for (int edge = 1; edge < n; ++edge) {
    int u = 0;
    int v = 0;
    if (const EdgeList end = read_end(u, edge); end != EdgeList::whole) [[unlikely]] {
      return end;
    }
    edge_places_.push_back(input.place());
    if (const EdgeList end = read_end(v, edge); end != EdgeList::whole) [[unlikely]] {
      return end;
    }
    edges_.push_back({u, v});
  }
  engine_.load(n, edges_);
  return EdgeList::whole;
}

/// Checks the current case's forest, read whole, and writes its answer.
/// @return "", or what was wrong with the case: its edges are no forest, --strict refuses
///         them, or its exact counts are out of reach
std::string CaseRun::check_and_answer(const IntReader& input, int n, int k, LineWriter& output) {
  const long case_number = cases_done_ + 1;
  const bool slot_0_alone = !engine_.slot_used(0);
  if (!engine_.peel_forest(1)) {
    return describe_bad_edge(input, edges_, edge_places_, case_number);
  }
  // N − 1 edges without a cycle on 1..N make one tree; only a vertex 0 leaves part of them out
  // of vertex 1's.
  if (options_.strict && !slot_0_alone) {
    return describe_vertex_0(input, edges_, edge_places_, case_number);
  }
  // The edges are no longer needed: a large case's lists are given back before the counting
  // needs memory of its own (docs/performance.md). Small lists are kept for the next case.
  if (edges_.capacity() > (1U << 16)) {
    HugeVector<Edge>().swap(edges_);
    HugeVector<Place>().swap(edge_places_);
  }
  if (!answer_case(n, k, slot_0_alone, output)) {
    return input.name() + ": " + case_prefix(case_number) + "exact counts of a tree of " +
           std::to_string(engine_.tree_size()) + " vertices are out of reach";
  }
  return "";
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
      start_answer(output);
      output.write_line(static_cast<std::uint64_t>(answer));
      return true;
    }
    first_k = k;
  } else if (k < 0) {
    start_answer(output);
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
    start_answer(output);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) {
        output.put_char(' ');
      }
      output.put_text(counts[i]);
    }
    output.put_char('\n');
    return true;
  }
  // Counted before anything is written, for the same reason.
  engine_.count_tree();
  start_answer(output);
  for (int count_k = first_k; count_k <= k; ++count_k) {
    if (count_k > first_k) {
      output.put_char(' ');
    }
    output.put_number(engine_.root_count(count_k));
  }
  output.put_char('\n');
  return true;
}

/// Writes what starts every answer line: with with_case, "LABEL:LINE:" of the case's header.
void CaseRun::start_answer(LineWriter& output) {
  if (options_.with_case) {
    output.put_text(label_);
    output.put_char(':');
    output.put_number(header_line_);
    output.put_char(':');
  }
}

/// Goes on past a bad case told by `message`: leaves its answer line empty (but for what starts
/// every line), so that later answers keep their places, and counts it. The message is reported
/// once that line and the answers before it are out, so that it follows them wherever both
/// streams meet.
void CaseRun::leave_bad_case(const std::string& message, LineWriter& output) {
  start_answer(output);
  output.put_char('\n');
  output.flush();
  ++cases_done_;
  ++cases_bad_;
  if (report_) {
    report_(message);
  }
}

/// Passes over what is left of the edge list a bad case's header announced, its N − 1 pairs of
/// tokens counted from the header, read whatever they are: words, numbers out of range and
/// edges after the one at fault alike. So the next case starts where the header said it would,
/// whatever was wrong inside this one. A header whose N is out of range announces no edges.
/// Stops early at the end of the input or at a failed read, which the next header then meets.
void CaseRun::skip_rest_of_case(IntReader& input, int n) {
  const std::uint64_t announced = n >= 1 && n <= LARGEST_N ? 2 * (static_cast<std::uint64_t>(n) - 1) : 0;
  int value = 0;
  for (std::uint64_t left = announced - std::min(edge_tokens_read_, announced); left > 0; --left) {
    const Token token = input.next(value);
    if (token == Token::end || token == Token::read_error) {
      return;
    }
  }
}

RunResult CaseRun::answer_input(IntReader& input, LineWriter& output, std::string_view label) {
  RunResult result;
  label_ = label;
  std::string problem;
  // A bad case ends the input with its message, or with keep_going leaves its line empty.
  // @return whether to go on with the next case
  const auto bad_case = [&](std::string message) {
    result.exit_status = 1;
    if (!options_.keep_going) {
      result.message = std::move(message);
      return false;
    }
    leave_bad_case(message, output);
    return true;
  };
  while (!output.failed()) {
    const long case_number = cases_done_ + 1;
    if (progress_ != nullptr) {
      progress_->case_begins(case_number, input.name());
    }
    edge_tokens_read_ = 0;
    CaseHeader header;
    Token token = input.next(header.n);
    header.place = input.place();
    header_line_ = header.place.line;
    const bool n_read = token == Token::number;
    const bool n_in_range = header.n >= 1 && header.n <= LARGEST_N;
    if (n_read) {
      token = input.next(header.k);
    }
    std::string failure;  // what is wrong with the case, if anything
    if (n_read && !n_in_range && (token == Token::number || token == Token::out_of_range)) {
      // A header is looked at once it yields two numbers, in range or not; then a bad N is its
      // first fault.
      failure = where(input, header.place) + case_prefix(case_number) + "header: N = " + std::to_string(header.n) +
                " is outside 1.." + std::to_string(LARGEST_N);
    } else if (token == Token::out_of_range) {
      failure = where(input, input.place()) + case_prefix(case_number) + "header: '" + input.shown_token() +
                "' does not fit a 32-bit integer";
    } else if (token != Token::number) {
      // Any other header that does not yield two integers ends the input: silently at its end,
      // with a warning at a word, as an error when bad. Strictly, only the end of the input
      // before a header ends it well.
      const std::string at = where(input, input.place()) + case_prefix(case_number);
      if (token == Token::read_error) {
        result.message = read_failure(input);
        result.exit_status = 1;
      } else if (token == Token::not_a_number && options_.strict) {
        bad_case(at + "header: '" + input.shown_token() + "' is not a number");
      } else if (token == Token::not_a_number) {
        std::string answered = plural(cases_done_ - cases_bad_, "case") + " answered";
        if (cases_bad_ > 0) {
          answered += ", " + std::to_string(cases_bad_) + " bad";
        }
        result.message = where(input, input.place()) + "warning: stopped at '" + input.shown_token() +
                         "', which is not a number; " + answered;
      } else if (n_read && options_.strict) {
        bad_case(at + "input ends inside the header");
      }
      break;
    } else {
      case_in_progress_ = {&input.name(), case_number, header.n, header.k, &output};
      try {
        const EdgeList edges = read_edges(input, header.n, case_number, problem);
        if (edges == EdgeList::unreadable) {
          result.message = std::move(problem);
          result.exit_status = 1;
          break;
        }
        // The whole polynomial, whatever the header's K says.
        const int k = options_.whole ? header.n : header.k;
        failure = edges == EdgeList::bad ? std::move(problem) : check_and_answer(input, header.n, k, output);
      } catch (const std::bad_alloc&) {
        // The lists may hold most of the memory there was: they go first, so that later cases
        // can be read.
        HugeVector<Edge>().swap(edges_);
        HugeVector<Place>().swap(edge_places_);
        failure = out_of_memory_message(case_in_progress_);
      }
    }
    if (failure.empty()) {
      ++cases_done_;
      continue;
    }
    if (!bad_case(std::move(failure))) {
      break;
    }
    if (!n_read) {
      // N did not fit: K, the header's second token, is passed over whatever it is.
      int k = 0;
      input.next(k);
    }
    skip_rest_of_case(input, n_in_range ? header.n : 0);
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
