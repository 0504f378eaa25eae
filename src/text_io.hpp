// Buffered reading of decimal integers and writing of result lines, on a descriptor or in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nolone {

/// What one read of an integer found.
enum class Token {
  number,        ///< an integer that fits 32 bits; the value is stored
  end,           ///< nothing but white space before the end of the input
  not_a_number,  ///< the next token does not start with a sign followed by a digit, or a digit
  out_of_range,  ///< an integer that does not fit a 32-bit signed integer
  read_error,    ///< the descriptor could not be read; errno tells why
};

/// Reads white-space separated decimal integers, each optionally signed. A number ends at the
/// first character that is not a digit, so "12abc" is the number 12 followed by a token that is
/// not a number. White space is what isspace() accepts in the C locale. The buffer always ends
/// in a NUL byte, neither space nor digit, so the scanning loops test for the buffer's end only
/// when they stop.
class IntReader {
 public:
  /// Reads from an open descriptor, in blocks, until end of file.
  explicit IntReader(int fd);
  /// Reads a copy of the given text.
  explicit IntReader(std::string_view text);

  /// Reads the next integer into `value` (left unchanged unless the result is Token::number).
  Token next(int& value);

  /// The digits of the last number found out of range, cut to a readable length.
  const std::string& last_out_of_range() const { return out_of_range_text_; }

 private:
  /// At the end of the buffer, reads the next block; false at end of input or on a read error.
  bool refill();
  /// Consumes the rest of a number found out of range and keeps its text for the message.
  Token out_of_range(bool negative, std::int64_t magnitude);
  /// What a token cut short by the end of the input or by a failed read is.
  Token ended(Token at_end) const { return read_failed_ ? Token::read_error : at_end; }

  int fd_ = -1;
  bool read_failed_ = false;
  std::unique_ptr<char[]> buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;  ///< where the data ends and the NUL byte stands
  std::string out_of_range_text_;
};

/// Writes one decimal number and a newline per call, buffered, to a descriptor or a string.
class LineWriter {
 public:
  /// Writes to an open descriptor.
  explicit LineWriter(int fd);
  /// Appends to `sink`, which must outlive the writer.
  explicit LineWriter(std::string& sink);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Buffers `value` in decimal followed by '\n'. Assumes 0 ≤ value < 10^19.
  void write_line(std::uint64_t value);

  /// Hands everything buffered to the descriptor or the string.
  /// @return false when a write failed, now or before; errno then tells why
  bool flush();

  /// True once a write has failed; nothing more is written after that.
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t CAPACITY = 1 << 16;
  int fd_ = -1;
  std::string* sink_ = nullptr;
  bool failed_ = false;
  int saved_errno_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace nolone
