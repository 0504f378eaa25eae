// Cases answered on several threads at once, each answer line written in input order as soon as
// the ones before it are: the reader hands on batches of cases, the threads count them, and
// whichever thread finishes the oldest batch writes what is ready.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/case_answer.hpp"
#include "cli/options.hpp"
#include "cli/out_of_memory.hpp"
#include "cli/progress.hpp"
#include "cli/stop_signals.hpp"
#include "cli/text_io.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// Takes a message without the "nolone: " prefix and the newline.
using Reporter = std::function<void(const std::string&)>;

class CasePipeline {
 public:
  /// @param threads   the threads that count, ≥ 1; at most as many batches are read and not yet
  ///                  written at once
  /// @param progress  where the progress line is drawn, or null; must outlive the pipeline
  /// @param report    told each bad case that keep_going goes on past; may be empty
  /// @param cases     where each thread's counter tells the case it counts; must outlive the
  ///                  pipeline
  /// @param signals   where a signal that stops the run is caught, or null; must outlive the
  ///                  pipeline. Once one is, the counts under way stop, and the answers are
  ///                  written up to the first case not answered (see stopped_in).
  CasePipeline(const Options& options, int threads, RunProgress* progress, Reporter report, CasesCounted& cases,
               const StopSignals* signals = nullptr);

  /// Waits for the threads' batches, written or not.
  ~CasePipeline();

  CasePipeline(const CasePipeline&) = delete;
  CasePipeline& operator=(const CasePipeline&) = delete;

  /// The threads that count: fewer than asked for where the system had no room for more.
  int threads() const { return pool_.threads(); }

  /// Begins an input: the answers of its cases go to `output` until finish_input. Where
  /// `output` flushes every line, each case is handed on as soon as it is read, so that each
  /// answer shows as soon as it is known.
  void begin_input(const AnswerSettings& settings, LineWriter& output);

  /// Adds to the current batch the case read whole into `edges` and `places`, the reader's own
  /// lists, numbered `read_case.number`, and hands the batch on once it holds enough edges to be
  /// worth a thread's while (which waits while as many batches as threads are unwritten). The
  /// batch takes a copy of the lists, or the lists themselves when it holds no case yet (the
  /// reader then gets back empty ones), and a case that fills a batch by itself starts one:
  /// nothing a thread counts is ever written by the reader.
  /// @param header_k  K as the header gives it, for a message when memory runs out
  void add_case(const ReadCase& read_case, int header_k, HugeVector<ReadEdge>& edges, HugeVector<Place>& places);

  /// Adds bad case `case_number` the reader found, told by `message`, whose line stands at
  /// `header_line`:
  /// with keep_going its answer line is left empty and the message reported once the answers
  /// before it are written; otherwise it ends the run there.
  void add_bad_case(long case_number, std::uint64_t header_line, std::string message);

  /// Before the reader waits for more input: hands the current batch on, and from then on every
  /// answer written is flushed at once, until the next batch is handed on.
  void reader_waits();

  /// Hands the current batch on, waits until every answer of the input is written, or dropped
  /// after a bad case that ends the run, and flushes them.
  /// @return the message of the bad case that ended the run, or "" when none did
  std::string finish_input();

  /// Whether every case added is written: then the threads touch neither the output nor the
  /// progress line until the next case is added, and the reader may answer a case itself.
  bool idle() const {
    return pending_->items.empty() && unwritten_count_.load(std::memory_order_acquire) == 0;
  }

  /// Whether a bad case ended the run, a write failed or a signal stopped it: nothing more is
  /// written.
  bool stopped() const { return stopping_.load(std::memory_order_relaxed); }

  /// Where a signal stopped the run: the first case whose answer was not written, the answers
  /// before it all written; 0 while none did, or where every case added was answered. Valid
  /// after finish_input.
  long stopped_in() const;

  /// The bad cases whose answer lines were left empty, over the whole run.
  long cases_bad() const;

 private:
  /// A case of a batch: to be counted, or found bad in reading.
  struct Item {
    ReadCase read_case;  ///< its edges set when the batch is handed on
    int header_k = 0;
    std::size_t first_edge = 0;  ///< where its edges begin in the batch's lists
    std::size_t edge_count = 0;
    std::string failure;  ///< what the reader found wrong; nothing to count then
  };

  /// Cases read one after the other, answered by one thread, written together.
  struct Batch {
    std::vector<Item> items;
    HugeVector<ReadEdge> edges;
    HugeVector<Place> places;
    /// The answer lines, and the bad cases among them, each with where in `text` the lines
    /// before it (and its empty line with keep_going) end.
    std::string text;
    struct Failure {
      std::size_t text_end = 0;
      std::string message;
    };
    std::vector<Failure> failures;
    /// The first case not answered, the run having stopped (for a signal, or a bad case before
    /// the batch), the lines before it in `text`; 0 when all were.
    long cut_at = 0;
    bool done = false;
  };

  /// Hands the current batch to the threads, waiting while as many batches as threads are
  /// unwritten; a batch with no case is kept.
  void hand_on();

  /// Answers `batch` on `thread`'s counter, then writes what is ready.
  void answer_batch(Batch& batch, int thread);

  /// Whether a signal asked the run to stop.
  bool signalled() const { return signals_ != nullptr && signals_->caught() != 0; }

  /// Whether `thread` counts the oldest batch, all of whose cases before it are written: the
  /// one the progress line follows, made to show the case counted if it did not yet. Assumes
  /// mutex_ held.
  bool follows(int thread);

  /// `thread` begins to count case `case_number`, which the progress line follows if its answer
  /// is the next to be written.
  void case_begins(int thread, long case_number);

  /// Writes the answers of the done batches at the front, in order: up to the first bad case
  /// that ends the run, after which nothing more is written. Flushes when the reader waits.
  /// Assumes mutex_ held.
  void write_ready();

  Options options_;
  RunProgress* progress_;
  Reporter report_;
  const StopSignals* signals_;
  AnswerSettings settings_;
  LineWriter* output_ = nullptr;

  std::unique_ptr<Batch> pending_;
  /// The number of edges of pending_'s cases, which decides when it is handed on.
  std::size_t pending_edges_ = 0;
  /// Whether each case is handed on as soon as it is read.
  bool hand_on_each_case_ = false;

  /// Guards what follows, the output and the progress line.
  mutable std::mutex mutex_;
  /// Told when a batch is written.
  std::condition_variable written_;
  /// The batches handed on and not yet written, in input order.
  std::deque<std::unique_ptr<Batch>> unwritten_;
  /// unwritten_.size(), for idle() to read without the lock.
  std::atomic<std::size_t> unwritten_count_ = 0;
  bool flush_each_write_ = false;
  long cases_bad_ = 0;
  std::string ending_failure_;
  /// See stopped_in.
  long stopped_in_ = 0;
  /// Set once nothing more is to be written; counts under way then stop.
  std::atomic<bool> stopping_ = false;

  /// The number of the case each thread counts, or 0, and of the first case of its batch.
  std::vector<std::atomic<long>> counting_;
  std::vector<std::atomic<long>> batch_first_;
  /// The case the progress line shows.
  long shown_case_ = 0;
  /// One counter a thread: a thread runs one batch at a time.
  std::vector<std::unique_ptr<Counter>> counters_;
  /// The case each thread's counter counts, in the run's CasesCounted.
  std::vector<CaseInProgress*> counted_;
  /// Last: its threads stop before what they use goes.
  ThreadPool pool_;
};

}  // namespace nolone
