// The token reader and the line writer: tokens, their places and how they are shown, each on text
// in memory and on a pipe that delivers one byte per read, so that every token straddles the
// reader's refills; and the writer's output past its buffer, to a file and to a string.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/text_io.hpp"
#include "support/run_tool.hpp"

namespace nolone {
namespace {

/// Every token of `reader` up to the first that is not a number, spelled out, each with its
/// place when `with_places`.
std::string tokens_of(IntReader& reader, bool with_places = false) {
  std::string seen;
  for (;;) {
    int value = 0;
    const Token token = reader.next(value);
    if (with_places) {
      seen += std::to_string(reader.place().line) + ":" + std::to_string(reader.place().column) + " ";
    }
    switch (token) {
      case Token::number:
        seen += std::to_string(value) + " ";
        continue;
      case Token::end:
        return seen + "<end>";
      case Token::not_a_number:
        return seen + "<not a number " + reader.shown_token() + ">";
      case Token::out_of_range:
        return seen + "<out of range " + reader.shown_token() + ">";
      case Token::read_error:
        return seen + "<read error>";
    }
  }
}

/// What `read` makes of a reader on a pipe fed `text` one byte per write.
std::string through_pipe(const std::string& text, const std::function<std::string(IntReader&)>& read) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::atomic<bool> reader_done = false;
  std::thread writer([&] {
    for (const char c : text) {
      // One byte a write, each once the one before has been read: every read gets one byte.
      // The reader may stop before the end of the text.
      int unread = 1;
      while (!reader_done && ::ioctl(ends[0], FIONREAD, &unread) == 0 && unread > 0) {
        std::this_thread::yield();
      }
      if (reader_done) {
        break;
      }
      EXPECT_EQ(::write(ends[1], &c, 1), 1);
    }
    ::close(ends[1]);
  });
  IntReader reader(ends[0], "<pipe>");
  const std::string seen = read(reader);
  reader_done = true;
  writer.join();
  ::close(ends[0]);
  return seen;
}

struct ReadCase {
  std::string text;
  std::string expected;
};

/// Checks every case in memory and through a one-byte pipe.
void check_both_ways(const ReadCase* begin, const ReadCase* end, bool with_places) {
  const auto read = [with_places](IntReader& reader) { return tokens_of(reader, with_places); };
  for (const ReadCase* c = begin; c != end; ++c) {
    IntReader in_memory(c->text);
    EXPECT_EQ(read(in_memory), c->expected) << "in memory: " << c->text;
    EXPECT_EQ(through_pipe(c->text, read), c->expected) << "through a pipe: " << c->text;
  }
}

TEST(IntReader, TakesWholeTokensAsNumbers) {
  const std::string long_digits(3000, '7');
  const ReadCase cases[] = {
      {"", "<end>"},
      {" \t\n\v\f\r", "<end>"},
      {"1 -2 +3\n0004", "1 -2 3 4 <end>"},
      {"-0 +0", "0 0 <end>"},
      {"2147483647 -2147483648", "2147483647 -2147483648 <end>"},
      {"00000000000000000000012", "12 <end>"},
      {"0000000000000000000002147483647 -0000000000000002147483648", "2147483647 -2147483648 <end>"},
      // Not numbers: the whole token is shown, however it goes wrong.
      {"12abc 5", "<not a number 12abc>"},
      {"3x", "<not a number 3x>"},
      {"7 2.5", "7 <not a number 2.5>"},
      {"1e2", "<not a number 1e2>"},
      {"1-2", "<not a number 1-2>"},
      {"3,2", "<not a number 3,2>"},
      {"7 - 8", "7 <not a number ->"},
      {"7 -", "7 <not a number ->"},
      {"+", "<not a number +>"},
      {"++1", "<not a number ++1>"},
      {"-+1", "<not a number -+1>"},
      {"99999999999x", "<not a number 99999999999x>"},
      {std::string("5 \0 6", 5), "5 <not a number \\x00>"},
      {std::string("5 4\0", 4), "5 <not a number 4\\x00>"},
      {"\x01\x7f\x80\xff", "<not a number \\x01\\x7f\\x80\\xff>"},
      {"abcdefghijklmnopqrstuvwxyz", "<not a number abcdefghijklmnopqrstuvwx...>"},
      {"abcdefghijklmnopqrstuvwx", "<not a number abcdefghijklmnopqrstuvwx>"},
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e",
       "<not a number \\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x0e\\x0f\\x10\\x11\\x12\\x13\\x14\\x15\\x16"
       "\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d...>"},
      // Printable UTF-8 is shown as typed; control characters, bytes that are not UTF-8 and
      // characters that could mislead are escaped as names are.
      {"\xef\xbc\x93", "<not a number \xef\xbc\x93>"},  // U+FF13, a full-width 3
      {"7 caf\xc3\xa9", "7 <not a number caf\xc3\xa9>"},
      {"\xc3 1", "<not a number \\xc3>"},         // cut short by the token's end
      {"\xc3(", "<not a number \\xc3(>"},         // a lead byte without its follower
      {"\xc2\x85", "<not a number \\xc2\\x85>"},  // U+0085, a C1 control character
      {"\xe2\x80\xae"
       "12",
       "<not a number \\xe2\\x80\\xae12>"},  // U+202E overrides the direction
      // Spaces other than the plain one would read as two tokens; a soft hyphen shows nothing.
      {"1\xc2\xa0x", "<not a number 1\\xc2\\xa0x>"},           // U+00A0, the no-break space
      {"1\xe2\x80\xafx", "<not a number 1\\xe2\\x80\\xafx>"},  // U+202F, the narrow one
      {"1\xe2\x80\x83x", "<not a number 1\\xe2\\x80\\x83x>"},  // U+2003, the em space
      {"1\xe3\x80\x80x", "<not a number 1\\xe3\\x80\\x80x>"},  // U+3000, the ideographic space
      {"1\xc2\xadx", "<not a number 1\\xc2\\xadx>"},           // U+00AD, the soft hyphen
      {"1\xc2\xa1x", "<not a number 1\xc2\xa1x>"},             // U+00A1 shows
      // A long token is cut after at most 24 bytes, before a character that would cross them.
      {std::string(22, 'a') + "\xc3\xa9xyz", "<not a number " + std::string(22, 'a') + "\xc3\xa9...>"},
      {std::string(23, 'a') + "\xc3\xa9", "<not a number " + std::string(23, 'a') + "...>"},
      {std::string(23, 'a') + "\xf0\x9f\x8c\xb3xyz", "<not a number " + std::string(23, 'a') + "...>"},
      {std::string(23, 'a') + "\xf0(xyz", "<not a number " + std::string(23, 'a') + "\\xf0...>"},
      {"\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93",
       "<not a number "
       "\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93\xef\xbc\x93...>"},
      // Numbers too large for 32 bits.
      {"2147483648", "<out of range 2147483648>"},
      {"-2147483649", "<out of range -2147483649>"},
      {"+4294967296", "<out of range +4294967296>"},
      {"99999999999999999999999999999999 1", "<out of range 999999999999999999999999...>"},
      {long_digits + " 1", "<out of range 777777777777777777777777...>"},
      {"-00000000000000000000000000000009999999999", "<out of range -00000000000000000000000...>"},
      // A byte-order mark is skipped at the very start only.
      {"\xEF\xBB\xBF"
       "1 2",
       "1 2 <end>"},
      {"\xEF\xBB\xBF", "<end>"},
      {"\xEF\xBB", "<not a number \\xef\\xbb>"},
      {"1 \xEF\xBB\xBF"
       "2",
       "1 <not a number \\xef\\xbb\\xbf2>"},
  };
  check_both_ways(std::begin(cases), std::end(cases), false);
}

