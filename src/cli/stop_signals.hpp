// The signals that stop a run, SIGINT, SIGTERM and SIGHUP: the first erases the progress line and
// asks the run to stop, which then writes out the answers finished, says where it stopped and
// ends by that signal; a second ends the process at once.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace nolone {

/// While it lives, SIGINT, SIGTERM and SIGHUP ask the run to stop: the handler erases the
/// progress line, if one is shown, notes the signal, makes wake_fd() readable, and gives every
/// one of the three signals back its default action, so that a second one ends the process at
/// once. The handlers leave system calls interrupted (no SA_RESTART), so that a read waiting for
/// input returns. A signal ignored when the tool started, as a background job's SIGINT, stays
/// ignored. Made at the tool's start-up, at most one at a time: signal dispositions belong to the
/// whole process, and so does the one pointer its handler reads.
class StopSignals {
 public:
  /// @param drawn_columns  the columns of the progress line shown (RunProgress::drawn_columns),
  ///                       which the handler sets to 0 as it erases the line, or null where none
  ///                       is ever shown; must outlive the object
  explicit StopSignals(std::atomic<std::size_t>* drawn_columns);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// The signal that asked the run to stop, or 0 while none has. Any thread may ask.
  int caught() const { return caught_.load(std::memory_order_relaxed); }

  /// A descriptor that turns readable once a signal has come, for a read that waits for input to
  /// wait on as well; -1 where none could be made (a read is then only interrupted).
  int wake_fd() const { return wake_[0]; }

  /// Ends the process by the default action of the signal caught, as it would have ended without
  /// a handler: a shell sees the status of a process killed by it. Assumes caught() != 0.
  [[noreturn]] void end_by_signal() const;

 private:
  /// The signals handled, in the order of the arrays below.
  static constexpr int COUNT = 3;

  std::atomic<int> caught_ = 0;
  /// The pipe the handler writes a byte to: read end, then write end.
  int wake_[2] = {-1, -1};
  std::atomic<std::size_t>* drawn_columns_;
  /// Each signal's action before, and whether it was replaced.
  struct sigaction previous_[COUNT] = {};
  bool replaced_[COUNT] = {false, false, false};

  /// The handler: only async-signal-safe calls.
  static void stop_on(int signal_number);
};

/// "SIGINT", "SIGTERM" or "SIGHUP"; "signal N" for any other.
std::string signal_name(int signal_number);

}  // namespace nolone
