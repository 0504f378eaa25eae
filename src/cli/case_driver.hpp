// The case loop: reads each case, has the library check and count it, and writes one line per
// case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/case_answer.hpp"
#include "cli/case_pipeline.hpp"
#include "cli/options.hpp"
#include "cli/out_of_memory.hpp"
#include "cli/progress.hpp"
#include "cli/stop_signals.hpp"
#include "cli/text_io.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// How a run over one input ended.
struct RunResult {
  int exit_status = 0;  ///< 0 when the input ran out of case headers, 1 on an error, or with
                        ///< keep_going after a bad case gone past
  std::string message;  ///< what ended the input: an error (exit status 1) or a warning (0),
                        ///< without the "nolone: " prefix and without a newline; empty when
                        ///< there is nothing to say
};

/// A run of the case loop over one input after another: the counter and the buffers the cases
/// reuse, and the number of cases so far, over every input of the run. With more than one job,
/// cases are read here and answered on the pipeline's threads, their answers written in order.
class CaseRun {
 public:
  /// @param progress  where the progress line is drawn, or null for none; must outlive the run
  /// @param signals   where a signal that stops the run is caught, or null; must outlive the run
  explicit CaseRun(const Options& options, RunProgress* progress = nullptr, const StopSignals* signals = nullptr);

  /// With keep_going, each bad case the run goes on past is told to `report` as it is found,
  /// after the answers before it and its empty line have been flushed. Without a reporter such
  /// messages are dropped.
  void report_bad_cases_to(Reporter report) { report_ = std::move(report); }

  /// Answers every case of `input` on `output`, one line each, until a header does not yield two
  /// integers. Every answer written has been flushed when this returns; a flush that fails is an
  /// error. With keep_going a bad case leaves its line empty, and reading goes on after the edge
  /// list its header announced (see skip_rest_of_case). Once a signal is caught, the count under
  /// way stops, and so does the reading (where `input` stops on the same signals, see
  /// IntReader::stop_on): every answer before the first case not answered is written, and
  /// cases_done() tells the cases before that one. The signal is not an error of the input's.
  /// @param label  the input as with_case names it at the start of answer lines: a file name
  ///               quoted as messages quote it, or "-" for standard input
  RunResult answer_input(IntReader& input, LineWriter& output, std::string_view label = "-");

  /// The cases numbered so far, answered or bad, over every input of the run: after a signal,
  /// those before the first case not answered.
  long cases_done() const { return cases_done_; }

  /// The case each of the run's counters counts, for a report when memory runs out where
  /// nothing can be unwound.
  const CasesCounted& cases_counted() const { return cases_counted_; }

 private:
  /// Cases of at most this many vertices take about as long to count as to read. With nothing
  /// before it waiting to be written, the reader answers such a case itself: handing it on
  /// costs more than it saves (300 000 cases of a few vertices took 1.4 times the time on two
  /// threads).
  static constexpr int SMALL_CASE = 64;

  /// A case of this many edges starts the pipeline: it fills a batch by itself, and its count
  /// may use the threads.
  static constexpr std::uint64_t PIPELINE_CASE_EDGES = 4096;
  /// Counts the edges of a case just read into the run's work, and starts the pipeline for the
  /// current input once the work (Options::threads_after_edges) or the case is large enough,
  /// when the options ask for threads. @return the pipeline when it is running, else null
  CasePipeline* pipeline_for(std::uint64_t edges, IntReader& input, LineWriter& output);

  /// How the reading of one input ended, as RunResult tells it.
  struct InputEnding {
    int exit_status = 0;
    std::string message;
    /// A header that is a word ended the input: the message is a warning, to which the cases
    /// answered are added.
    bool word_as_header = false;
  };

  /// Whether `input` holds graphs a line, as the format option says or its first byte shows.
  bool reads_graphs(IntReader& input) const;

  /// Answers the cases of `input`, in headers and edge lists.
  void answer_cases(IntReader& input, LineWriter& output, InputEnding& ending);

  /// Answers the graphs of `input`, one a line: graph6, sparse6 or parent arrays.
  void answer_graphs(IntReader& input, LineWriter& output, InputEnding& ending);

  /// Bad case `message` ends the input, or with keep_going leaves its line empty: at once, or
  /// through the pipeline after the answers before it.
  /// @return whether to go on with the next case
  bool bad_case(std::string message, InputEnding& ending, LineWriter& output);

  /// How reading a case's edge list went.
  enum class EdgeList { whole, bad, unreadable };

  EdgeList read_edges(IntReader& input, int n, long case_number, std::string& problem);
  void leave_bad_case(const std::string& message, LineWriter& output);
  void skip_rest_of_case(IntReader& input, int n);

  /// Whether a signal asked the run to stop.
  bool signalled() const { return signals_ != nullptr && signals_->caught() != 0; }

  Options options_;
  RunProgress* progress_;
  const StopSignals* signals_;
  Reporter report_;
  /// Counts the cases answered on the reading thread.
  Counter counter_;
  /// Room for this counter's case and each pipeline thread's.
  CasesCounted cases_counted_;
  /// With more than one job, once the run has read enough work, and from then on.
  std::unique_ptr<CasePipeline> pipeline_;
  /// pipeline_ while it serves the current input, else null.
  CasePipeline* active_pipeline_ = nullptr;
  /// The reader's hook before waiting, kept while the pipeline's is in its place.
  std::function<void()> waiting_hook_;
  /// The pipeline's bad cases when it began to serve the current input.
  long bad_before_ = 0;
  /// The edges read over the run.
  std::uint64_t work_read_ = 0;
  /// Set when the system had no room for the pipeline's threads.
  bool one_thread_ = false;
  AnswerSettings settings_;
  long cases_done_ = 0;
  long cases_bad_ = 0;
  /// While answer_input runs, the line of the current case's header, for with_case.
  std::uint64_t header_line_ = 0;
  /// The tokens of the current case's edge list read so far, the one at fault included: where
  /// keep_going picks up after a bad case.
  std::uint64_t edge_tokens_read_ = 0;
  /// The case read, and counted when the reader answers it: the reader's counter's case.
  CaseInProgress& case_in_progress_;
  /// The edges of the current case as read, and where each began: only a case whose edges turn
  /// out not to form a forest, or break --strict, looks at them again, to name the edge at fault.
  /// Written by the reader alone; the pipeline takes a case's lists only once it is whole.
  HugeVector<ReadEdge> edges_;
  HugeVector<Place> edge_places_;
  /// The graph of the current line, as decoded.
  GraphLine graph_;
};

/// Answers every case of `input` on `output` in a run of its own: CaseRun::answer_input.
RunResult run_cases(IntReader& input, LineWriter& output, const Options& options);

}  // namespace nolone
