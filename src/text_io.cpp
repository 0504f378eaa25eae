// Buffered reading of tokens and writing of answers. (Interim: places are not tracked yet.)
#include "text_io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace nolone {

namespace {
constexpr std::size_t READ_BLOCK = 1 << 16;
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

struct IntReader::Impl {
  int fd = -1;
  bool read_failed = false;
  std::unique_ptr<char[]> buffer;
  const char* pos = nullptr;
  const char* end = nullptr;
};

IntReader::IntReader(int fd, std::string name) : impl_(new Impl), name_(std::move(name)) {
  impl_->fd = fd;
  impl_->buffer.reset(new char[READ_BLOCK + 1]);
  impl_->pos = impl_->end = impl_->buffer.get();
  impl_->buffer[0] = '\0';
}

IntReader::IntReader(std::string_view text, std::string name) : impl_(new Impl), name_(std::move(name)) {
  impl_->buffer.reset(new char[text.size() + 1]);
  std::copy(text.begin(), text.end(), impl_->buffer.get());
  impl_->buffer[text.size()] = '\0';
  impl_->pos = impl_->buffer.get();
  impl_->end = impl_->pos + text.size();
}

IntReader::~IntReader() = default;

Token IntReader::next(int& value) {
  Impl& r = *impl_;
  const auto refill = [&]() {
    if (r.fd < 0 || r.read_failed) return false;
    for (;;) {
      const ssize_t got = ::read(r.fd, r.buffer.get(), READ_BLOCK);
      if (got > 0) {
        r.pos = r.buffer.get();
        r.end = r.pos + got;
        r.buffer[static_cast<std::size_t>(got)] = '\0';
        return true;
      }
      if (got == 0) return false;
      if (errno != EINTR) {
        read_errno_ = errno;
        r.read_failed = true;
        return false;
      }
    }
  };
  std::string token;
  for (;;) {
    while (is_space(*r.pos)) ++r.pos;
    if (r.pos != r.end) break;
    if (!refill()) return r.read_failed ? Token::read_error : Token::end;
  }
  for (;;) {
    while (r.pos != r.end && !is_space(*r.pos)) token += *r.pos++;
    if (r.pos != r.end || !refill()) break;
  }
  if (r.read_failed) return Token::read_error;
  shown_token_ = token.size() > 24 ? token.substr(0, 24) + "..." : token;
  std::size_t i = (token[0] == '-' || token[0] == '+') ? 1 : 0;
  if (i == token.size()) return Token::not_a_number;
  for (std::size_t j = i; j < token.size(); ++j) if (!is_digit(token[j])) return Token::not_a_number;
  long long magnitude = 0;
  for (std::size_t j = i; j < token.size(); ++j) {
    magnitude = magnitude * 10 + (token[j] - '0');
    if (magnitude > (1LL << 31)) return Token::out_of_range;
  }
  const long long v = token[0] == '-' ? -magnitude : magnitude;
  if (v > std::numeric_limits<int>::max()) return Token::out_of_range;
  value = static_cast<int>(v);
  return Token::number;
}

LineWriter::LineWriter(int fd) : fd_(fd), buffer_(new char[CAPACITY]) {}
LineWriter::LineWriter(std::string& sink) : sink_(&sink), buffer_(new char[CAPACITY]) {}
LineWriter::~LineWriter() { flush(); }

void LineWriter::put_char(char c) {
  if (used_ == CAPACITY && !flush()) return;
  buffer_[used_++] = c;
}
void LineWriter::put_number(std::uint64_t value) {
  char digits[24];
  int count = 0;
  do { digits[count++] = static_cast<char>('0' + value % 10); value /= 10; } while (value != 0);
  while (count > 0) put_char(digits[--count]);
}
void LineWriter::write_line(std::uint64_t value) { put_number(value); put_char('\n'); }
void LineWriter::put_text(std::string_view text) { for (char c : text) put_char(c); }

bool LineWriter::flush() {
  if (failed_) { errno = saved_errno_; return false; }
  if (sink_ != nullptr) { sink_->append(buffer_.get(), used_); used_ = 0; return true; }
  std::size_t written = 0;
  while (written < used_) {
    const ssize_t put = ::write(fd_, buffer_.get() + written, used_ - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) { failed_ = true; saved_errno_ = put < 0 ? errno : EIO; errno = saved_errno_; used_ = 0; return false; }
    written += static_cast<std::size_t>(put);
  }
  used_ = 0;
  return true;
}

}  // namespace nolone
