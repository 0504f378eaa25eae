// The integer reader, on text in memory and on a pipe that delivers one byte per read, so that
// every token straddles the reader's refills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "text_io.hpp"

namespace nolone {
namespace {

/// Every token of `reader` up to the first that is not a number, spelled out.
std::string tokens_of(IntReader& reader) {
  std::string seen;
  for (;;) {
    int value = 0;
    switch (reader.next(value)) {
      case Token::number:
        seen += std::to_string(value) + " ";
        continue;
      case Token::end:
        return seen + "<end>";
      case Token::not_a_number:
        return seen + "<not a number>";
      case Token::out_of_range:
        return seen + "<out of range " + reader.last_out_of_range() + ">";
      case Token::read_error:
        return seen + "<read error>";
    }
  }
}

std::string tokens_through_pipe(const std::string& text) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    for (const char c : text) {
      // One byte a write; the reader is mostly waiting, so each of its reads gets one byte.
      EXPECT_EQ(::write(ends[1], &c, 1), 1);
    }
    ::close(ends[1]);
  });
  IntReader reader(ends[0]);
  const std::string seen = tokens_of(reader);
  writer.join();
  ::close(ends[0]);
  return seen;
}

TEST(IntReader, ReadsTokensAsTheToolDefinesThem) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "<end>"},
      {" \t\n\v\f\r", "<end>"},
      {"1 -2 +3\n0004", "1 -2 3 4 <end>"},
      {"-0 +0", "0 0 <end>"},
      {"12abc", "12 <not a number>"},
      {"7 - 8", "7 <not a number>"},
      {"7 -", "7 <not a number>"},
      {"++1", "<not a number>"},
      {std::string("5 \0 6", 5), "5 <not a number>"},
      {"2147483647 -2147483648", "2147483647 -2147483648 <end>"},
      {"2147483648", "<out of range 2147483648>"},
      {"-2147483649", "<out of range -2147483649>"},
      {"00000000000000000000012", "12 <end>"},
      {"99999999999999999999999999999999 1", "<out of range 999999999999999999999999...>"},
  };
  for (const Case& c : cases) {
    IntReader in_memory(c.text);
    EXPECT_EQ(tokens_of(in_memory), c.expected) << "in memory: " << c.text;
    EXPECT_EQ(tokens_through_pipe(c.text), c.expected) << "through a pipe: " << c.text;
  }
}

TEST(IntReader, ReportsAFailedRead) {
  const int directory = ::open("/", O_RDONLY);  // reading a directory fails with EISDIR
  ASSERT_GE(directory, 0);
  IntReader reader(directory);
  int value = 0;
  EXPECT_EQ(reader.next(value), Token::read_error);
  ::close(directory);
}

TEST(LineWriter, WritesDecimalLines) {
  std::string sink;
  {
    LineWriter writer(sink);
    for (const std::uint64_t value : {0ULL, 7ULL, 1000000006ULL, 18446744073709551615ULL}) {
      writer.write_line(value);
    }
    EXPECT_EQ(sink, "") << "nothing is handed over before a flush";
    EXPECT_TRUE(writer.flush());
  }
  EXPECT_EQ(sink, "0\n7\n1000000006\n18446744073709551615\n");
}

}  // namespace
}  // namespace nolone