/// Every line the reader gives, each as [LINE:COLUMN text], then how reading ended.
std::string lines_of(IntReader& reader) {
  std::string seen = reader.peek_byte() < 0 ? "<nothing>" : "";
  for (;;) {
    std::string_view line;
    const LineRead got = reader.next_line(line);
    if (got != LineRead::line) {
      return seen + (got == LineRead::end ? "<end>" : "<read error>");
    }
    // Appended piece by piece: GCC 12 takes "[" + std::to_string(…) for an overlapping copy.
    seen += '[';
    seen += std::to_string(reader.place().line) + ":" + std::to_string(reader.place().column) + " ";
    seen.append(line);
    seen += ']';
  }
}

TEST(IntReader, ReadsWholeLinesWhereverTheBlocksEnd) {
  const std::string long_line(70000, 'x');
  const ReadCase cases[] = {
      {"", "<nothing><end>"},
      {"ab\ncd", "[1:1 ab][2:1 cd]<end>"},
      {"ab\r\ncd\r\n", "[1:1 ab][2:1 cd]<end>"},
      // A lone CR ends no line: it stays in the line, as at the end of the input.
      {"ab\rcd\r\ne\r", "[1:1 ab\rcd][2:1 e\r]<end>"},
      {"ab\r\r\n", "[1:1 ab\r]<end>"},
      {"a\n\n\nb\n", "[1:1 a][2:1 ][3:1 ][4:1 b]<end>"},
      // A mark alone is no line; after it, columns count from the line's first byte.
      {"\xEF\xBB\xBF", "<nothing><end>"},
      {"\xEF\xBB\xBF:Fa\r\n", "[1:1 :Fa]<end>"},
      {long_line + "\n" + long_line, "[1:1 " + long_line + "][2:1 " + long_line + "]<end>"},
  };
  for (const ReadCase& c : cases) {
    IntReader in_memory(c.text);
    EXPECT_EQ(lines_of(in_memory), c.expected) << "in memory: " << c.text.substr(0, 20);
    EXPECT_EQ(through_pipe(c.text, lines_of), c.expected) << "through a pipe: " << c.text.substr(0, 20);
  }
}

