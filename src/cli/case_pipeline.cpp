// The case pipeline: batches of cases read on one thread, answered on others, written in order.
#include "cli/case_pipeline.hpp"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "cli/out_of_memory.hpp"

namespace nolone {

namespace {

/// A batch is handed on once its cases hold this many edges: a job then costs the threads far
/// less than its cases, even where each case is a handful of edges.
constexpr std::size_t BATCH_EDGES = 4096;

}  // namespace

CasePipeline::CasePipeline(const Options& options, int threads, RunProgress* progress, Reporter report,
                           CasesCounted& cases, const StopSignals* signals)
    : options_(options),
      progress_(progress),
      report_(std::move(report)),
      signals_(signals),
      pending_(std::make_unique<Batch>()),
      counting_(static_cast<std::size_t>(threads)),
      batch_first_(static_cast<std::size_t>(threads)),
      pool_(threads) {
  const bool watched = progress_ != nullptr && progress_->shown();
  for (int thread = 0; thread < pool_.threads(); ++thread) {
    Control control;
    // A large case's pieces go to the threads that have no case of their own.
    control.pool = &pool_;
    // Counts after a bad case that ends the run are never written: they stop, and so do all
    // once a signal has come.
    control.stop = [this] { return stopped() || signalled(); };
    if (watched) {
      control.progress = [this, thread](const Progress& count) {
        const std::lock_guard lock(mutex_);
        if (follows(thread)) {
          progress_->count_progress(count);
        }
      };
    }
    counters_.emplace_back(std::make_unique<Counter>(std::move(control)));
    counted_.push_back(&cases.of(*counters_.back()));
  }
}

bool CasePipeline::follows(int thread) {
  const long counting = counting_[static_cast<std::size_t>(thread)].load(std::memory_order_relaxed);
  if (counting == 0 || unwritten_.empty() ||
      batch_first_[static_cast<std::size_t>(thread)].load(std::memory_order_relaxed) !=
          unwritten_.front()->items.front().read_case.number) {
    return false;
  }
  if (shown_case_ != counting) {
    shown_case_ = counting;
    progress_->case_begins(counting, settings_.input->name());
  }
  return true;
}

void CasePipeline::case_begins(int thread, long case_number) {
  counting_[static_cast<std::size_t>(thread)].store(case_number, std::memory_order_relaxed);
  if (progress_ != nullptr && progress_->shown()) {
    const std::lock_guard lock(mutex_);
    follows(thread);
  }
}

CasePipeline::~CasePipeline() {
  stopping_ = true;
  // The pool, the last member, goes first and waits for its jobs.
}

void CasePipeline::begin_input(const AnswerSettings& settings, LineWriter& output) {
  const std::lock_guard lock(mutex_);
  settings_ = settings;
  output_ = &output;
  hand_on_each_case_ = output.flushes_every_line();
}

void CasePipeline::add_case(const ReadCase& read_case, int header_k, HugeVector<ReadEdge>& edges,
                            HugeVector<Place>& places) {
  // A case that fills a batch by itself goes in a batch of its own, which takes its lists
  // rather than a copy.
  if (edges.size() >= BATCH_EDGES) {
    hand_on();
  }
  Batch& batch = *pending_;
  const std::size_t first_edge = batch.edges.size();
  if (batch.items.empty()) {
    batch.edges.clear();
    batch.places.clear();
    batch.edges.swap(edges);
    batch.places.swap(places);
  } else {
    batch.edges.insert(batch.edges.end(), edges.begin(), edges.end());
    batch.places.insert(batch.places.end(), places.begin(), places.end());
  }
  Item& item = batch.items.emplace_back();
  item.read_case = read_case;
  item.read_case.edges = {};
  item.read_case.places = {};
  item.header_k = header_k;
  item.first_edge = first_edge;
  item.edge_count = read_case.edges.size();
  pending_edges_ += item.edge_count;
  if (pending_edges_ >= BATCH_EDGES || hand_on_each_case_) {
    hand_on();
  }
}

void CasePipeline::add_bad_case(long case_number, std::uint64_t header_line, std::string message) {
  Item& item = pending_->items.emplace_back();
  item.read_case.number = case_number;
  item.read_case.header_line = header_line;
  item.failure = std::move(message);
}

void CasePipeline::reader_waits() {
  hand_on();
  const std::lock_guard lock(mutex_);
  flush_each_write_ = true;
  write_ready();
  output_->flush();
}

std::string CasePipeline::finish_input() {
  hand_on();
  std::unique_lock lock(mutex_);
  flush_each_write_ = true;
  written_.wait(lock, [this] { return unwritten_.empty(); });
  output_->flush();
  flush_each_write_ = false;
  return ending_failure_;
}

long CasePipeline::stopped_in() const {
  const std::lock_guard lock(mutex_);
  return stopped_in_;
}

long CasePipeline::cases_bad() const {
  const std::lock_guard lock(mutex_);
  return cases_bad_;
}

void CasePipeline::hand_on() {
  if (pending_->items.empty()) {
    return;
  }
  std::unique_ptr<Batch> batch = std::exchange(pending_, std::make_unique<Batch>());
  pending_edges_ = 0;
  // The edge lists are where they will stay: each case's now points into them.
  for (Item& item : batch->items) {
    if (item.failure.empty()) {
      item.read_case.edges = std::span(batch->edges).subspan(item.first_edge, item.edge_count);
      item.read_case.places = std::span(batch->places).subspan(item.first_edge, item.edge_count);
    }
  }
  Batch* const handed = batch.get();
  {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return unwritten_.size() < static_cast<std::size_t>(pool_.threads()); });
    flush_each_write_ = false;
    unwritten_.push_back(std::move(batch));
    unwritten_count_.store(unwritten_.size(), std::memory_order_relaxed);
  }
  pool_.submit([this, handed](int thread) { answer_batch(*handed, thread); });
}

