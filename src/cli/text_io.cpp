// Buffered reading of tokens as integers, with their places, and buffered writing of answers.
#include "cli/text_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <concepts>
#include <cstring>
#include <limits>
#include <utility>

#include "cli/printable_text.hpp"
#include "cli/stop_signals.hpp"

namespace nolone {

namespace {

constexpr std::size_t READ_BLOCK = 1 << 16;
/// How many bytes of a token a message shows at most before cutting it.
constexpr std::size_t SHOWN_BYTES = 24;
/// How many bytes of a token are kept for a message: enough to see whole the character that
/// crosses the cut, up to 4 bytes long, and so tell it from bytes that are not UTF-8.
constexpr std::size_t KEPT_BYTES = SHOWN_BYTES + 3;
/// 2^31: the largest magnitude of a 32-bit signed integer, reached only by a negative one.
constexpr std::uint64_t LARGEST_MAGNITUDE = std::uint64_t{1} << 31;
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr std::size_t BYTE_ORDER_MARK_SIZE = 3;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The first bytes of a token of `length` bytes, for a message: each character a message may
/// show (printable ASCII, printable UTF-8) as it is, any other byte as \xHH, as names are escaped.
/// At most SHOWN_BYTES bytes of the token are shown, cut before a character that would cross
/// that; "..." marks a cut.
/// Assumes `first_bytes` holds the token's first min(length, KEPT_BYTES) bytes.
std::string shown(std::string_view first_bytes, std::uint64_t length) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  std::size_t at = 0;
  while (at < first_bytes.size()) {
    const std::size_t character = printable_character_length(first_bytes.substr(at));
    if (at + std::max<std::size_t>(character, 1) > SHOWN_BYTES) {
      break;
    }
    if (character > 0) {
      text.append(first_bytes.substr(at, character));
      at += character;
      continue;
    }
    const auto byte = static_cast<unsigned char>(first_bytes[at]);
    text += "\\x";
    text += HEX[byte >> 4];
    text += HEX[byte & 0xF];
    ++at;
  }
  if (at < length) {
    text += "...";
  }
  return text;
}

/// "00" to "99", for writing two digits at a time.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes `value` in decimal at `out`, which has room for 20 digits; returns the end. Answers
/// are written by the million: two digits a division, from the last, once the length is known.
template <std::unsigned_integral Value>
[[gnu::always_inline]] inline char* put_decimal(char* out, Value value) {
  // Most counts written have four digits or fewer: those without a loop or a table of lengths.
  if (value < 100) {
    if (value < 10) {
      *out = static_cast<char>('0' + value);
      return out + 1;
    }
    std::memcpy(out, &DIGIT_PAIRS[2 * value], 2);
    return out + 2;
  }
  if (value < 10000) {
    const auto high = static_cast<std::size_t>(value / 100);
    const auto low = static_cast<std::size_t>(value % 100);
    if (high < 10) {
      out[0] = static_cast<char>('0' + high);
      std::memcpy(out + 1, &DIGIT_PAIRS[2 * low], 2);
      return out + 3;
    }
    std::memcpy(out, &DIGIT_PAIRS[2 * high], 2);
    std::memcpy(out + 2, &DIGIT_PAIRS[2 * low], 2);
    return out + 4;
  }
  // The length from the bits: log10(2) ≈ 1233 / 4096 gives the digits of 2^bits, one too many
  // where the value is below that power of ten.
  static constexpr std::uint64_t POWERS_OF_TEN[] = {1,
                                                    10,
                                                    100,
                                                    1000,
                                                    10000,
                                                    100000,
                                                    1000000,
                                                    10000000,
                                                    100000000,
                                                    1000000000,
                                                    10000000000,
                                                    100000000000,
                                                    1000000000000,
                                                    10000000000000,
                                                    100000000000000,
                                                    1000000000000000,
                                                    10000000000000000,
                                                    100000000000000000,
                                                    1000000000000000000,
                                                    10000000000000000000U};
  const int estimate = (static_cast<int>(std::bit_width(value)) * 1233 >> 12) + 1;
  const int length = value < POWERS_OF_TEN[estimate - 1] ? estimate - 1 : estimate;
  char* const end = out + std::max(length, 1);
  char* at = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    at -= 2;
    at[0] = DIGIT_PAIRS[pair];
    at[1] = DIGIT_PAIRS[pair + 1];
  }
  if (value >= 10) {
    at -= 2;
    at[0] = DIGIT_PAIRS[value * 2];
    at[1] = DIGIT_PAIRS[value * 2 + 1];
  } else {
    *--at = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace

IntReader::IntReader(int fd, std::string name) : fd_(fd), buffer_(new char[READ_BLOCK + 1]), name_(std::move(name)) {
  buffer_[0] = '\0';
  pos_ = end_ = buffer_.get();
}

IntReader::IntReader(std::string_view text, std::string name)
    : buffer_(new char[text.size() + 1]), name_(std::move(name)) {
  std::copy(text.begin(), text.end(), buffer_.get());
  buffer_[text.size()] = '\0';
  pos_ = buffer_.get();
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
    // A line ends at LF (CR LF too, its CR white space like any); a lone CR is white space within
    // a line.
    while (is_space(*p)) {
      if (*p == '\n') {
        ++line_;
        line_start_ = offset_of(p + 1);
      }
      ++p;
    }
    if (p != end_) [[likely]] {
      break;
    }
    pos_ = p;
    if (!refill()) {
      place_ = place_of(end_);
      return read_failed_ ? Token::read_error : Token::end;
    }
    p = pos_;
  }
  place_ = place_of(p);
  // The token is taken whole, up to white space, wherever the blocks of the input cut it: it is
  // a number only when it is an optional sign followed by decimal digits only. One loop serves
  // every token: against a separate path for tokens within a block, it runs 11 % more
  // instructions on 300 000 tiny cases, but no more time (paired runs, median ratio 0.97).
  const char* const start = p;
  const char* run = p;           // where the token's bytes in the current block begin
  std::uint64_t cut_length = 0;  // the token's bytes in the blocks before
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
  }
  bool has_digits = false;
  bool only_digits = true;
  // Past 2^31 the magnitude stays at 2^31 + 1, out of range: 10 · (2^31 + 1) + 9 fits 64 bits.
  std::uint64_t magnitude = 0;
  for (;;) {
    const char* const digits = p;
    while (is_digit(*p)) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
      if (magnitude > LARGEST_MAGNITUDE) [[unlikely]] {
        magnitude = LARGEST_MAGNITUDE + 1;
      }
      ++p;
    }
    has_digits = has_digits || p != digits;
    if (is_space(*p)) [[likely]] {
      break;
    }
    if (p != end_) {
      only_digits = false;  // any other byte, a NUL byte in the data too
      ++p;
      continue;
    }
    // The block ends inside the token: its first bytes are kept for a message, and it goes on
    // in the next block, if any.
    if (cut_length == 0) {
      head_.clear();
    }
    const auto run_length = static_cast<std::size_t>(p - run);
    head_.append(run, std::min(run_length, KEPT_BYTES - head_.size()));
    cut_length += run_length;
    pos_ = p;
    const bool more = refill();
    p = run = pos_;
    if (!more) {
      break;
    }
  }
  pos_ = p;
  if (read_failed_) {
    return Token::read_error;
  }
  const bool in_range = magnitude <= LARGEST_MAGNITUDE - (negative ? 0 : 1);
  if (!only_digits || !has_digits || !in_range) [[unlikely]] {
    // A token that a block cut begins with the bytes kept of it; the rest is in this block.
    std::string first_bytes = cut_length == 0 ? std::string() : head_;
    const char* const rest = cut_length == 0 ? start : run;
    const auto rest_length = static_cast<std::size_t>(p - rest);
    first_bytes.append(rest, std::min(rest_length, KEPT_BYTES - first_bytes.size()));
    shown_token_ = shown(first_bytes, cut_length + rest_length);
    if (!only_digits || !has_digits) {
      return Token::not_a_number;
    }
    value = negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return Token::out_of_range;
  }
  const auto signed_magnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<int>(negative ? -signed_magnitude : signed_magnitude);
  return Token::number;
}

