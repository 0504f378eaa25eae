// Answering one case read whole: the tree of vertex 1 (a graph's forest, on its vertices with an
// edge) counted modulo the modulus or exactly, and the answer line; or the words of what was wrong
// with it. A graph's counts past its vertices with an edge cost the writing of their zeros alone.
#include "cli/case_answer.hpp"

#include <algorithm>
#include <array>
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

/// Counts written as " 0" each, a block at a time.
constexpr std::size_t ZERO_BLOCK = 1 << 15;
constexpr auto ZEROS = [] {
  std::array<char, 2 * ZERO_BLOCK> zeros{};
  for (std::size_t i = 0; i < zeros.size(); i += 2) {
    zeros[i] = ' ';
    zeros[i + 1] = '0';
  }
  return zeros;
}();

/// A graph whose vertices with an edge are at most this share of its n has them numbered apart
/// by sorting their numbers; a denser one by marking each of its n vertices, as cheap in memory.
constexpr std::int64_t VERTICES_PER_EDGE_MARKED = 4;

/// Writes `zeros` counts of 0 after counts on the line, in blocks that go straight on: none is
/// kept, however long the line.
void put_zeros(std::uint64_t zeros, LineWriter& output) {
  while (zeros > 0) {
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(zeros, ZERO_BLOCK));
    output.put_text(std::string_view(ZEROS.data(), 2 * block));
    zeros -= block;
  }
}

/// Writes the counts of `counts`, numbers or digits, on one line after what starts it, then
/// `zeros` counts of 0.
template <typename Counts>
void write_counts(const AnswerSettings& settings, const ReadCase& read_case, const Counts& counts, std::uint64_t zeros,
                  LineWriter& output) {
  start_answer(settings, read_case.header_line, output);
  if constexpr (!std::is_same_v<typename Counts::value_type, std::string>) {
    if (zeros == 0) {
      output.put_number_line(counts);
      return;
    }
  }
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
  put_zeros(zeros, output);
  output.put_char('\n');
}

/// Counts `tree` as the options ask and writes its answer line, with `zeros` counts of 0 after
/// those for k up to K (with every k): the counts of vertices the tree has not.
void count_and_write(Counter& counter, const Forest& tree, const ReadCase& read_case, std::uint64_t zeros,
                     const AnswerSettings& settings, LineWriter& output) {
  const Options& options = *settings.options;
  // A graph gets every count, as with whole.
  const bool every_k = options.all || options.whole || read_case.source != CaseSource::header;
  // Up to K, and no further than the tree's vertices (or N): vertex 0, if used, lies in another
  // tree. A graph's k is its n.
  const std::int64_t last = std::min<std::int64_t>(read_case.k, std::min<std::int64_t>(read_case.n, tree.size()));
  // Counts in machine words where they fit: no strings. Where every count is below the modulus
  // too (a count of k of n vertices is below 2^n), they are the answer as they stand, with no
  // list of their own.
  const auto below_modulus = [&] { return tree.size() < 32 && (std::uint64_t{1} << tree.size()) <= options.modulus; };
  if (every_k && (options.exact || below_modulus())) {
    if (const auto words = counter.count_polynomial_in_words(tree, last)) {
      write_counts(settings, read_case, *words, zeros, output);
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
    write_counts(settings, read_case, counts, zeros, output);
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
  write_counts(settings, read_case, counts, zeros, output);
}

/// The vertices of a graph of `n` vertices that have an edge, numbered 0..m − 1 in their order,
/// with `renumbered` set to its edges on those numbers, where some vertex may have no edge;
/// otherwise n, `renumbered` left empty. Where the edges are no forest the count finds it, with
/// the edges in their order. Assumes every end in 0..n − 1, as a line's decoding gives them.
/// Time: O(n + m) where the vertices are many for the edges, O(m log m) where they are few.
std::int64_t vertices_with_an_edge(std::int64_t n, std::span<const ReadEdge> edges, std::vector<ReadEdge>& renumbered) {
  const auto edge_count = static_cast<std::int64_t>(edges.size());
  // A forest of n − 1 edges has an edge at every vertex, and a forest of at most small_forest
  // vertices is counted in words as it is.
  if (n <= Forest::small_forest || edge_count >= n - 1) {
    return n;
  }
  renumbered.assign(edges.begin(), edges.end());
  if (n <= VERTICES_PER_EDGE_MARKED * edge_count) {
    // Each vertex's new number, or −1 where it has no edge.
    std::vector<int> number(static_cast<std::size_t>(n), -1);
    for (const auto& [u, v] : edges) {
      number[static_cast<std::size_t>(u)] = 0;
      number[static_cast<std::size_t>(v)] = 0;
    }
    int used = 0;
    for (int& each : number) {
      each = each == 0 ? used++ : -1;
    }
    for (auto& [u, v] : renumbered) {
      u = number[static_cast<std::size_t>(u)];
      v = number[static_cast<std::size_t>(v)];
    }
    return used;
  }
  std::vector<int> named;
  named.reserve(2 * edges.size());
  for (const auto& [u, v] : edges) {
    named.push_back(u);
    named.push_back(v);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  const auto rank = [&named](int vertex) {
    return static_cast<int>(std::lower_bound(named.begin(), named.end(), vertex) - named.begin());
  };
  for (auto& [u, v] : renumbered) {
    u = rank(u);
    v = rank(v);
  }
  return static_cast<std::int64_t>(named.size());
}

/// Counts the forest of a graph's line and writes its answer line: its vertices without an edge
/// left out, as they can only stay unchosen, and its counts past those with an edge written as
/// the zeros they are, so that memory and time follow the edges, not n.
/// @throws ForestError for the edge at fault, given by its index: its vertices may be renumbered
void count_graph(Counter& counter, const ReadCase& read_case, const AnswerSettings& settings, LineWriter& output) {
  std::vector<ReadEdge> renumbered;
  const std::int64_t used = vertices_with_an_edge(read_case.n, read_case.edges, renumbered);
  // The counts for k = used + 1..n.
  const auto zeros = static_cast<std::uint64_t>(read_case.n - used);
  const Forest forest = zeros == 0 ? Forest(read_case.n, read_case.edges) : Forest(used, std::move(renumbered));
  count_and_write(counter, forest, read_case, zeros, settings, output);
}

}  // namespace

CaseInProgress case_in_progress(const ReadCase& read_case, const std::string& input_name, int header_k,
                                LineWriter* output) {
  CaseInProgress current{&input_name, read_case.number, read_case.n, header_k, output};
  if (read_case.source != CaseSource::header) {
    current.graph_line = read_case.header_line;
    current.graph_column = read_case.first_column;
  }
  return current;
}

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
      count_graph(counter, read_case, settings, output);
    } catch (const ForestError& fault) {
      const Place place = read_case.places.empty()
                              ? Place{read_case.header_line, read_case.first_column + read_case.edge_offsets[fault.edge()]}
                              : read_case.places[fault.edge()];
      // The forest counted holds the edges in the line's order, perhaps renumbered.
      failure =
          where(input, place) + describe_graph_fault(fault.fault(), read_case.edges[fault.edge()], read_case.source);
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
    count_and_write(counter, tree, read_case, 0, settings, output);
  } catch (const ForestError& fault) {
    failure = where(input, read_case.places[fault.edge()]) + case_prefix(read_case.number) + fault.what();
  } catch (const std::out_of_range& beyond) {
    failure = input.name() + ": " + case_prefix(read_case.number) + beyond.what();
  }
}

}  // namespace nolone