void CasePipeline::answer_batch(Batch& batch, int thread) {
  Counter& counter = *counters_[static_cast<std::size_t>(thread)];
  CaseInProgress& counted = *counted_[static_cast<std::size_t>(thread)];
  std::atomic<long>& counting = counting_[static_cast<std::size_t>(thread)];
  batch_first_[static_cast<std::size_t>(thread)].store(batch.items.front().read_case.number, std::memory_order_relaxed);
  std::string text;
  {
    LineWriter writer(text);
    for (std::size_t i = 0; i < batch.items.size() && !stopped(); ++i) {
      Item& item = batch.items[i];
      // Once a signal has come, no case is begun.
      if (signalled()) {
        batch.cut_at = item.read_case.number;
        break;
      }
      std::string failure = std::move(item.failure);
      if (failure.empty()) {
        const ReadCase& read_case = item.read_case;
        // Its answers are written by whichever thread finishes a batch: none is flushed from here.
        counted = case_in_progress(read_case, settings_.input->name(), item.header_k, nullptr);
        case_begins(thread, read_case.number);
        try {
          // A case alone in its batch holds its lists alone.
          const bool alone = batch.items.size() == 1;
          answer_read_case(counter, read_case, settings_, writer,
                           alone ? CaseLists{&batch.edges, &batch.places} : CaseLists{}, failure);
        } catch (const std::bad_alloc&) {
          failure = out_of_memory_message(case_in_progress(read_case, settings_.input->name(), item.header_k, nullptr));
        } catch (const Cancelled&) {
          // A signal, whose answers end before this case, or a bad case before it, which ended
          // the run: then nothing of this batch is written.
          batch.cut_at = read_case.number;
          break;
        }
        counting = 0;
      }
      if (!failure.empty()) {
        if (options_.keep_going) {
          start_answer(settings_, item.read_case.header_line, writer);
          writer.put_char('\n');
        }
        writer.flush();
        batch.failures.push_back({text.size(), std::move(failure)});
        if (!options_.keep_going) {
          break;
        }
      }
    }
    counting = 0;
  }  // the writer hands on the last lines
  const std::lock_guard lock(mutex_);
  batch.text = std::move(text);
  batch.done = true;
  write_ready();
}

void CasePipeline::write_ready() {
  const std::size_t before = unwritten_.size();
  while (!unwritten_.empty() && unwritten_.front()->done) {
    const std::unique_ptr<Batch> batch = std::move(unwritten_.front());
    unwritten_.pop_front();
    if (stopped()) {
      continue;
    }
    const std::string_view text = batch->text;
    std::size_t written = 0;
    for (Batch::Failure& failure : batch->failures) {
      output_->put_text(text.substr(written, failure.text_end - written));
      written = failure.text_end;
      if (!options_.keep_going) {
        ending_failure_ = std::move(failure.message);
        stopping_ = true;
        break;
      }
      // The message follows the answers before it and its empty line wherever both streams meet.
      output_->flush();
      ++cases_bad_;
      if (report_) {
        report_(failure.message);
      }
    }
    if (!stopped()) {
      output_->put_text(text.substr(written));
      if (batch->cut_at != 0) {
        stopped_in_ = batch->cut_at;
        stopping_ = true;
      }
    }
    if (output_->failed()) {
      stopping_ = true;
    }
  }
  if (flush_each_write_ && !stopped()) {
    output_->flush();
  }
  if (unwritten_.size() != before) {
    // Released after the writes: a reader that sees none unwritten may write next.
    unwritten_count_.store(unwritten_.size(), std::memory_order_release);
    written_.notify_all();
  }
}

}  // namespace nolone