TEST(IntReader, PlacesTokensAndTheEnd) {
  // Each token's line:column, and where the input ends: just after its last byte.
  const ReadCase cases[] = {
      {"", "1:1 <end>"},
      {"12", "1:1 12 1:3 <end>"},
      {"  12 -3\n", "1:3 12 1:6 -3 2:1 <end>"},
      {"1\n\n  22\r\n\t3 x", "1:1 1 3:3 22 4:2 3 4:4 <not a number x>"},
      {"\xEF\xBB\xBF"
       "5 6\n7",
       "1:1 5 1:3 6 2:1 7 2:2 <end>"},
      {"\xEF\xBB\xBF"
       " 8\n",
       "1:2 8 2:1 <end>"},
      {"\v\f1", "1:3 1 1:4 <end>"},
      // A line ends at LF and at CR LF, also when a read ends between the two; a lone CR is white
      // space within a line.
      {"3 2\r1 2\r2 9\r", "1:1 3 1:3 2 1:5 1 1:7 2 1:9 2 1:11 9 1:13 <end>"},
      {"1\r\n2\r\r\n 3\n\r4\r", "1:1 1 2:1 2 3:2 3 4:2 4 4:4 <end>"},
      {"\r\n\r\n\n\r\r 5x", "4:4 <not a number 5x>"},
      {"1 99999999999 2", "1:1 1 1:3 <out of range 99999999999>"},
  };
  check_both_ways(std::begin(cases), std::end(cases), true);
}

TEST(IntReader, PlacesTokensPastManyBlocks) {
  // Lines of growing length, so tokens and line breaks fall at every place in the 64 KiB blocks.
  std::string text;
  std::string expected;
  std::uint64_t line = 1;
  for (int i = 0; text.size() < 300000; ++i, ++line) {
    const std::string pad(static_cast<std::size_t>(i % 37), ' ');
    expected += std::to_string(line) + ":" + std::to_string(pad.size() + 1) + " " + std::to_string(i) + " ";
    text += pad + std::to_string(i) + "\n";
  }
  text += "  end";
  expected += std::to_string(line) + ":3 <not a number end>";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    // Writes of an odd size, so that reads end at shifting places.
    for (std::size_t at = 0; at < text.size(); at += 4999) {
      const std::size_t size = std::min<std::size_t>(4999, text.size() - at);
      EXPECT_EQ(::write(ends[1], text.data() + at, size), static_cast<ssize_t>(size));
    }
    ::close(ends[1]);
  });
  IntReader reader(ends[0], "<pipe>");
  EXPECT_EQ(tokens_of(reader, true), expected);
  writer.join();
  ::close(ends[0]);
}

TEST(IntReader, KeepsTheErrnoOfAFailedRead) {
  const int directory = ::open("/", O_RDONLY | O_CLOEXEC);  // reading a directory fails with EISDIR
  ASSERT_GE(directory, 0);
  IntReader reader(directory, "/");
  int value = 0;
  EXPECT_EQ(reader.next(value), Token::read_error);
  EXPECT_EQ(reader.read_errno(), EISDIR);
  EXPECT_EQ(reader.name(), "/");
  EXPECT_EQ(reader.next(value), Token::read_error) << "a failed input stays failed";
  ::close(directory);
}

