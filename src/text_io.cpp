// Buffered reading of tokens as integers, with their places, and buffered writing of answers.
#include "text_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace nolone {

namespace {

constexpr std::size_t READ_BLOCK = 1 << 16;
/// How many bytes of a token a message shows before cutting it.
constexpr std::size_t SHOWN_BYTES = 24;
/// 2^31: the largest magnitude of a 32-bit signed integer, reached only by a negative one.
constexpr std::uint64_t LARGEST_MAGNITUDE = std::uint64_t{1} << 31;
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr std::size_t BYTE_ORDER_MARK_SIZE = 3;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// A token taken a byte at a time, wherever the blocks of the input cut it: whether it is a
/// number, its magnitude while that matters, and its first bytes for a message.
struct TokenScan {
  std::uint64_t length = 0;
  char head[SHOWN_BYTES] = {};
  bool negative = false;
  bool has_digits = false;
  bool only_sign_and_digits = true;
  bool too_large = false;  ///< the magnitude passed 2^31; it is no longer followed
  std::uint64_t magnitude = 0;

  /// Takes the next byte of the token.
  void take(char c) {
    if (length < SHOWN_BYTES) {
      head[length] = c;
    }
    ++length;
    if (is_digit(c)) {
      has_digits = true;
      if (!too_large) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        too_large = magnitude > LARGEST_MAGNITUDE;
      }
    } else if (length == 1 && (c == '-' || c == '+')) {
      negative = c == '-';
    } else {
      only_sign_and_digits = false;
    }
  }

  /// The token's first bytes for a message: printable ASCII as it is, any other byte as \xHH,
  /// and "..." when the token is longer than what is shown.
  std::string shown() const {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(length, SHOWN_BYTES));
    for (std::size_t i = 0; i < kept; ++i) {
      const auto byte = static_cast<unsigned char>(head[i]);
      if (byte >= 0x21 && byte <= 0x7E) {
        text += static_cast<char>(byte);
      } else {
        text += "\\x";
        text += HEX[byte >> 4];
        text += HEX[byte & 0xF];
      }
    }
    if (length > SHOWN_BYTES) {
      text += "...";
    }
    return text;
  }
};

/// Writes `value` in decimal at `out`, which has room for 20 digits; returns the end.
char* put_decimal(char* out, std::uint64_t value) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    *out++ = digits[--count];
  }
  return out;
}

}  // namespace

IntReader::IntReader(int fd, std::string name)
    : fd_(fd), buffer_(new char[READ_BLOCK + 1]), name_(std::move(name)) {
  buffer_[0] = '\0';
  pos_ = end_ = counted_to_ = buffer_.get();
}

IntReader::IntReader(std::string_view text, std::string name)
    : buffer_(new char[text.size() + 1]), name_(std::move(name)) {
  std::copy(text.begin(), text.end(), buffer_.get());
  buffer_[text.size()] = '\0';
  pos_ = counted_to_ = buffer_.get();
  end_ = pos_ + text.size();
  skip_byte_order_mark(text.size());
}

IntReader::~IntReader() = default;

Token IntReader::next(int& value) {
  // The buffer ends in a NUL byte, which is neither white space nor a digit, so the loops below
  // stop at the end of the data without testing for it; only where they stop is it told apart
  // from a NUL byte in the data.
  const char* p = pos_;
  for (;;) {
    while (is_space(*p)) {
      ++p;
    }
    if (p != end_) [[likely]] {
      break;
    }
    pos_ = p;
    if (!refill()) {
      token_start_ = end_;
      return read_failed_ ? Token::read_error : Token::end;
    }
    p = pos_;
  }
  token_start_ = p;
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
  }
  const char* const digits = p;
  std::uint64_t magnitude = 0;
  while (is_digit(*p)) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
    ++p;
    if (magnitude > LARGEST_MAGNITUDE) [[unlikely]] {
      return read_token_slowly(value);
    }
  }
  // What is not digits up to white space within this block, or does not fit, is read again
  // byte by byte: a token the block cuts, a token that is not a number, a number too large.
  if (p == digits || !is_space(*p) || magnitude > LARGEST_MAGNITUDE - (negative ? 0 : 1)) [[unlikely]] {
    return read_token_slowly(value);
  }
  pos_ = p;
  const auto signed_magnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(negative ? -signed_magnitude : signed_magnitude);
  return Token::number;
}

Token IntReader::read_token_slowly(int& value) {
  TokenScan scan;
  pos_ = token_start_;
  for (;;) {
    for (; !is_space(*pos_) && pos_ != end_; ++pos_) {
      scan.take(*pos_);
    }
    if (pos_ != end_ || !refill()) {
      break;
    }
  }
  if (read_failed_) {
    return Token::read_error;
  }
  if (!scan.only_sign_and_digits || !scan.has_digits) {
    shown_token_ = scan.shown();
    return Token::not_a_number;
  }
  if (scan.too_large || scan.magnitude > LARGEST_MAGNITUDE - (scan.negative ? 0 : 1)) {
    shown_token_ = scan.shown();
    return Token::out_of_range;
  }
  const auto signed_magnitude = static_cast<std::int64_t>(scan.magnitude);
  value = static_cast<int>(scan.negative ? -signed_magnitude : signed_magnitude);
  return Token::number;
}

