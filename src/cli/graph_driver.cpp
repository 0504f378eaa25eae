// The graph loop: reads a graph a line (graph6, sparse6 or a parent array), has the library count
// its whole forest, and writes one line per graph, as the case loop does for cases.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "cli/case_answer.hpp"
#include "cli/case_driver.hpp"
#include "cli/case_messages.hpp"

namespace nolone {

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
    const LineRead got = input.next_line(line);
    if (got == LineRead::end) {
      break;
    }
    if (got == LineRead::read_error) {
      ending.message = read_failure(input);
      ending.exit_status = 1;
      break;
    }
    const Place start = input.place();
    header_line_ = start.line;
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
      case_in_progress_ = {&input.name(), case_number, n, n, &output};
      pipeline = pipeline_for(graph_.edges.size(), input, output);
      if (pipeline != nullptr && !(n <= SMALL_CASE && pipeline->idle())) {
        // The pipeline's threads take the edges and their places in lists of their own.
        edges_.assign(graph_.edges.begin(), graph_.edges.end());
        edge_places_.clear();
        for (const std::size_t offset : graph_.edge_offsets) {
          edge_places_.push_back({start.line, start.column + offset});
        }
        const ReadCase read_case{case_number, n, n, header_line_, edges_, edge_places_, source, {}, 1};
        pipeline->add_case(read_case, n, edges_, edge_places_);
      } else {
        const ReadCase read_case{case_number, n, n, header_line_, graph_.edges, {}, source, graph_.edge_offsets,
                                 start.column};
        answer_read_case(counter_, read_case, settings_, output, {}, failure);
      }
    } catch (const FormatError& malformed) {
      failure = where(input, {start.line, start.column + malformed.offset()}) + malformed.what();
    } catch (const std::bad_alloc&) {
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
