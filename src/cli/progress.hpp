// Progress of a long run: one line on standard error while it is a terminal, rewritten in place
// a few times a second once the run has gone on for a second, and erased before anything else is
// written there.
// Time: the clock is read at the engine's checkpoints, every 8192 vertices counted, and every
// 4096 cases, and only then out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.hpp"

namespace nolone {

/// Where a run stands, as far as the hooks have told.
struct ProgressState {
  long case_number = 0;             ///< the case being answered, counted from 1 over all inputs
  std::uint64_t vertices_done = 0;  ///< of the tree being counted
  std::uint64_t vertices = 0;       ///< of the tree being counted; 0 before its first checkpoint
  std::uint64_t primes_done = 0;    ///< of an exact count
  std::uint64_t primes = 0;         ///< needed by an exact count; 0 before the second prime
};

/// The progress line for `state` after `seconds` of the run, without "\r" or a line break, such
/// as "nolone: case 3: 41% of 1000000 vertices, 2.4 s" or, in an exact count, "nolone: case 3:
/// 5 of 40 primes, 41% of 2000 vertices, 1 min 05 s".
std::string progress_line(const ProgressState& state, double seconds);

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
  /// times a second.
  void update(const ProgressState& state);

  /// Erases the line drawn, if any, leaving the cursor where the line began.
  void erase();

  /// Whether a line is soon due, so that the work of counts is worth weighing: from half a
  /// second before the first, as an update last saw the clock.
  bool wants_work() const { return wants_work_; }

 private:
  Clock clock_;
  Terminal terminal_;
  double start_;
  double drawn_at_ = 0;  ///< when a line was last drawn
  bool wants_work_ = false;
  std::size_t drawn_length_ = 0;  ///< the columns the lines drawn cover; 0 when none is shown
};

/// The progress line of a run, where one is shown: what the case loop and the engine's reports
/// tell it, drawn by a meter on standard error.
class RunProgress {
 public:
  /// Shows progress on standard error when `shown` (standard error is a terminal, and no one
  /// asked for quiet), timing the run from now.
  explicit RunProgress(bool shown);

  /// Whether the line is shown, and so whether the engine's reports are wanted.
  bool shown() const { return meter_.has_value(); }

  /// Erases the line, if one is shown, before a message or the end of the run.
  void erase() {
    if (meter_) {
      meter_->erase();
    }
  }

  /// A case begins; the 4096th, 8192nd and so on look at the clock, for runs of many small
  /// cases, whose counting never reaches a checkpoint of its own.
  void case_begins(long case_number) {
    state_.case_number = case_number;
    state_.vertices = 0;
    state_.primes = 0;
    if ((case_number & 0xFFF) == 0) [[unlikely]] {
      checkpoint();
    }
  }

  /// The engine's report on the count under way.
  void count_progress(const CountProgress& count);

  /// What the engine is to call while it counts: count_progress, and whether its reports are to
  /// tell the work, which only a line soon due needs. Valid while this lives.
  Monitor monitor() {
    return {[this](const CountProgress& count) { count_progress(count); }, nullptr,
            [this] { return meter_ && meter_->wants_work(); }};
  }

 private:
  /// Looks at the clock and draws the line when it is due.
  [[gnu::cold, gnu::noinline]] void checkpoint();

  ProgressState state_;
  std::optional<ProgressMeter> meter_;
};

}  // namespace nolone
