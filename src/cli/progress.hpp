// Progress of a long run: one line on standard error while it is a terminal, rewritten in place
// a few times a second once the run has gone on for a second, and erased before anything else is
// written there; StopSignals erases it when a signal stops the run.
// Time: the clock is read at the engine's checkpoints, every 8192 vertices counted and between
// the products of divided paths, and every 4096 cases, and only then out of line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nolone/nolone.hpp"

namespace nolone {

/// Where a run stands, as far as the hooks have told.
struct ProgressState {
  /// The input being read, named as messages name it; empty before the first. It must outlive
  /// the reports about its cases.
  std::string_view input;
  long case_number = 0;  ///< the case being answered, counted from 1 over all inputs
  /// The estimated work of the case's count done and in all, over all primes of an exact count;
  /// work is 0 until the count tells it.
  double work_done = 0;
  double work = 0;
  std::uint64_t primes_done = 0;  ///< of an exact count
  std::uint64_t primes = 0;       ///< needed by an exact count; 0 before its first report
};

/// The columns a progress line may take: a line that wraps could not be rewritten in place. A
/// long input name is cut to keep a line within them.
inline constexpr std::size_t LINE_COLUMNS = 80;

/// The progress line for `state` after `seconds` of the run, without "\r" or a line break, such
/// as "nolone: trees.txt: case 3: 41%, 2.4 s, about 3.5 s left" or, in an exact count,
/// "nolone: <stdin>: case 3: 5 of 40 primes, 12%, 1 min 05 s". The share is of the case's
/// estimated work, never 100% before its end; the time left is left out where `seconds_left` is
/// negative. An input name too long for LINE_COLUMNS keeps its end, after "...", and at least
/// 16 columns.
std::string progress_line(const ProgressState& state, double seconds, double seconds_left = -1);

/// The columns `text` takes on a terminal, read as UTF-8: two for a wide character (as of East
/// Asian scripts), one for any other character, and one for a byte that is not UTF-8.
std::size_t columns(std::string_view text);

/// Draws progress lines on a terminal, each over the one before, and erases the last. The clock
/// and the terminal are given, so that what is drawn when can be tested.
class ProgressMeter {
 public:
  /// Seconds from any fixed time on; never going back.
  using Clock = std::function<double()>;
  /// Writes bytes to the terminal.
  using Terminal = std::function<void(std::string_view)>;

  /// The run's time counts from now.
  ProgressMeter(Clock clock, Terminal terminal);

  /// Draws the line for `state` once the run has gone on for a second, and again at most four
  /// times a second. The time left is told once the case's count has gone on for 2 seconds and
  /// 5% of its work since its first report, at the pace seen since then.
  void update(const ProgressState& state);

  /// Erases the line drawn, if any, leaving the cursor where the line began.
  void erase();

  /// The columns the lines drawn cover, 0 when none is shown: what an erasure must cover. Set
  /// before a line is drawn, so that it covers a line a signal interrupts.
  const std::atomic<std::size_t>& drawn_columns() const { return drawn_columns_; }
  /// As above, for a signal handler that erases the line itself, and then sets it to 0.
  std::atomic<std::size_t>& drawn_columns() { return drawn_columns_; }

 private:
  Clock clock_;
  Terminal terminal_;
  double start_;
  double drawn_at_ = 0;  ///< when a line was last drawn
  std::atomic<std::size_t> drawn_columns_ = 0;
  /// The case whose pace is timed, from its count's first report: when, and its share then.
  long timed_case_ = 0;
  double timed_from_ = 0;
  double share_from_ = 0;
};

/// The progress line of a run, where one is shown: what the case loop and the engine's reports
/// tell it, drawn by a meter on standard error.
class RunProgress {
 public:
  /// Shows progress on standard error when `shown` (standard error is a terminal, and no one
  /// asked for quiet), timing the run from now.
  explicit RunProgress(bool shown);

  /// Whether the line is shown, and so whether the counts' reports are wanted.
  bool shown() const { return meter_.has_value(); }

  /// Erases the line, if one is shown, before a message or the end of the run.
  void erase() {
    if (meter_) {
      meter_->erase();
    }
  }

  /// A case of the input named `input` begins; the 4096th, 8192nd and so on look at the clock,
  /// for runs of many small cases, whose counting never reaches a checkpoint of its own.
  /// @param input  as ProgressState::input
  void case_begins(long case_number, std::string_view input) {
    state_.case_number = case_number;
    state_.input = input;
    state_.work = 0;
    state_.primes = 0;
    if ((case_number & 0xFFF) == 0) [[unlikely]] {
      checkpoint();
    }
  }

  /// The library's report on the count under way.
  void count_progress(const Progress& count);

  /// The columns of the line shown, or null when none is ever shown.
  const std::atomic<std::size_t>* drawn_columns() const { return meter_ ? &meter_->drawn_columns() : nullptr; }
  std::atomic<std::size_t>* drawn_columns() { return meter_ ? &meter_->drawn_columns() : nullptr; }

 private:
  /// Looks at the clock and draws the line when it is due.
  [[gnu::cold, gnu::noinline]] void checkpoint();

  ProgressState state_;
  std::optional<ProgressMeter> meter_;
};

}  // namespace nolone
