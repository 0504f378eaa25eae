// Answering one case read whole: the counts that need no counting, the forest's check, the count
// modulo the modulus or exactly, and the answer line.
#include "cli/case_answer.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/case_messages.hpp"

namespace nolone {

namespace {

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

/// Writes the answer of a case whose forest is peeled.
/// @param slot_0_alone  whether no edge of the case names slot 0
/// @return true, or false, having written nothing, when exact counts are out of reach
bool write_answer(Engine& engine, const ReadCase& read_case, const AnswerSettings& settings, bool slot_0_alone,
                  LineWriter& output) {
  const Options& options = *settings.options;
  int k = read_case.k;
  int first_k = 0;
  if (!options.all && !options.whole) {
    if (const int answer = answer_without_counting(read_case.n, k, slot_0_alone); answer >= 0) {
      start_answer(settings, read_case.header_line, output);
      output.write_line(static_cast<std::uint64_t>(answer));
      return true;
    }
    first_k = k;
  } else if (k < 0) {
    start_answer(settings, read_case.header_line, output);
    output.put_char('\n');
    return true;
  } else {
    k = std::min(k, read_case.n);
  }
  engine.place_tree(1, k);
  if (options.exact) {
    // A case that runs out of memory on the way writes nothing. The line is kept count by
    // count: one string doubling its room as it grows would hold three times the line at its
    // peak.
    std::vector<std::string> counts;
    if (!engine.exact_counts(first_k, true, 10, counts)) {
      return false;
    }
    std::size_t line_bytes = counts.size();
    for (const std::string& count : counts) {
      line_bytes += count.size();
    }
    output.reserve(line_bytes);
    start_answer(settings, read_case.header_line, output);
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
  engine.count_tree();
  start_answer(settings, read_case.header_line, output);
  for (int count_k = first_k; count_k <= k; ++count_k) {
    if (count_k > first_k) {
      output.put_char(' ');
    }
    output.put_number(engine.root_count(count_k));
  }
  output.put_char('\n');
  return true;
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

std::string answer_read_case(Engine& engine, const ReadCase& read_case, const AnswerSettings& settings,
                             LineWriter& output, const std::function<void()>& release_edges) {
  const IntReader& input = *settings.input;
  engine.load(read_case.n, read_case.edges);
  const bool slot_0_alone = !engine.slot_used(0);
  if (!engine.peel_forest(1)) {
    return describe_bad_edge(input, read_case.edges, read_case.places, read_case.number);
  }
  // N − 1 edges without a cycle on 1..N make one tree; only a vertex 0 leaves part of them out
  // of vertex 1's.
  if (settings.options->strict && !slot_0_alone) {
    return describe_vertex_0(input, read_case.edges, read_case.places, read_case.number);
  }
  if (release_edges) {
    release_edges();
  }
  if (!write_answer(engine, read_case, settings, slot_0_alone, output)) {
    return input.name() + ": " + case_prefix(read_case.number) + "exact counts of a tree of " +
           std::to_string(engine.tree_size()) + " vertices are out of reach";
  }
  return "";
}

}  // namespace nolone
