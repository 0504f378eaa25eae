// Buffered reading of decimal integers and writing of result lines.
#include "text_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <limits>

namespace nolone {

namespace {

constexpr std::size_t READ_BLOCK = 1 << 16;
constexpr std::size_t SHOWN_DIGITS = 24;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

IntReader::IntReader(int fd) : fd_(fd), buffer_(new char[READ_BLOCK]) {
  pos_ = buffer_.get();
  end_ = pos_;
}

IntReader::IntReader(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

bool IntReader::refill() {
  if (fd_ < 0 || read_failed_) {
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), READ_BLOCK);
    if (got > 0) {
      pos_ = buffer_.get();
      end_ = pos_ + got;
      return true;
    }
    if (got == 0) {
      return false;
    }
    if (errno != EINTR) {
      read_failed_ = true;
      return false;
    }
  }
}

Token IntReader::next(int& value) {
  const auto at_end = [this] { return pos_ == end_ && !refill(); };
  for (;;) {
    if (at_end()) {
      return read_failed_ ? Token::read_error : Token::end;
    }
    if (!is_space(*pos_)) {
      break;
    }
    ++pos_;
  }
  const bool negative = *pos_ == '-';
  if (*pos_ == '-' || *pos_ == '+') {
    ++pos_;
  }
  if (at_end() || !is_digit(*pos_)) {
    return read_failed_ ? Token::read_error : Token::not_a_number;
  }
  // The magnitude stops growing once it passes 2^31, so it never overflows however many
  // digits follow; they are still consumed, as a number ends only at a non-digit.
  constexpr std::int64_t LIMIT = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  bool too_large = false;
  bool cut = false;
  std::string shown;  // the text of a number out of range, kept only once it is known to be
  while (!at_end() && is_digit(*pos_)) {
    const int digit = *pos_ - '0';
    ++pos_;
    if (!too_large) {
      magnitude = magnitude * 10 + digit;
      if (magnitude > LIMIT) {
        too_large = true;
        shown = std::to_string(negative ? -magnitude : magnitude);
      }
    } else if (shown.size() < SHOWN_DIGITS) {
      shown += static_cast<char>('0' + digit);
    } else {
      cut = true;
    }
  }
  if (read_failed_) {
    return Token::read_error;
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (too_large || signed_value > std::numeric_limits<int>::max()) {
    out_of_range_text_ = too_large ? shown + (cut ? "..." : "") : std::to_string(signed_value);
    return Token::out_of_range;
  }
  value = static_cast<int>(signed_value);
  return Token::number;
}

LineWriter::LineWriter(int fd) : fd_(fd), buffer_(new char[CAPACITY]) {}

LineWriter::LineWriter(std::string& sink) : sink_(&sink), buffer_(new char[CAPACITY]) {}

LineWriter::~LineWriter() { flush(); }

void LineWriter::write_line(std::uint64_t value) {
  constexpr std::size_t LONGEST_LINE = 21;  // 20 digits of a 64-bit value and '\n'
  if (used_ + LONGEST_LINE > CAPACITY && !flush()) {
    return;
  }
  char digits[LONGEST_LINE];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* out = buffer_.get() + used_;
  while (count > 0) {
    *out++ = digits[--count];
  }
  *out++ = '\n';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

bool LineWriter::flush() {
  if (failed_) {
    errno = saved_errno_;
    return false;
  }
  if (sink_ != nullptr) {
    sink_->append(buffer_.get(), used_);
    used_ = 0;
    return true;
  }
  std::size_t written = 0;
  while (written < used_) {
    const ssize_t put = ::write(fd_, buffer_.get() + written, used_ - written);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      failed_ = true;
      saved_errno_ = put < 0 ? errno : EIO;
      errno = saved_errno_;
      used_ = 0;
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  used_ = 0;
  return true;
}

}  // namespace nolone
