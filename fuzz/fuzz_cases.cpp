// Arbitrary bytes through the real case loop, in memory: as they are, and decoded into one
// well-formed small case (random bytes rarely spell a tree). Besides what the sanitizers catch,
// every case the tool answered is read again with a plain stream and, where the tree is small,
// its answer is checked against the exhaustive counter; the well-formed case must be accepted
// and answered as that counter says, for its K and for every k. Each input is also read
// strictly, which must refuse at least what the default refuses and answer the same, and going
// on past bad cases, which must answer what the default answered before the first. The same bytes
// are read as graph6 and sparse6 lines too, each line answered checked against a count of every
// subset of its graph, and by default as whichever their first byte says.
#include <algorithm>
#include <limits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/all_subsets_count.hpp"
#include "support/exhaustive_count.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"

namespace {

constexpr int LARGEST_CHECKED = 12;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_cases: %s\n", what);
  std::abort();
}

/// A well-formed case of at most LARGEST_CHECKED vertices spelled by the bytes: the slots 0..n,
/// shuffled, split in two runs, each run a tree in which every vertex hangs from an earlier one.
/// Vertex 0 is used like any other, and vertex 1's tree may be all of the vertices but one, or a
/// proper part of them. Missing bytes read as zero.
nolone::testing::TreeCase decode_case(const std::uint8_t* data, std::size_t size) {
  std::size_t next = 0;
  const auto byte = [&]() -> int { return next < size ? data[next++] : 0; };
  nolone::testing::TreeCase c;
  c.n = 1 + byte() % LARGEST_CHECKED;
  c.k = byte() % (c.n + 3) - 1;
  std::vector<int> slot(static_cast<std::size_t>(c.n) + 1);
  for (std::size_t i = 0; i < slot.size(); ++i) {
    slot[i] = static_cast<int>(i);
    std::swap(slot[i], slot[static_cast<std::size_t>(byte()) % (i + 1)]);
  }
  const int split = 1 + byte() % c.n;  // the first tree holds positions 0..split−1
  for (int position = 1; position <= c.n; ++position) {
    if (position == split) {
      continue;  // the second tree's first vertex
    }
    const int first = position < split ? 0 : split;
    const int parent = first + byte() % (position - first);
    c.edges.emplace_back(slot[static_cast<std::size_t>(position)], slot[static_cast<std::size_t>(parent)]);
  }
  return c;
}

/// Options that read cases whatever the input's first byte.
nolone::Options as_cases() {
  nolone::Options options;
  options.format = nolone::InputFormat::cases;
  return options;
}

/// A well-formed case must be accepted and answered as the exhaustive counter says, for its K
/// and, with --all, for every k.
void check_well_formed(nolone::testing::TreeCase c) {
  const std::string text = nolone::testing::to_input(c);
  const nolone::testing::Outcome one = nolone::testing::run_in_memory(text);
  if (one.result.exit_status != 0) {
    fail("a well-formed case was rejected");
  }
  if (one.output != std::to_string(nolone::testing::exhaustive_count(c)) + "\n") {
    fail("a well-formed case was answered wrongly");
  }
  nolone::Options all;
  all.all = true;
  const nolone::testing::Outcome every = nolone::testing::run_in_memory(text, all);
  std::string expected;
  const int last = std::min(c.k, c.n);
  for (c.k = 0; c.k <= last; ++c.k) {
    if (c.k > 0) {
      expected += ' ';
    }
    expected += std::to_string(nolone::testing::exhaustive_count(c));
  }
  if (every.result.exit_status != 0 || every.output != expected + "\n") {
    fail("a well-formed case was answered wrongly with --all");
  }
  // Strictly, vertex 1's tree must hold all of 1..N: exactly when no edge names slot 0.
  nolone::Options strict;
  strict.strict = true;
  const nolone::testing::Outcome strict_run = nolone::testing::run_in_memory(text, strict);
  const bool slot_0_named =
      std::any_of(c.edges.begin(), c.edges.end(), [](const auto& edge) { return edge.first == 0 || edge.second == 0; });
  if (strict_run.result.exit_status != (slot_0_named ? 1 : 0)) {
    fail("strict input refused a tree on 1..N, or let another forest pass");
  }
  if (!slot_0_named && strict_run.output != one.output) {
    fail("strict input changed an answer");
  }
}

/// Strict input refuses more than the default, and answers the same: it writes the default's
/// answers, all of them when it ends well, and the default then ends well too, with no warning.
void check_strict(const std::string& text, const nolone::testing::Outcome& lenient) {
  nolone::Options strict = as_cases();
  strict.strict = true;
  const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(text, strict);
  if ((outcome.result.exit_status == 0) != outcome.result.message.empty()) {
    fail("strict input: the exit status and the message disagree");
  }
  if (lenient.output.compare(0, outcome.output.size(), outcome.output) != 0) {
    fail("strict input answered what the default did not");
  }
  if (outcome.result.exit_status == 0 &&
      (lenient.result.exit_status != 0 || !lenient.result.message.empty() || lenient.output != outcome.output)) {
    fail("strict input passed what the default refused or warned about");
  }
}