bool IntReader::refill() {
  if (fd_ < 0 || ended_ || read_failed_) {
    return false;
  }
  // The block is about to be overwritten: settle what is counted from it.
  if (token_start_ != nullptr) {
    place_ = place_of(token_start_);
    token_start_ = nullptr;
  }
  count_lines_up_to(end_);
  block_offset_ += static_cast<std::uint64_t>(end_ - buffer_.get());
  char* const block = buffer_.get();
  block[0] = '\0';
  pos_ = end_ = counted_to_ = block;
  const long got = read_block(block, READ_BLOCK);
  if (got <= 0) {
    ended_ = got == 0;
    return false;
  }
  const auto size = static_cast<std::size_t>(got);
  block[size] = '\0';
  end_ = block + size;
  if (block_offset_ == 0) {
    skip_byte_order_mark(size);
  }
  return true;
}

long IntReader::read_block(char* into, std::size_t room) {
  if (waiting_flush_ != nullptr) {
    // A zero timeout only asks whether a read would return at once: then nothing is flushed.
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 0) != 1) {
      waiting_flush_->flush();
    }
  }
  for (;;) {
    const ssize_t got = ::read(fd_, into, room);
    if (got >= 0) {
      return static_cast<long>(got);
    }
    if (errno != EINTR) {
      // Kept before anything else can change errno.
      read_errno_ = errno;
      read_failed_ = true;
      return -1;
    }
  }
}

void IntReader::skip_byte_order_mark(std::size_t size) {
  char* const block = buffer_.get();
  // A pipe may deliver the mark a byte at a time.
  while (size < BYTE_ORDER_MARK_SIZE && fd_ >= 0 && std::equal(block, block + size, BYTE_ORDER_MARK)) {
    const long got = read_block(block + size, READ_BLOCK - size);
    if (got <= 0) {
      ended_ = got == 0;
      break;
    }
    size += static_cast<std::size_t>(got);
    block[size] = '\0';
    end_ = block + size;
  }
  if (size >= BYTE_ORDER_MARK_SIZE && std::equal(block, block + BYTE_ORDER_MARK_SIZE, BYTE_ORDER_MARK)) {
    pos_ = counted_to_ = block + BYTE_ORDER_MARK_SIZE;
    line_start_ = BYTE_ORDER_MARK_SIZE;  // columns on the first line count from after the mark
  }
}

void IntReader::count_lines_up_to(const char* to) const {
  if (to <= counted_to_) {
    return;
  }
  const auto breaks = std::count(counted_to_, to, '\n');
  if (breaks > 0) {
    line_ += static_cast<std::uint64_t>(breaks);
    const char* last_break = to - 1;
    while (*last_break != '\n') {
      --last_break;
    }
    line_start_ = block_offset_ + static_cast<std::uint64_t>(last_break + 1 - buffer_.get());
  }
  counted_to_ = to;
}

Place IntReader::place_of(const char* at) const {
  count_lines_up_to(at);
  const std::uint64_t offset = block_offset_ + static_cast<std::uint64_t>(at - buffer_.get());
  return Place{line_, offset - line_start_ + 1};
}

Place IntReader::place() const { return token_start_ != nullptr ? place_of(token_start_) : place_; }

LineWriter::LineWriter(int fd) : fd_(fd), buffer_(new char[CAPACITY]) {}

LineWriter::LineWriter(std::string& sink) : sink_(&sink), buffer_(new char[CAPACITY]) {}

LineWriter::~LineWriter() { flush(); }

void LineWriter::write_line(std::uint64_t value) {
  constexpr std::size_t LONGEST_LINE = 21;  // 20 digits of a 64-bit value and '\n'
  if (used_ + LONGEST_LINE > CAPACITY && !flush()) {
    return;
  }
  char* out = put_decimal(buffer_.get() + used_, value);
  *out++ = '\n';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void LineWriter::put_number(std::uint64_t value) {
  constexpr std::size_t LONGEST_NUMBER = 20;
  if (used_ + LONGEST_NUMBER > CAPACITY && !flush()) {
    return;
  }
  used_ = static_cast<std::size_t>(put_decimal(buffer_.get() + used_, value) - buffer_.get());
}

void LineWriter::put_char(char c) {
  if (used_ == CAPACITY && !flush()) {
    return;
  }
  buffer_[used_++] = c;
}

void LineWriter::put_text(std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (text.size() > CAPACITY - used_) {
    if (!flush()) {
      return;
    }
    if (text.size() >= CAPACITY) {
      write_through(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

bool LineWriter::flush() {
  if (failed_) {
    errno = saved_errno_;
    return false;
  }
  const bool written = write_through(buffer_.get(), used_);
  used_ = 0;
  return written;
}

bool LineWriter::write_through(const char* data, std::size_t size) {
  if (failed_) {
    errno = saved_errno_;
    return false;
  }
  if (sink_ != nullptr) {
    sink_->append(data, size);
    return true;
  }
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd_, data + written, size - written);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      failed_ = true;
      saved_errno_ = put < 0 ? errno : EIO;
      errno = saved_errno_;
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace nolone