TEST(IntReader, FlushesTheWriterOnlyBeforeWaiting) {
  // On a regular file a read never waits, so nothing is flushed while the input lasts: the
  // answers, fewer than the writer's buffer holds, stay buffered over several read blocks.
  const auto dir = std::filesystem::temp_directory_path() / ("nolone-text-io-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "cases";
  {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 20000; ++i) {
      std::fprintf(file, "%d\n", i);
    }
    std::fclose(file);
  }
  std::string answers;
  {
    LineWriter writer(answers);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    IntReader from_file(fd, path.string());
    from_file.flush_before_waiting(&writer);
    int value = 0;
    while (from_file.next(value) == Token::number) {
      writer.write_line(1);
    }
    EXPECT_EQ(answers, "") << "a regular file never waits";
    ::close(fd);
  }
  EXPECT_EQ(answers.size(), 2 * 20000u);
  std::filesystem::remove_all(dir);
}

TEST(IntReader, FlushesTheWriterBeforeWaitingOnAPipe) {
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  LineWriter writer(output[1]);
  IntReader reader(input[0], "<pipe>");
  reader.flush_before_waiting(&writer);
  ASSERT_EQ(::write(input[1], "5 ", 2), 2);
  int value = 0;
  ASSERT_EQ(reader.next(value), Token::number);
  writer.write_line(9);
  std::string received;
  std::thread answer_reader([&] {
    // The answer must arrive while the reader waits for more input; the input is closed
    // after it, or after 10 s without it.
    pollfd ready{output[0], POLLIN, 0};
    if (::poll(&ready, 1, 10000) == 1) {
      char bytes[16];
      const ssize_t got = ::read(output[0], bytes, sizeof bytes);
      received.assign(bytes, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    ::close(input[1]);
  });
  EXPECT_EQ(reader.next(value), Token::end);
  answer_reader.join();
  EXPECT_EQ(received, "9\n");
  ::close(input[0]);
  ::close(output[0]);
  ::close(output[1]);
}

/// Writes, through `writer`, lines and texts that cross its buffer's end at every offset, and
/// returns what should come out.
std::string write_past_the_buffer(LineWriter& writer) {
  std::string expected;
  std::uint64_t value = 1;
  for (int line = 0; line < 300000; ++line) {
    // Values of 1 to 20 digits, so that lines end at every place in the buffer.
    value = value * 7 + static_cast<std::uint64_t>(line);
    const std::uint64_t shown = value % 3 == 0 ? value : value % 1000;
    switch (line % 4) {
      case 0:
        writer.write_line(shown);
        expected += std::to_string(shown) + "\n";
        break;
      case 1:
        writer.put_number(shown);
        writer.put_char(' ');
        expected += std::to_string(shown) + " ";
        break;
      case 2:
        writer.put_text("k=");
        writer.put_number(shown);
        writer.put_char('\n');
        expected += "k=" + std::to_string(shown) + "\n";
        break;
      default:
        writer.put_char('#');
        expected += "#";
        break;
    }
    if (line % 100000 == 99999) {
      // Texts larger than the buffer, and one that fills what is left of it exactly.
      const std::string large(100000 + static_cast<std::size_t>(line % 7), static_cast<char>('a' + line % 26));
      writer.put_text(large);
      expected += large;
      const std::string huge(1 << 17, 'z');
      writer.put_text(huge);
      expected += huge;
    }
  }
  writer.put_text(std::string((1 << 16) - 1, '='));
  expected += std::string((1 << 16) - 1, '=');
  writer.put_char('\n');
  expected += "\n";
  return expected;
}

TEST(LineWriter, WritesEverythingPastItsBuffer) {
  std::string sink;
  std::string expected;
  {
    LineWriter to_string(sink);
    expected = write_past_the_buffer(to_string);
    EXPECT_TRUE(to_string.flush());
  }
  EXPECT_EQ(sink, expected) << "to a string";

  const auto dir = std::filesystem::temp_directory_path() / ("nolone-writer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "answers";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    LineWriter to_file(fd);
    EXPECT_EQ(write_past_the_buffer(to_file), expected);
    EXPECT_TRUE(to_file.flush());
    EXPECT_FALSE(to_file.failed());
  }
  ::close(fd);
  EXPECT_TRUE(testing::read_file(path) == expected) << "to a file";
  std::filesystem::remove_all(dir);
}

TEST(LineWriter, FillsItsBufferToTheLastByte) {
  // The buffer holds 64 KiB. Each write starts where just enough room, one byte less, or one
  // byte more is left; a write past the buffer's end is what the sanitizers catch here.
  constexpr std::size_t BUFFER = 1 << 16;
  constexpr std::uint64_t LARGEST = 18446744073709551615ULL;  // 20 digits
  struct Write {
    const char* name;
    std::size_t room;  // bytes the write needs
    std::function<void(LineWriter&)> write;
    std::string text;
  };
  const Write writes[] = {
      {"write_line", 21, [&](LineWriter& w) { w.write_line(LARGEST); }, std::to_string(LARGEST) + "\n"},
      {"put_number", 20, [&](LineWriter& w) { w.put_number(LARGEST); }, std::to_string(LARGEST)},
      {"put_char", 1, [](LineWriter& w) { w.put_char('!'); }, "!"},
      {"put_text", 300, [](LineWriter& w) { w.put_text(std::string(300, 't')); }, std::string(300, 't')},
  };
  for (const Write& write : writes) {
    for (const std::size_t left : {write.room - 1, write.room, write.room + 1}) {
      std::string sink;
      LineWriter writer(sink);
      const std::string fill(BUFFER - left, 'f');
      writer.put_text(fill);
      write.write(writer);
      writer.put_char('\n');
      EXPECT_TRUE(writer.flush());
      EXPECT_TRUE(sink == fill + write.text + "\n") << write.name << " with " << left << " bytes left";
    }
  }
  // Texts of the buffer's size and around it, after a partly filled buffer.
  for (const std::size_t filled : {std::size_t{0}, std::size_t{1}, BUFFER - 1}) {
    for (const std::size_t size : {BUFFER - filled - 1, BUFFER - filled, BUFFER - filled + 1, BUFFER, BUFFER + 1}) {
      std::string sink;
      LineWriter writer(sink);
      writer.put_text(std::string(filled, 'f'));
      writer.put_text(std::string(size, 't'));
      writer.put_char('\n');
      EXPECT_TRUE(writer.flush());
      EXPECT_TRUE(sink == std::string(filled, 'f') + std::string(size, 't') + "\n")
          << size << " bytes after " << filled;
    }
  }
}

TEST(LineWriter, WritesEveryLengthOfNumberAtItsBorders) {
  // A number's length comes from its bits and a table of powers of ten: the values on either
  // side of each power of ten and of each power of two are where it would go wrong.
  std::vector<std::uint64_t> wide = {0, 18446744073709551615ULL};
  std::vector<std::uint32_t> narrow = {0, 4294967295U};
  for (std::uint64_t power = 1; power <= 1000000000000000000ULL; power *= 10) {
    wide.insert(wide.end(), {power - 1, power, power * 10 - 1});
  }
  for (int bits = 1; bits < 64; ++bits) {
    wide.insert(wide.end(), {(std::uint64_t{1} << bits) - 1, std::uint64_t{1} << bits});
  }
  for (const std::uint64_t value : wide) {
    if (value <= 4294967295U) {
      narrow.push_back(static_cast<std::uint32_t>(value));
    }
  }
  const auto line_of = [](const auto& values) {
    std::string text;
    for (const auto value : values) {
      text += (text.empty() ? "" : " ") + std::to_string(value);
    }
    return text + "\n";
  };
  std::string sink;
  LineWriter writer(sink);
  writer.put_number_line(std::span<const std::uint64_t>(wide));
  writer.put_number_line(std::span<const std::uint32_t>(narrow));
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(sink, line_of(wide) + line_of(narrow));
}

TEST(LineWriter, HandsOverOnlyOnFlush) {
  std::string sink;
  LineWriter writer(sink);
  for (const std::uint64_t value : {0ULL, 7ULL, 1000000006ULL, 18446744073709551615ULL}) {
    writer.write_line(value);
  }
  writer.put_number(42);
  writer.put_char(' ');
  writer.put_text("and text");
  EXPECT_EQ(sink, "") << "nothing is handed over before a flush";
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(sink, "0\n7\n1000000006\n18446744073709551615\n42 and text");
}

TEST(LineWriter, ReportsAFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) {
    GTEST_SKIP() << "no /dev/full here";
  }
  LineWriter writer(full);
  writer.write_line(1);
  errno = 0;
  EXPECT_FALSE(writer.flush());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(writer.failed());
  writer.put_text(std::string(1 << 17, 'x'));
  errno = 0;
  EXPECT_FALSE(writer.flush()) << "a failed writer stays failed";
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
}

}  // namespace
}  // namespace nolone
