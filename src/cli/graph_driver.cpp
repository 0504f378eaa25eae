// The graph loop: reads a graph a line (graph6, sparse6 or a parent array), passing over blank
// lines, has the library count its whole forest, and writes one line per graph, as the case loop
// does for cases.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "cli/case_answer.hpp"
#include "cli/case_driver.hpp"
#include "cli/case_messages.hpp"

namespace nolone {

namespace {

/// A graph whose answer line holds more than this many counts past its edges' vertices, all 0,
/// is answered on the reading thread, which writes them as they are made: a thread of the
/// pipeline would keep its line whole until the lines before it are written.
constexpr std::int64_t LONG_ZEROS = 1 << 20;

/// Whether a line holds nothing but white space, or nothing: no graph, and no answer line.
bool blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

void CaseRun::answer_graphs(IntReader& input, LineWriter& output, InputEnding& ending) {
  const bool parents = options_.format == InputFormat::parents;
  const CaseSource source = parents ? CaseSource::parents : CaseSource::graph6;
  std::string_view line;
  while (active_pipeline_ != nullptr ? !active_pipeline_->stopped() : !output.failed()) {
    CasePipeline* pipeline = active_pipeline_;
    const long case_number = cases_done_ + 1;
    if (progress_ != nullptr && (pipeline == nullptr || pipeline->idle())) {
      progress_->case_begins(case_number, input.name());
    }
    LineRead got = LineRead::end;
    try {
      got = input.next_line(line);
    } catch (const std::bad_alloc&) {
      // The reader puts together a line that blocks cut: one too long for memory ends its input.
      const Place start = input.place();
      ending.message = out_of_memory_message({&input.name(), case_number, 0, 0, &output, start.line, start.column});
      ending.exit_status = 1;
      break;
    }
    if (got == LineRead::end) {
      break;
    }
    if (got == LineRead::read_error) {
      ending.message = read_failure(input, case_number);
      ending.exit_status = 1;
      break;
    }
    // A blank line holds no graph and takes no number: the lines after it keep theirs.
    if (blank_line(line)) {
      continue;
    }
    const Place start = input.place();
    header_line_ = start.line;
    // Named by its line alone until it is read whole.
    case_in_progress_ = {&input.name(), case_number, 0, 0, &output, start.line, start.column};
    std::string failure;
    try {
      if (parents) {
        decode_parents(line, graph_);
      } else {
        decode_graph6(line, graph_);
      }
      // n ≤ largest_forest, which fits an int.
      const auto n = static_cast<int>(graph_.n);
      // Written by the reader alone, and read where memory runs out in a count of its counter's.
      case_in_progress_.n = n;
      case_in_progress_.k = n;
      pipeline = pipeline_for(graph_.edges.size(), input, output);
      // Every vertex past two an edge has no edge: its count is 0.
      const bool long_zeros = n - 2 * static_cast<std::int64_t>(graph_.edges.size()) > LONG_ZEROS;
      if (pipeline != nullptr && long_zeros) {
        // Answered here, once every answer before it is written.
        static_cast<void>(pipeline->finish_input());
        if (pipeline->stopped()) {
          break;
        }
      }
      if (pipeline != nullptr && !long_zeros && !(n <= SMALL_CASE && pipeline->idle())) {
        // The pipeline's threads take the edges and their places in lists of their own.
        edges_.assign(graph_.edges.begin(), graph_.edges.end());
        edge_places_.clear();
        for (const std::size_t offset : graph_.edge_offsets) {
          edge_places_.push_back({start.line, start.column + offset});
        }
        const ReadCase read_case{case_number, n, n, header_line_, edges_, edge_places_, source, {}, start.column};
        pipeline->add_case(read_case, n, edges_, edge_places_);
      } else {
        const ReadCase read_case{case_number, n, n, header_line_, graph_.edges, {}, source, graph_.edge_offsets,
                                 start.column};
        answer_read_case(counter_, read_case, settings_, output, {}, failure);
      }
    } catch (const FormatError& malformed) {
      failure = where(input, {start.line, start.column + malformed.offset()}) + malformed.what();
    } catch (const std::bad_alloc&) {
      // Decoding sets n before it reads the edges, but for a parent array.
      if (case_in_progress_.n == 0) {
        case_in_progress_.n = static_cast<int>(graph_.n);
      }
      HugeVector<ReadEdge>().swap(edges_);
      HugeVector<Place>().swap(edge_places_);
      graph_ = GraphLine();
      failure = out_of_memory_message(case_in_progress_);
    }
    if (failure.empty()) {
      ++cases_done_;
      continue;
    }
    if (!bad_case(std::move(failure), ending, output)) {
      break;
    }
  }
}

}  // namespace nolone
