// The signals that stop a run: their handler, which only notes the signal, and the end by it.
#include "cli/stop_signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace nolone {

namespace {

/// The signals that stop a run, in the order of StopSignals' arrays.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<StopSignals*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

/// The StopSignals whose handlers are installed, for the handler: the tool's one process-wide
/// state, as signal dispositions are process-wide. Null while none lives.
std::atomic<StopSignals*> installed = nullptr;

/// A carriage return and spaces, made before any signal comes: the handler writes a prefix.
constexpr char RETURN_AND_SPACES[] =
    "\r                                                                                "
    "                                                                                ";

/// Erases a progress line of `left` columns with write alone.
void erase_line(std::size_t left) {
  constexpr std::size_t MOST_SPACES = sizeof RETURN_AND_SPACES - 2;
  std::size_t spaces = std::min(left, MOST_SPACES);
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, RETURN_AND_SPACES, 1 + spaces);
  for (left -= spaces; left > 0; left -= spaces) {
    spaces = std::min(left, MOST_SPACES);
    written = ::write(STDERR_FILENO, RETURN_AND_SPACES + 1, spaces);
  }
  written = ::write(STDERR_FILENO, "\r", 1);
}

}  // namespace

void StopSignals::stop_on(int signal_number) {
  const int saved_errno = errno;
  StopSignals* const signals = installed.load();
  if (signals != nullptr) {
    if (signals->drawn_columns_ != nullptr) {
      // Taken, so that the run's own erasure before its message does not write it again.
      if (const std::size_t drawn = signals->drawn_columns_->exchange(0); drawn > 0) {
        erase_line(drawn);
      }
    }
    int none = 0;
    signals->caught_.compare_exchange_strong(none, signal_number);
    if (signals->wake_[1] >= 0) {
      // The pipe never fills: one byte, once, as the handler runs no more after this.
      [[maybe_unused]] const ssize_t written = ::write(signals->wake_[1], "", 1);
    }
    // A second signal ends the process at once. Those blocked while this handler runs come
    // when it returns, and end it then.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    for (int i = 0; i < COUNT; ++i) {
      if (signals->replaced_[i]) {
        ::sigaction(STOPPING_SIGNALS[i], &default_action, nullptr);
      }
    }
  }
  errno = saved_errno;
}

StopSignals::StopSignals(std::atomic<std::size_t>* drawn_columns) : drawn_columns_(drawn_columns) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
  }
  installed.store(this);
  struct sigaction stopping {};
  stopping.sa_handler = stop_on;
  // No SA_RESTART: a read waiting for input returns with EINTR. No signal of the three
  // interrupts the handler of another.
  stopping.sa_flags = 0;
  ::sigemptyset(&stopping.sa_mask);
  for (const int signal_number : STOPPING_SIGNALS) {
    ::sigaddset(&stopping.sa_mask, signal_number);
  }
  for (int i = 0; i < COUNT; ++i) {
    // A signal ignored when the tool started stays ignored, as a background job's SIGINT.
    if (::sigaction(STOPPING_SIGNALS[i], nullptr, &previous_[i]) == 0 && previous_[i].sa_handler != SIG_IGN) {
      replaced_[i] = ::sigaction(STOPPING_SIGNALS[i], &stopping, nullptr) == 0;
    }
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < COUNT; ++i) {
    if (replaced_[i]) {
      ::sigaction(STOPPING_SIGNALS[i], &previous_[i], nullptr);
    }
  }
  installed.store(nullptr);
  for (const int fd : wake_) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void StopSignals::end_by_signal() const {
  const int signal_number = caught();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only_it;
  ::sigemptyset(&only_it);
  ::sigaddset(&only_it, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only_it, nullptr);
  ::raise(signal_number);
  // Not reached: the default action of each of the three ends the process. The status a shell
  // gives a process killed by the signal, should it be.
  std::_Exit(128 + signal_number);
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace nolone
