// The case loop: reading each case, checking that its edges form a forest, and answering it.
#include "cli/case_driver.hpp"

#include "cli/case_answer.hpp"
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

/// The largest N: the slots 0..N are the vertices of a forest.
constexpr int LARGEST_N = static_cast<int>(largest_forest - 1);

/// A case's header as read: N and K before anything caps them, and where N stands.
struct CaseHeader {
  int n = 0;
  int k = 0;
  Place place;
};

}  // namespace

CaseRun::CaseRun(const Options& options, RunProgress* progress, const StopSignals* signals)
    : options_(options),
      progress_(progress),
      signals_(signals),
      cases_counted_(static_cast<std::size_t>(std::max(options.jobs, 1)) + 1),
      case_in_progress_(cases_counted_.of(counter_)) {
  Control control;
  if (signals_ != nullptr) {
    control.stop = [this] { return signalled(); };
  }
  // Unwatched, a count weighs no work for reports.
  if (progress_ != nullptr && progress_->shown()) {
    control.progress = [progress](const Progress& count) { progress->count_progress(count); };
  }
  counter_.set_control(std::move(control));
}

/// Reads the N−1 edges of the current case into `edges_` and `edge_places_`, the reader's own
/// lists, which only the reader ever writes: reading may wait for input, and a case is handed to
/// the pipeline's threads only once it is whole.
/// @return EdgeList::whole, or what was wrong in `problem`: for a bad case the place, the case
///         and the fault, for a failed read the input and the case. When several things are
///         wrong, the first in the input is told.
/// Memory: until all N−1 edges are read, 24 bytes an edge read (up to twice that while the lists
/// grow), and as much again to name an edge at fault, where an edge takes at least 4 bytes of
/// input. Only then are the slots readied, when N too is bounded by the input.
CaseRun::EdgeList CaseRun::read_edges(IntReader& input, int n, long case_number, std::string& problem) {
  HugeVector<ReadEdge>& edges = edges_;
  HugeVector<Place>& places = edge_places_;
  edges.clear();
  places.clear();
  // Room for the edges the header announces, up to a million: the room is only reserved, and a
  // header that claims more than the input holds costs no memory it does not use.
  const auto expected = static_cast<std::size_t>(std::min(n - 1, 1 << 20));
  if (edges.capacity() < expected) {
    edges.reserve(expected);
    places.reserve(expected);
  }
  const auto read_end = [&](int& end, int edge) {
    const Token token = input.next(end);
    ++edge_tokens_read_;
    // One unsigned comparison checks both bounds.
    if (token == Token::number && static_cast<unsigned>(end) <= static_cast<unsigned>(n)) [[likely]] {
      return EdgeList::whole;
    }
    problem = describe_bad_end(input, token, end, edge, n, case_number);
    // An edge before the bad token may already have closed a cycle: that comes first. The count
    // of no vertices checks the edges.
    try {
      static_cast<void>(counter_.count(Forest(static_cast<std::int64_t>(n) + 1, std::span<const ReadEdge>(edges)), 0));
    } catch (const ForestError& fault) {
      problem = where(input, places[fault.edge()]) + case_prefix(case_number) + fault.what();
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
    places.push_back(input.place());
    if (const EdgeList end = read_end(v, edge); end != EdgeList::whole) [[unlikely]] {
      return end;
    }
    edges.emplace_back(u, v);
  }
  return EdgeList::whole;
}

/// Goes on past a bad case told by `message`: leaves its answer line empty (but for what starts
/// every line), so that later answers keep their places, and counts it. The message is reported
/// once that line and the answers before it are out, so that it follows them wherever both
/// streams meet.
void CaseRun::leave_bad_case(const std::string& message, LineWriter& output) {
  start_answer(settings_, header_line_, output);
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

bool CaseRun::bad_case(std::string message, InputEnding& ending, LineWriter& output) {
  ending.exit_status = 1;
  CasePipeline* const pipeline = active_pipeline_;
  if (pipeline != nullptr && !pipeline->idle()) {
    pipeline->add_bad_case(cases_done_ + 1, header_line_, std::move(message));
    if (options_.keep_going) {
      ++cases_done_;
    }
    return options_.keep_going;
  }
  if (!options_.keep_going) {
    ending.message = std::move(message);
    return false;
  }
  leave_bad_case(message, output);
  return true;
}

bool CaseRun::reads_graphs(IntReader& input) const {
  switch (options_.format) {
    case InputFormat::cases:
      return false;
    case InputFormat::graph6:
    case InputFormat::sparse6:
    case InputFormat::parents:
      return true;
    case InputFormat::automatic:
      break;
  }
  // A header ('>>graph6<<', '>>sparse6<<'), sparse6's ':' or a byte of graph6's range: no case
  // starts so, with white space, a sign or a digit.
  const int first = input.peek_byte();
  constexpr int GRAPH6_FIRST = 63;
  constexpr int GRAPH6_LAST = 126;
  return first == '>' || first == ':' || (first >= GRAPH6_FIRST && first <= GRAPH6_LAST);
}

CasePipeline* CaseRun::pipeline_for(std::uint64_t edges, IntReader& input, LineWriter& output) {
  work_read_ += edges;
  if (active_pipeline_ != nullptr || options_.jobs < 2 || one_thread_ ||
      (edges < PIPELINE_CASE_EDGES && work_read_ < options_.threads_after_edges)) {
    return active_pipeline_;
  }
  if (pipeline_ == nullptr) {
    pipeline_ = std::make_unique<CasePipeline>(options_, options_.jobs, progress_, report_, cases_counted_, signals_);
    // Where the system has no room for more threads, the cases are answered here.
    if (pipeline_->threads() < 2) {
      pipeline_.reset();
      one_thread_ = true;
      return nullptr;
    }
  }
  // Every answer before is written: from here on whichever thread finishes one writes it, and
  // before waiting for input the reader hands on what it has read and has every answer ready
  // flushed.
  CasePipeline* const pipeline = pipeline_.get();
  pipeline->begin_input(settings_, output);
  waiting_hook_ = input.call_before_waiting([pipeline] { pipeline->reader_waits(); });
  bad_before_ = pipeline->cases_bad();
  active_pipeline_ = pipeline;
  return pipeline;
}

RunResult CaseRun::answer_input(IntReader& input, LineWriter& output, std::string_view label) {
  settings_ = {&options_, &input, label};
  // The pipeline starts once the run has read enough to be worth its threads, or a large case,
  // and then serves every later input too.
  active_pipeline_ = nullptr;
  if (pipeline_ != nullptr) {
    pipeline_for(0, input, output);
  }
  // What ends the input, told once every answer before it is written: the pipeline's own bad
  // case that ends the run comes first, as it comes first in the input.
  InputEnding ending;
  try {
    if (reads_graphs(input)) {
      answer_graphs(input, output, ending);
    } else {
      answer_cases(input, output, ending);
    }
  } catch (const Cancelled&) {
    // A signal stopped the count of case cases_done_ + 1: the answers before it are written.
  }
  if (input.stopped()) {
    // The read that failed was the signal's doing, not the input's.
    ending.message.clear();
    ending.word_as_header = false;
  }
  long cases_bad = cases_bad_;
  if (CasePipeline* const pipeline = active_pipeline_) {
    if (std::string run_ending = pipeline->finish_input(); !run_ending.empty()) {
      ending.message = std::move(run_ending);
      ending.word_as_header = false;
      ending.exit_status = 1;
    }
    if (const long stopped_in = pipeline->stopped_in(); stopped_in != 0) {
      // The cases read after it were never answered.
      cases_done_ = stopped_in - 1;
    }
    input.call_before_waiting(std::move(waiting_hook_));
    cases_bad += pipeline->cases_bad();
    if (pipeline->cases_bad() != bad_before_) {
      ending.exit_status = 1;
    }
    active_pipeline_ = nullptr;
  }
  if (ending.word_as_header) {
    ending.message += plural(cases_done_ - cases_bad, "case") + " answered";
    if (cases_bad > 0) {
      ending.message += ", " + std::to_string(cases_bad) + " bad";
    }
  }
  RunResult result{ending.exit_status, std::move(ending.message)};
  if (!output.flush()) {
    result.message = std::string("cannot write the output: ") + std::strerror(errno);
    result.exit_status = 1;
  }
  case_in_progress_ = {};
  return result;
}

void CaseRun::answer_cases(IntReader& input, LineWriter& output, InputEnding& ending) {
  std::string problem;
  const auto bad_case = [&](std::string message) { return this->bad_case(std::move(message), ending, output); };
  // A signal stops the loop before the next case, in an input read without waiting too.
  while ((active_pipeline_ != nullptr ? !active_pipeline_->stopped() : !output.failed()) && !signalled()) {
    CasePipeline* pipeline = active_pipeline_;
    const long case_number = cases_done_ + 1;
    // The pipeline's threads tell the progress line which case they count, while they do.
    if (progress_ != nullptr && (pipeline == nullptr || pipeline->idle())) {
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
      // K may be any integer: one beyond 32 bits is past any tree's size or below 0, and its
      // nearest 32-bit value, which the reader gives, counts the same.
      if (token == Token::out_of_range) {
        token = Token::number;
      }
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
        ending.message = read_failure(input, case_number);
        ending.exit_status = 1;
      } else if (token == Token::not_a_number && options_.strict) {
        bad_case(at + "header: '" + input.shown_token() + "' is not a number");
      } else if (token == Token::not_a_number) {
        ending.word_as_header = true;
        ending.message = where(input, input.place()) + "warning: stopped at '" + input.shown_token() +
                         "', which is not a number; ";
      } else if (n_read && options_.strict) {
        bad_case(at + "input ends inside the header");
      }
      break;
    } else {
      // Written by the reader alone, and read where memory runs out in a count of its counter's.
      case_in_progress_ = {&input.name(), case_number, header.n, header.k, &output};
      pipeline = pipeline_for(static_cast<std::uint64_t>(header.n - 1), input, output);
      const bool answered_here = pipeline == nullptr || (header.n <= SMALL_CASE && pipeline->idle());
      try {
        const EdgeList edge_list = read_edges(input, header.n, case_number, problem);
        if (edge_list == EdgeList::unreadable) {
          ending.message = std::move(problem);
          ending.exit_status = 1;
          break;
        }
        // The whole polynomial, whatever the header's K says.
        const ReadCase read_case{case_number, header.n, options_.whole ? header.n : header.k, header_line_,
                                 edges_, edge_places_, CaseSource::header, {}, 1};
        if (edge_list == EdgeList::bad) {
          failure = std::move(problem);
        } else if (!answered_here) {
          pipeline->add_case(read_case, header.k, edges_, edge_places_);
        } else {
          // A large case's lists are given up before the counting needs memory of its own
          // (docs/performance.md). Small lists are kept for the next case.
          answer_read_case(counter_, read_case, settings_, output, {&edges_, &edge_places_}, failure);
        }
      } catch (const std::bad_alloc&) {
        // The lists may hold most of the memory there was: they go first, so that later cases
        // can be read.
        HugeVector<ReadEdge>().swap(edges_);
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
}

RunResult run_cases(IntReader& input, LineWriter& output, const Options& options) {
  CaseRun run(options);
  return run.answer_input(input, output);
}

}  // namespace nolone
