// Progress lines on a terminal: what they say, when they are drawn, and a run's meter.
#include "cli/progress.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace nolone {

namespace {

/// A line is first drawn after this long, and then redrawn at most this often.
constexpr double FIRST_DRAWN_AFTER = 1.0;
constexpr double REDRAWN_AFTER = 0.25;

/// Counts are weighed from this long before the first line, so that it tells the share: a
/// shorter run spares the pass over the tree.
constexpr double WEIGHED_AHEAD = 0.5;

/// `seconds` for a person: "2.4 s" under a minute, then "1 min 05 s", then "2 h 03 min".
std::string duration(double seconds) {
  char text[48];
  const auto whole = static_cast<long long>(seconds);
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  }
  return text;
}

}  // namespace

std::string progress_line(const ProgressState& state, double seconds) {
  // Appended piece by piece: GCC 12 warns falsely about "text" + std::string here.
  std::string line = "nolone: ";
  if (state.case_number > 0) {
    line.append("case ").append(std::to_string(state.case_number)).append(": ");
  }
  if (state.primes > 0) {
    line.append(std::to_string(state.primes_done)).append(" of ").append(std::to_string(state.primes));
    line.append(" primes, ");
  }
  if (state.vertices > 0) {
    // done ≤ total < 2^32, so done · 100 fits easily.
    line.append(std::to_string(state.vertices_done * 100 / state.vertices)).append("% of ");
    line.append(std::to_string(state.vertices)).append(" vertices, ");
  }
  return line.append(duration(seconds));
}

ProgressMeter::ProgressMeter(Clock clock, Terminal terminal)
    : clock_(std::move(clock)), terminal_(std::move(terminal)), start_(clock_()) {}

void ProgressMeter::update(const ProgressState& state) {
  const double now = clock_();
  wants_work_ = now - start_ >= FIRST_DRAWN_AFTER - WEIGHED_AHEAD;
  if (now - start_ < FIRST_DRAWN_AFTER || (drawn_length_ > 0 && now - drawn_at_ < REDRAWN_AFTER)) {
    return;
  }
  const std::string line = progress_line(state, now - start_);
  std::string drawing = "\r";
  drawing += line;
  // Spaces over what is left of a longer line before.
  if (line.size() < drawn_length_) {
    drawing.append(drawn_length_ - line.size(), ' ');
  }
  terminal_(drawing);
  drawn_at_ = now;
  drawn_length_ = std::max(drawn_length_, line.size());
}

void ProgressMeter::erase() {
  if (drawn_length_ == 0) {
    return;
  }
  // Nothing is allocated: this also runs when memory has run out, before the message saying so.
  constexpr std::string_view SPACES = "                                ";
  terminal_("\r");
  for (std::size_t left = drawn_length_; left > 0;) {
    const std::size_t count = std::min(left, SPACES.size());
    terminal_(SPACES.substr(0, count));
    left -= count;
  }
  terminal_("\r");
  drawn_length_ = 0;
}

namespace {

/// A clock that costs a few nanoseconds a read, ticking every few milliseconds.
double coarse_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void write_to_standard_error(std::string_view bytes) {
  // A progress line that cannot be written is not worth a message.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

}  // namespace

RunProgress::RunProgress(bool shown) {
  if (shown) {
    meter_.emplace(coarse_seconds, write_to_standard_error);
  }
}

void RunProgress::checkpoint() {
  if (meter_) {
    meter_->update(state_);
  }
}

void RunProgress::count_progress(const CountProgress& count) {
  if (meter_) {
    state_.vertices_done = count.vertices_done;
    state_.vertices = count.vertices;
    state_.primes_done = count.primes_done;
    state_.primes = count.primes;
    meter_->update(state_);
  }
}

}  // namespace nolone
