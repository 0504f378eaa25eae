// Buffered reading of white-space separated tokens as integers, with the place of each token, and
// buffered writing of answers, on a descriptor or in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nolone {

/// What one read of an integer found.
enum class Token {
  number,        ///< a whole token that is an integer fitting 32 bits; the value is stored
  end,           ///< nothing but white space before the end of the input
  not_a_number,  ///< a token that is not an optional sign followed by decimal digits only
  out_of_range,  ///< a token that is an integer but does not fit a 32-bit signed integer
  read_error,    ///< the descriptor could not be read; IntReader::read_errno() tells why
};

/// What one read of a line found.
enum class LineRead {
  line,        ///< a line, perhaps empty, perhaps the last without its end
  end,         ///< nothing more before the end of the input
  read_error,  ///< the descriptor could not be read; IntReader::read_errno() tells why
};

/// Where a token starts: line and byte column, both counted from 1.
struct Place {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

class LineWriter;
class StopSignals;

/// Reads white-space separated tokens and takes each as a decimal integer. A token is a maximal
/// run of characters that are not white space (what isspace() accepts in the C locale); it is a
/// number only when the whole token is an optional sign followed by decimal digits, so "3x",
/// "2.5" and "1-2" are not numbers. A UTF-8 byte-order mark at the very start is skipped.
class IntReader {
 public:
  /// Reads from an open descriptor, in blocks, until end of file. `name` names the input in
  /// messages: a file's name, or "<stdin>".
  IntReader(int fd, std::string name);
  /// Reads a copy of the given text.
  explicit IntReader(std::string_view text, std::string name = "<stdin>");
  ~IntReader();
  IntReader(const IntReader&) = delete;
  IntReader& operator=(const IntReader&) = delete;

  /// Reads the next token as an integer into `value`: the integer, or for Token::out_of_range the
  /// 32-bit value nearest it (left unchanged for any other result). The whole token is consumed
  /// whatever it turns out to be.
  Token next(int& value);

  /// The next byte to be read, without taking it, or −1 at the end of the input or on a failed
  /// read: what the input starts with, before anything is taken from it.
  int peek_byte();

  /// Reads the rest of the current line into `line`, without its end (LF or CR LF), valid
  /// until the next read; place() is then where it starts. A line may be of any length.
  LineRead next_line(std::string_view& line);

  /// Where the token last read starts; after Token::end, where the input ends. A line ends at
  /// LF, or CR LF; a lone CR is white space within a line.
  Place place() const { return place_; }

  /// The token last read, for messages: as typed when it is printable, well-formed UTF-8
  /// ("３" stays "３"), and otherwise with each control byte, byte that is not UTF-8 and
  /// character that could mislead (see printable_character_length) written as \xHH; cut to a
  /// readable length on a character boundary ("..." marks a cut). Meaningful after
  /// Token::not_a_number and Token::out_of_range.
  const std::string& shown_token() const { return shown_token_; }

  /// The input's name, as given.
  const std::string& name() const { return name_; }

  /// The bytes taken from the input so far: all of a text in memory.
  std::uint64_t bytes_read() const { return offset_of(end_); }

  /// The errno of the read that failed, after Token::read_error.
  int read_errno() const { return read_errno_; }

  /// Reading stops once `signals` has caught a signal: a read waiting for input returns, and
  /// every read from then on fails at once, as a failed read (Token::read_error,
  /// LineRead::read_error), with stopped() true. The signal is looked for before each block is
  /// read, so that an input that never makes a read wait stops too, within a block. Null: never.
  void stop_on(const StopSignals* signals) { stop_ = signals; }

  /// Whether a signal stopped the reading: then a failed read was no fault of the input.
  bool stopped() const { return stopped_; }

  /// Before every read that may have to wait for more input, `writer` is flushed, so that each
  /// answer reaches whoever reads it as soon as its case is complete. A read that can proceed at
  /// once does not flush, so large inputs are still answered in large blocks.
  void flush_before_waiting(LineWriter* writer);

  /// As flush_before_waiting, with `hook` called before every read that may wait, in place of
  /// the flush. An empty hook calls nothing.
  /// @return the hook called until now, as flush_before_waiting's flush if that was set
  std::function<void()> call_before_waiting(std::function<void()> hook) {
    return std::exchange(before_waiting_, std::move(hook));
  }

