// Answering one case read whole: the tree of vertex 1 counted modulo the modulus or exactly, and
// the answer line; or the words of what was wrong with it.
#include "cli/case_answer.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/case_messages.hpp"

namespace nolone {

namespace {

/// A case of more edges than this gives its lists up before it is counted: a smaller one's are
/// copied, and kept for the next case.
constexpr std::size_t LARGE_CASE_EDGES = 1 << 16;

/// Writes the counts of `counts`, numbers or digits, on one line after what starts it.
template <typename Counts>
void write_counts(const AnswerSettings& settings, const ReadCase& read_case, const Counts& counts,
                  LineWriter& output) {
  start_answer(settings, read_case.header_line, output);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) {
      output.put_char(' ');
    }
    if constexpr (std::is_same_v<typename Counts::value_type, std::string>) {
      output.put_text(counts[i]);
    } else {
      output.put_number(counts[i]);
    }
  }
  output.put_char('\n');
}

/// Counts `tree` as the options ask and writes its answer line.
void count_and_write(Counter& counter, const Forest& tree, const ReadCase& read_case,
                     const AnswerSettings& settings, LineWriter& output) {
  const Options& options = *settings.options;
  // A graph gets every count, as with whole.
  const bool every_k = options.all || options.whole || read_case.source != CaseSource::header;
  // Up to K, and no further than N: vertex 0, if used, lies in another tree. A graph's k is n.
  const std::int64_t last = std::min(read_case.k, read_case.n);
  // Counts in machine words where they fit: no strings. Where every count is below the modulus
  // too (a count of k of n vertices is below 2^n), they are the answer as they stand, with no
  // list of their own.
  const auto below_modulus = [&] { return tree.size() < 32 && (std::uint64_t{1} << tree.size()) <= options.modulus; };
  if (every_k && (options.exact || below_modulus())) {
    if (const auto words = counter.count_polynomial_in_words(tree, last)) {
      start_answer(settings, read_case.header_line, output);
      output.put_number_line(*words);
      return;
    }
  }
  if (options.exact) {
    // A case that runs out of memory on the way writes nothing. The line is kept count by
    // count: one string doubling its room as it grows would hold three times the line at its
    // peak.
    const std::vector<std::string> counts = every_k ? counter.count_polynomial_exact(tree, last)
                                                    : std::vector<std::string>{counter.count_exact(tree, read_case.k)};
    std::size_t line_bytes = counts.size();
    for (const std::string& count : counts) {
      line_bytes += count.size();
    }
    output.reserve(line_bytes);
    write_counts(settings, read_case, counts, output);
    return;
  }
  // Counted before anything is written, for the same reason.
  if (!every_k) {
    const std::uint32_t count = counter.count(tree, read_case.k, options.modulus);
    start_answer(settings, read_case.header_line, output);
    output.write_line(count);
    return;
  }
  const std::vector<std::uint32_t> counts = counter.count_polynomial(tree, last, options.modulus);
  start_answer(settings, read_case.header_line, output);
  output.put_number_line(counts);
}

}  // namespace

void start_answer(const AnswerSettings& settings, std::uint64_t header_line, LineWriter& output) {
  if (settings.options->with_case) {
    output.put_text(settings.label);
    output.put_char(':');
    output.put_number(header_line);
    output.put_char(':');
  }
}

void answer_read_case(Counter& counter, const ReadCase& read_case, const AnswerSettings& settings,
                      LineWriter& output, CaseLists lists, std::string& failure) {
  const IntReader& input = *settings.input;
  if (read_case.source != CaseSource::header) {
    try {
      count_and_write(counter, Forest(read_case.n, read_case.edges), read_case, settings, output);
    } catch (const ForestError& fault) {
      const Place place = read_case.places.empty()
                              ? Place{read_case.header_line, read_case.first_column + read_case.edge_offsets[fault.edge()]}
                              : read_case.places[fault.edge()];
      failure = where(input, place) + describe_graph_fault(fault, read_case.source);
    } catch (const std::out_of_range& beyond) {
      failure = input.name() + ":" + std::to_string(read_case.header_line) + ": " + beyond.what();
    }
    return;
  }
  // Slots 0..N: N − 1 edges without a cycle on 1..N make one tree, and only a vertex 0 leaves
  // part of them out of vertex 1's, which is the tree counted. Without one, the forest is that
  // tree and slot 0 alone, and counts as it.
  const auto uses_0 = [](const ReadEdge& edge) { return edge.first == 0 || edge.second == 0; };
  const bool vertex_0_used = std::any_of(read_case.edges.begin(), read_case.edges.end(), uses_0);
  Forest tree(static_cast<std::int64_t>(read_case.n) + 1, read_case.edges);
  if (vertex_0_used) {
    tree = tree.tree_of(1);
  }
  const bool large = lists.edges != nullptr && lists.edges->size() > LARGE_CASE_EDGES;
  try {
    // Edges that are no forest are told first, from their places. A large case's are found so
    // before its count, so that its lists may go; a small one's by its count.
    if (large || (settings.options->strict && vertex_0_used)) {
      counter.check(tree);
    }
    if (settings.options->strict && vertex_0_used) {
      failure = describe_vertex_0(input, read_case.edges, read_case.places, read_case.number);
      return;
    }
    // The forest holds a copy of the edges, and the places have served.
    if (large) {
      HugeVector<ReadEdge>().swap(*lists.edges);
      HugeVector<Place>().swap(*lists.places);
    }
    count_and_write(counter, tree, read_case, settings, output);
  } catch (const ForestError& fault) {
    failure = where(input, read_case.places[fault.edge()]) + case_prefix(read_case.number) + fault.what();
  } catch (const std::out_of_range& beyond) {
    failure = input.name() + ": " + case_prefix(read_case.number) + beyond.what();
  }
}

}  // namespace nolone