int IntReader::peek_byte() {
  // A block may hold nothing past a byte-order mark that refill() passes over.
  while (pos_ == end_) {
    if (!refill()) {
      return -1;
    }
  }
  return static_cast<unsigned char>(*pos_);
}

LineRead IntReader::next_line(std::string_view& line) {
  // A block may hold nothing past what refill() passes over: a byte-order mark.
  while (pos_ == end_) {
    if (!refill()) {
      place_ = place_of(end_);
      return read_failed_ ? LineRead::read_error : LineRead::end;
    }
  }
  place_ = place_of(pos_);
  const char* end_of_line = std::find(pos_, end_, '\n');
  if (end_of_line != end_) [[likely]] {
    line = std::string_view(pos_, static_cast<std::size_t>(end_of_line - pos_));
  } else {
    // The line goes on in the blocks after this one.
    long_line_.assign(pos_, end_);
    for (;;) {
      pos_ = end_;
      if (!refill()) {
        if (read_failed_) {
          return LineRead::read_error;
        }
        // The last line, without an end.
        line = long_line_;
        return LineRead::line;
      }
      end_of_line = std::find(pos_, end_, '\n');
      long_line_.append(pos_, end_of_line);
      if (end_of_line != end_) {
        break;
      }
    }
    line = long_line_;
  }
  // The CR of a CR LF is part of the line's end.
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  const char* const after = end_of_line + 1;
  ++line_;
  line_start_ = offset_of(after);
  pos_ = after;
  return LineRead::line;
}