 private:
  /// Reads the next block over the current one; false at the end of the input, on a failed read
  /// and for text in memory.
  bool refill();
  /// One read() into `into`, calling `before_waiting_` first when the read would wait.
  /// @return the bytes read, 0 at the end of the input, -1 on failure with read_errno_ set, or
  ///         where a signal stopped the reading
  long read_block(char* into, std::size_t room);
  /// Waits until the input can be read or a signal stops the reading; false for the signal.
  bool wait_for_input();
  /// Stops the reading for a signal. @return -1, as read_block fails
  long stop_reading();
  /// Skips a byte-order mark at the start of a first block of `size` bytes, reading more when
  /// the block holds only the start of one.
  void skip_byte_order_mark(std::size_t size);
  /// The input offset of the byte at `at`, in the current block.
  std::uint64_t offset_of(const char* at) const;
  /// Where the byte at `at`, on the current line in the current block, stands.
  Place place_of(const char* at) const;

  int fd_ = -1;

  bool ended_ = false;  ///< a read found the end of the input
  bool read_failed_ = false;
  std::unique_ptr<char[]> buffer_;
  const char* pos_ = nullptr;  ///< the next byte to look at
  const char* end_ = nullptr;  ///< where the data ends and the NUL byte after it stands

  std::uint64_t block_offset_ = 0;  ///< bytes of input before buffer_[0]
  std::uint64_t line_ = 1;          ///< the line at pos_
  std::uint64_t line_start_ = 0;    ///< the input offset where that line starts
  Place place_;                     ///< where the last token starts, or the input ends
  std::string head_;                ///< the first bytes of a token that a block cut, for messages
  std::string long_line_;           ///< a line that the blocks cut, put together

  std::string shown_token_;
  std::string name_;
  int read_errno_ = 0;
  std::function<void()> before_waiting_;  ///< see call_before_waiting
  const StopSignals* stop_ = nullptr;     ///< see stop_on
  bool stopped_ = false;
};

/// Writes answers, buffered, to a descriptor or a string: decimal numbers, single characters and
/// text of any length.
class LineWriter {
 public:
  /// Writes to an open descriptor.
  explicit LineWriter(int fd);

  /// Calls `hook` before every write to the descriptor: to clear a line that something else
  /// draws on the same terminal, such as the progress line.
  void before_each_write(std::function<void()> hook) { before_write_ = std::move(hook); }
  /// Hands on each line as soon as it ends, with whatever was buffered before it, as C's
  /// streams do on a terminal: for a reader who watches answers come, not one who stores them.
  void flush_every_line(bool on) { flush_every_line_ = on; }
  bool flushes_every_line() const { return flush_every_line_; }
  /// Appends to `sink`, which must outlive the writer.
  explicit LineWriter(std::string& sink);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  /// Buffers `value` in decimal followed by '\n'.
  void write_line(std::uint64_t value);
  /// Buffers `value` in decimal.
  void put_number(std::uint64_t value);
  /// Buffers `values` in decimal, a space between each two, and '\n': a line of counts.
  void put_number_line(std::span<const std::uint32_t> values);
  void put_number_line(std::span<const std::uint64_t> values);
  /// Buffers one character.
  void put_char(char c);
  /// Buffers `text`, which may be longer than the buffer.
  void put_text(std::string_view text);

  /// Readies room for `bytes` more, where the writer appends to a string, so that a long line
  /// grows the string once rather than by doubling, each time copied. The room at least
  /// doubles, so that many short lines in a row still cost amortized O(1) a byte.
  void reserve(std::size_t bytes) {
    if (sink_ != nullptr) {
      const std::size_t needed = sink_->size() + used_ + bytes;
      if (needed > sink_->capacity()) {
        sink_->reserve(std::max(needed, 2 * sink_->capacity()));
      }
    }
  }

  /// Hands everything buffered to the descriptor or the string.
  /// @return false when a write failed, now or before; errno then tells why
  bool flush();

  /// True once a write has failed; nothing more is written after that.
  bool failed() const { return failed_; }

 private:
  template <typename Value>
  void put_numbers(std::span<const Value> values);

  /// Hands `size` bytes at `data` straight to the descriptor or the string.
  bool write_through(const char* data, std::size_t size);

  static constexpr std::size_t CAPACITY = 1 << 16;
  int fd_ = -1;
  std::function<void()> before_write_;  ///< see before_each_write
  std::string* sink_ = nullptr;
  bool flush_every_line_ = false;
  bool failed_ = false;
  int saved_errno_ = 0;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace nolone
