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

/// The time left is told once a case's count has been watched this long and seen to do this
/// share of its work: before, the pace is mostly noise.
constexpr double TIMED_AT_LEAST = 2.0;
constexpr double SHARE_AT_LEAST = 0.05;

/// A long input name keeps at least this many columns, "..." among them.
constexpr std::size_t SHORTEST_NAME = 16;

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

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// Whether the character `code` takes two columns on a terminal: the East Asian wide and
/// full-width ranges, and the pictographs that terminals draw wide.
bool wide(char32_t code) {
  constexpr std::pair<char32_t, char32_t> WIDE[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  return std::any_of(std::begin(WIDE), std::end(WIDE),
                     [code](const auto& range) { return code >= range.first && code <= range.second; });
}

/// The columns of the character that starts at `text[at]`, and in `length` its bytes: a byte
/// that starts no well-formed character takes a column of its own.
std::size_t character_columns(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  auto code = static_cast<char32_t>(expected == 1 ? lead : lead & (0x7F >> expected));
  length = 1;
  while (length < expected && at + length < text.size() && continues_a_character(text[at + length])) {
    code = code << 6 | static_cast<char32_t>(static_cast<unsigned char>(text[at + length]) & 0x3F);
    ++length;
  }
  return length == expected && wide(code) ? 2 : 1;
}

/// `name` within `room` columns: as it is when it fits, else "..." and as much of its end as fits,
/// cut before a character.
std::string fitted(std::string_view name, std::size_t room) {
  if (columns(name) <= room) {
    return std::string(name);
  }
  // The characters' starts, to keep the most from the end that fit after the dots.
  std::size_t kept_from = name.size();
  std::size_t kept_columns = 0;
  for (std::size_t at = name.size(); at-- > 0;) {
    if (continues_a_character(name[at])) {
      continue;
    }
    std::size_t length = 0;
    kept_columns += character_columns(name, at, length);
    if (kept_columns + 3 > room) {
      break;
    }
    kept_from = at;
  }
  std::string cut = "...";
  return cut.append(name.substr(kept_from));
}

}  // namespace

std::size_t columns(std::string_view text) {
  std::size_t total = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    total += character_columns(text, at, length);
  }
  return total;
}

std::string progress_line(const ProgressState& state, double seconds, double seconds_left) {
  // Appended piece by piece: GCC 12 warns falsely about "text" + std::string here. What follows
  // the name first, so that the name gets the room left.
  std::string told;
  if (state.case_number > 0) {
    told.append("case ").append(std::to_string(state.case_number)).append(": ");
  }
  if (state.primes > 0) {
    told.append(std::to_string(state.primes_done)).append(" of ").append(std::to_string(state.primes));
    told.append(" primes, ");
  }
  if (state.work > 0) {
    // Whole per cents, rounded down: 100% only once all is done.
    const double share = std::clamp(state.work_done / state.work, 0.0, 1.0);
    const int percent = state.work_done < state.work ? std::min(static_cast<int>(share * 100), 99) : 100;
    told.append(std::to_string(percent)).append("%, ");
  }
  told.append(duration(seconds));
  if (seconds_left >= 0) {
    told.append(", about ").append(duration(seconds_left)).append(" left");
  }
  std::string line = "nolone: ";
  if (!state.input.empty()) {
    const std::size_t taken = line.size() + 2 + columns(told);
    const std::size_t room = taken < LINE_COLUMNS ? LINE_COLUMNS - taken : 0;
    line.append(fitted(state.input, std::max(room, SHORTEST_NAME))).append(": ");
  }
  return line.append(told);
}

ProgressMeter::ProgressMeter(Clock clock, Terminal terminal)
    : clock_(std::move(clock)), terminal_(std::move(terminal)), start_(clock_()) {}

void ProgressMeter::update(const ProgressState& state) {
  const double now = clock_();
  // The pace of a case is timed from its count's first report on, whenever the line is drawn.
  double seconds_left = -1;
  if (state.work > 0) {
    const double share = state.work_done / state.work;
    if (state.case_number != timed_case_) {
      timed_case_ = state.case_number;
      timed_from_ = now;
      share_from_ = share;
    }
    const double timed = now - timed_from_;
    const double gained = share - share_from_;
    if (timed >= TIMED_AT_LEAST && gained >= SHARE_AT_LEAST && share < 1) {
      seconds_left = timed * (1 - share) / gained;
    }
  }
  const std::size_t drawn = drawn_columns_.load();
  if (now - start_ < FIRST_DRAWN_AFTER || (drawn > 0 && now - drawn_at_ < REDRAWN_AFTER)) {
    return;
  }
  const std::string line = progress_line(state, now - start_, seconds_left);
  const std::size_t line_columns = columns(line);
  std::string drawing = "\r";
  drawing += line;
  // Spaces over what is left of a longer line before.
  if (line_columns < drawn) {
    drawing.append(drawn - line_columns, ' ');
  }
  drawn_columns_.store(std::max(drawn, line_columns));
  terminal_(drawing);
  drawn_at_ = now;
}

void ProgressMeter::erase() {
  const std::size_t drawn = drawn_columns_.load();
  if (drawn == 0) {
    return;
  }
  // Nothing is allocated: this also runs when memory has run out, before the message saying so.
  constexpr std::string_view SPACES = "                                ";
  terminal_("\r");
  for (std::size_t left = drawn; left > 0;) {
    const std::size_t count = std::min(left, SPACES.size());
    terminal_(SPACES.substr(0, count));
    left -= count;
  }
  terminal_("\r");
  drawn_columns_.store(0);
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

void RunProgress::count_progress(const Progress& count) {
  if (meter_) {
    // The share of the work done, as a share of 1.
    state_.work_done = count.done;
    state_.work = 1;
    state_.primes_done = count.primes_done;
    state_.primes = count.primes;
    meter_->update(state_);
  }
}

}  // namespace nolone