void IntReader::flush_before_waiting(LineWriter* writer) {
  call_before_waiting(writer == nullptr ? std::function<void()>() : [writer] { writer->flush(); });
}

bool IntReader::refill() {
  if (fd_ < 0 || ended_ || read_failed_) {
    return false;
  }
  char* const block = buffer_.get();
  block_offset_ += static_cast<std::uint64_t>(end_ - block);
  block[0] = '\0';
  pos_ = end_ = block;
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
  if (stop_ != nullptr && stop_->caught() != 0) {
    return stop_reading();
  }
  if (before_waiting_ || stop_ != nullptr) {
    // A zero timeout only asks whether a read would return at once: then nothing is called.
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, 0) != 1) {
      if (before_waiting_) {
        before_waiting_();
      }
      if (stop_ != nullptr && !wait_for_input()) {
        return stop_reading();
      }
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
    if (stop_ != nullptr && stop_->caught() != 0) {
      return stop_reading();
    }
  }
}

bool IntReader::wait_for_input() {
  // The signal's byte on the wake descriptor ends the wait whenever it comes, before the wait
  // too: no signal is missed between looking for one and waiting.
  pollfd either[2] = {{fd_, POLLIN, 0}, {stop_->wake_fd(), POLLIN, 0}};
  const nfds_t count = stop_->wake_fd() >= 0 ? 2 : 1;
  for (;;) {
    if (stop_->caught() != 0) {
      return false;
    }
    const int ready = ::poll(either, count, -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      // Readable, at its end, or failed: the read tells which.
      return stop_->caught() == 0;
    }
  }
}

long IntReader::stop_reading() {
  stopped_ = true;
  read_failed_ = true;
  read_errno_ = EINTR;
  return -1;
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
    pos_ = block + BYTE_ORDER_MARK_SIZE;
    line_start_ = BYTE_ORDER_MARK_SIZE;  // columns on the first line count from after the mark
  }
}

std::uint64_t IntReader::offset_of(const char* at) const {
  return block_offset_ + static_cast<std::uint64_t>(at - buffer_.get());
}

Place IntReader::place_of(const char* at) const { return Place{line_, offset_of(at) - line_start_ + 1}; }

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
  if (flush_every_line_) {
    flush();
  }
}

void LineWriter::put_number(std::uint64_t value) {
  constexpr std::size_t LONGEST_NUMBER = 20;
  if (used_ + LONGEST_NUMBER > CAPACITY && !flush()) {
    return;
  }
  used_ = static_cast<std::size_t>(put_decimal(buffer_.get() + used_, value) - buffer_.get());
}

template <typename Value>
void LineWriter::put_numbers(std::span<const Value> values) {
  // The digits and a space or '\n' each: room is made once for the whole line, in blocks of a
  // buffer's worth where the line is longer.
  constexpr std::size_t LONGEST_NUMBER = sizeof(Value) == 4 ? 11 : 21;
  constexpr std::size_t BLOCK = CAPACITY / LONGEST_NUMBER;
  for (std::size_t first = 0; first < values.size() || first == 0; first += BLOCK) {
    const std::span<const Value> block = values.subspan(first, std::min(BLOCK, values.size() - first));
    if (used_ + LONGEST_NUMBER * std::max<std::size_t>(block.size(), 1) > CAPACITY && !flush()) {
      return;
    }
    char* out = buffer_.get() + used_;
    for (const Value value : block) {
      out = put_decimal(out, value);
      *out++ = ' ';
    }
    used_ = static_cast<std::size_t>(out - buffer_.get());
  }
  // The last space, or none for an empty line, is the line's end.
  if (!values.empty()) {
    --used_;
  }
  put_char('\n');
}

void LineWriter::put_number_line(std::span<const std::uint32_t> values) { put_numbers(values); }

void LineWriter::put_number_line(std::span<const std::uint64_t> values) { put_numbers(values); }

void LineWriter::put_char(char c) {
  if (used_ == CAPACITY && !flush()) {
    return;
  }
  buffer_[used_++] = c;
  if (c == '\n' && flush_every_line_) {
    flush();
  }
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
  if (flush_every_line_ && text.find('\n') != std::string_view::npos) {
    flush();
  }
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
  if (before_write_ != nullptr && size > 0) {
    before_write_();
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
