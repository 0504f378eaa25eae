// Buffered reading of decimal integers and writing of result lines.
#include "text_io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace nolone {

namespace {

constexpr std::size_t READ_BLOCK = 1 << 16;
constexpr std::size_t SHOWN_DIGITS = 24;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

IntReader::IntReader(int fd) : fd_(fd), buffer_(new char[READ_BLOCK + 1]) {
  pos_ = end_ = buffer_.get();
  buffer_[0] = '\0';
}

IntReader::IntReader(std::string_view text) : buffer_(new char[text.size() + 1]) {
  std::copy(text.begin(), text.end(), buffer_.get());
  buffer_[text.size()] = '\0';
  pos_ = buffer_.get();
  end_ = pos_ + text.size();
}

bool IntReader::refill() {
  if (fd_ < 0 || read_failed_) {
    return false;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), READ_BLOCK);
    if (got > 0) {
      pos_ = buffer_.get();
      end_ = pos_ + got;
      buffer_[static_cast<std::size_t>(got)] = '\0';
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
  for (;;) {
    while (is_space(*pos_)) {
      ++pos_;
    }
    if (pos_ != end_) {
      break;
    }
    if (!refill()) {
      return ended(Token::end);
    }
  }
  const bool negative = *pos_ == '-';
  if (negative || *pos_ == '+') {
    ++pos_;
    if (pos_ == end_ && !refill()) {
      return ended(Token::not_a_number);
    }
  }
  if (!is_digit(*pos_)) {
    return Token::not_a_number;
  }
  // The magnitude is checked at every digit, so it never grows past 10·2^31 + 9.
  constexpr std::int64_t LIMIT = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (;;) {
    while (is_digit(*pos_)) {
      magnitude = magnitude * 10 + (*pos_ - '0');
      ++pos_;
      if (magnitude > LIMIT) {
        return out_of_range(negative, magnitude);
      }
    }
    if (pos_ != end_ || !refill()) {
      break;
    }
  }
  if (read_failed_) {
    return Token::read_error;
  }
  const std::int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<int>::max()) {
    out_of_range_text_ = std::to_string(signed_value);
    return Token::out_of_range;
  }
  value = static_cast<int>(signed_value);
  return Token::number;
}

Token IntReader::out_of_range(bool negative, std::int64_t magnitude) {
  // A number ends only at a non-digit, so the rest of its digits belong to it.
  std::string shown = std::to_string(negative ? -magnitude : magnitude);
  bool cut = false;
  for (;;) {
    while (is_digit(*pos_)) {
      if (shown.size() < SHOWN_DIGITS) {
        shown += *pos_;
      } else {
        cut = true;
      }
      ++pos_;
    }
    if (pos_ != end_ || !refill()) {
      break;
    }
  }
  if (read_failed_) {
    return Token::read_error;
  }
  out_of_range_text_ = shown + (cut ? "..." : "");
  return Token::out_of_range;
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