/// Going on past bad cases changes nothing before the first: the default's answers come first,
/// then an empty line for the bad case. Where the default ends well, nothing changes at all.
void check_keep_going(const std::string& text, const nolone::testing::Outcome& stopping) {
  nolone::Options keep_going = as_cases();
  keep_going.keep_going = true;
  const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(text, keep_going);
  if (stopping.result.exit_status == 0) {
    if (outcome.result.exit_status != 0 || outcome.result.message != stopping.result.message ||
        outcome.output != stopping.output) {
      fail("going on past bad cases changed a run that had none");
    }
  } else if (outcome.result.exit_status == 0) {
    fail("going on past bad cases hid one");
  } else if (outcome.output.compare(0, stopping.output.size(), stopping.output) != 0) {
    fail("going on past bad cases changed the answers before them");
  } else if (stopping.result.message.find(": case ") != std::string::npos &&
             outcome.output.compare(stopping.output.size(), 1, "\n") != 0) {
    fail("going on past a bad case did not leave its line empty");
  }
}

/// Read as graph lines (graph6 and sparse6, or parent arrays), every line answered is the line's graph's counts, each checked where the
/// graph is small; a run that ends well answers every line, and one that does not says why.
/// @return the outcome
nolone::testing::Outcome check_graphs(const std::string& text, nolone::InputFormat format) {
  nolone::Options graphs;
  graphs.format = format;
  const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(text, graphs);
  if ((outcome.result.exit_status == 0) != outcome.result.message.empty()) {
    fail("graph lines: the exit status and the message disagree");
  }
  // A byte-order mark at the start is no part of the first line.
  std::istringstream lines(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::istringstream answers(outcome.output);
  std::string line;
  std::string answer;
  nolone::GraphLine graph;
  // The next line that is not blank, into `line`: false at the end. A line holding only blanks
  // is passed over, with no answer. Lines end at LF or CR LF alone: a lone CR is a byte of its
  // line.
  const auto next_graph_line = [&lines, &line] {
    while (std::getline(lines, line)) {
      if (!std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); })) {
        return true;
      }
    }
    return false;
  };
  while (std::getline(answers, answer)) {
    if (!next_graph_line()) {
      fail("graph lines: an answer for a line that was not there");
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    try {
      if (format == nolone::InputFormat::parents) {
        nolone::decode_parents(line, graph);
      } else {
        nolone::decode_graph6(line, graph);
      }
    } catch (const nolone::FormatError&) {
      fail("graph lines: an answer for a line that is not a graph");
    }
    if (graph.n <= LARGEST_CHECKED) {
      std::vector<std::pair<int, int>> edges(graph.edges.begin(), graph.edges.end());
      for (const auto& [u, v] : edges) {
        if (u == v) {
          fail("graph lines: an answer for a graph with a loop");
        }
      }
      if (answer != nolone::testing::counts_line(nolone::testing::all_subsets_counts(static_cast<int>(graph.n), edges),
                                                  nolone::default_modulus)) {
        fail("graph lines: an answer that differs from the count of every subset");
      }
    }
  }
  if (outcome.result.exit_status == 0 && next_graph_line()) {
    fail("graph lines: a run that ended well left a line unanswered");
  }
  return outcome;
}

void check(const std::string& text) {
  const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(text, as_cases());
  // An error comes with its message; a run that ends well says nothing, or warns.
  const bool warned = outcome.result.message.find(": warning: ") != std::string::npos;
  if (outcome.result.exit_status == 0 ? !outcome.result.message.empty() && !warned
                                      : outcome.result.message.empty() || warned) {
    fail("the exit status and the message disagree");
  }
  // A byte-order mark at the start is no part of the cases.
  std::istringstream cases(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::istringstream answers(outcome.output);
  for (std::int64_t answer = 0; answers >> answer;) {
    nolone::testing::TreeCase c;
    // K may be any integer: beyond 32 bits, or 64, it is a K past the tree, or below 0, as such
    // a K is. A stream that reads a number beyond 64 bits gives the nearest it holds, and fails.
    std::int64_t k = 0;
    if (!(cases >> c.n) || c.n < 1) {
      fail("an answer for a case that was not there");
    }
    if (!(cases >> k)) {
      if (k != std::numeric_limits<std::int64_t>::max() && k != std::numeric_limits<std::int64_t>::min()) {
        fail("an answer for a case that was not there");
      }
      cases.clear();
    }
    c.k = static_cast<int>(std::clamp<std::int64_t>(k, -1, std::int64_t{c.n} + 1));
    c.edges.resize(static_cast<std::size_t>(c.n - 1));
    for (auto& [u, v] : c.edges) {
      if (!(cases >> u >> v)) {
        fail("an answer for a case without all its edges");
      }
    }
    if (answer < 0 || answer >= nolone::default_modulus) {
      fail("an answer that is not a residue");
    }
    if (c.n <= LARGEST_CHECKED && answer != nolone::testing::exhaustive_count(c)) {
      fail("an answer that differs from the exhaustive count");
    }
  }
  check_strict(text, outcome);
  check_keep_going(text, outcome);
  // By default the input is read as its first byte says: as graphs, or as cases.
  const nolone::testing::Outcome graphs = check_graphs(text, nolone::InputFormat::graph6);
  check_graphs(text, nolone::InputFormat::parents);
  const nolone::testing::Outcome told = nolone::testing::run_in_memory(text);
  const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  const auto first = start < text.size() ? static_cast<unsigned char>(text[start]) : 0;
  const bool graph_like = first == '>' || first == ':' || (first >= 63 && first <= 126);
  const nolone::testing::Outcome& expected = graph_like ? graphs : outcome;
  if (told.output != expected.output || told.result.message != expected.result.message) {
    fail("the input was not read as its first byte says");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string(reinterpret_cast<const char*>(data), size));
  check_well_formed(decode_case(data, size));
  return 0;
}
