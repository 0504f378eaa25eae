// Graphs one to a line: graph6, sparse6 and parent arrays decoded into a forest's edges, each edge
// with the byte that completes it.
// Time: O(length of the line) each.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "nolone/nolone.hpp"

namespace nolone {

namespace {

/// graph6 and sparse6 keep six bits a byte, as the byte's value less 63.
constexpr int BIAS = 63;
constexpr int LARGEST_BYTE = BIAS + 63;

/// `byte` as a message shows it: itself where printable, else \xHH.
std::string shown_byte(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  if (code >= 0x20 && code < 0x7F) {
    return std::string("'") + byte + "'";
  }
  static constexpr char HEX[] = "0123456789abcdef";
  return std::string("'\\x") + HEX[code >> 4] + HEX[code & 0xF] + "'";
}

/// The first bytes of `token` as a message shows them, each byte that is not printable ASCII as
/// \xHH; "..." marks a cut.
std::string shown_token(std::string_view token) {
  constexpr std::size_t SHOWN = 24;
  std::string text;
  for (const char byte : token.substr(0, SHOWN)) {
    const std::string one = shown_byte(byte);
    text += one.substr(1, one.size() - 2);
  }
  return token.size() > SHOWN ? text + "..." : text;
}

/// The six bits of the byte at `offset`.
/// @throws FormatError for a byte outside 63..126
int six_bits(std::string_view line, std::size_t offset, const char* format) {
  const auto code = static_cast<unsigned char>(line[offset]);
  if (code < BIAS || code > LARGEST_BYTE) [[unlikely]] {
    throw FormatError(shown_byte(line[offset]) + " is not a " + format + " byte", offset);
  }
  return code - BIAS;
}

/// Reads n at `offset`, in one, four or eight bytes, and moves `offset` past it.
/// @throws FormatError for a line that ends inside it, a bad byte, or n beyond largest_forest
std::int64_t read_size(std::string_view line, std::size_t& offset, const char* format) {
  const std::size_t start = offset;
  if (offset >= line.size()) {
    throw FormatError(std::string("the line ends before the number of vertices"), offset);
  }
  std::uint64_t n = static_cast<std::uint64_t>(six_bits(line, offset, format));
  ++offset;
  if (n == 63) {
    // 126 and 18 bits, or 126 126 and 36 bits.
    const bool longest = offset < line.size() && static_cast<unsigned char>(line[offset]) == LARGEST_BYTE;
    const std::size_t digits = longest ? 6 : 3;
    offset += longest ? 1 : 0;
    if (line.size() - offset < digits) {
      throw FormatError(std::string("the line ends inside the number of vertices"), line.size());
    }
    n = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      n = n << 6 | static_cast<std::uint64_t>(six_bits(line, offset, format));
      ++offset;
    }
  }
  if (n > static_cast<std::uint64_t>(largest_forest)) {
    throw FormatError("a graph of " + std::to_string(n) + " vertices is beyond " + std::to_string(largest_forest),
                      start);
  }
  return static_cast<std::int64_t>(n);
}

void decode_dense(std::string_view line, std::size_t offset, GraphLine& into) {
  const std::int64_t n = read_size(line, offset, "graph6");
  into.n = n;
  // The upper triangle column by column, (0,1), (0,2), (1,2), (0,3), …: n(n − 1)/2 < 2^61 bits.
  const auto pairs = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n - (n > 0 ? 1 : 0)) / 2;
  const std::uint64_t bytes = (pairs + 5) / 6;
  const std::uint64_t given = line.size() - offset;
  if (given != bytes) {
    throw FormatError("graph6 of " + std::to_string(n) + " vertices takes " + std::to_string(bytes) +
                          (bytes == 1 ? " byte" : " bytes") + " after the number of vertices, not " +
                          std::to_string(given),
                      given < bytes ? line.size() : offset + static_cast<std::size_t>(bytes));
  }
  // Column j holds the pairs column_start..column_start + j − 1, row i at column_start + i.
  std::uint64_t column = 1;
  std::uint64_t column_start = 0;
  for (std::uint64_t byte = 0; byte < bytes; ++byte) {
    const std::size_t at = offset + static_cast<std::size_t>(byte);
    const int bits = six_bits(line, at, "graph6");
    if (bits == 0) {
      continue;
    }
    for (int place = 5; place >= 0; --place) {
      if ((bits >> place & 1) == 0) {
        continue;
      }
      const std::uint64_t pair = 6 * byte + static_cast<std::uint64_t>(5 - place);
      if (pair >= pairs) {
        throw FormatError("graph6 pads its last byte with 0 bits, not " + shown_byte(line[at]), at);
      }
      while (pair >= column_start + column) {
        column_start += column;
        ++column;
      }
      into.edges.emplace_back(static_cast<int>(pair - column_start), static_cast<int>(column));
      into.edge_offsets.push_back(at);
    }
  }
}

void decode_sparse(std::string_view line, std::size_t offset, GraphLine& into) {
  const std::int64_t n = read_size(line, offset, "sparse6");
  into.n = n;
  // k bits name a vertex: as many as n − 1 takes, none for n ≤ 1.
  int k = 0;
  while (k < 63 && (std::int64_t{1} << k) < n) {
    ++k;
  }
  // Every byte checked first, so that the loop below takes six bits a byte unchecked: the
  // largest value less 63 of them all, a loop the compiler makes vector, and the fault looked
  // for only where there is one.
  unsigned char largest = 0;
  for (std::size_t at = offset; at < line.size(); ++at) {
    largest = std::max(largest, static_cast<unsigned char>(line[at] - BIAS));
  }
  if (largest > 63) [[unlikely]] {
    for (std::size_t at = offset; at < line.size(); ++at) {
      six_bits(line, at, "sparse6");
    }
  }
  const std::uint64_t total_bits = 6 * static_cast<std::uint64_t>(line.size() - offset);
  const int pair_bits = 1 + k;  // at most 32
  // Bits are taken from the front of the low `held` bits of `window`, 37 at most.
  std::uint64_t window = 0;
  int held = 0;
  std::size_t next_byte = offset;
  std::uint64_t bits_read = 0;
  std::int64_t v = 0;
  while (total_bits - bits_read >= static_cast<std::uint64_t>(pair_bits)) {
    while (held < pair_bits) {
      window = window << 6 | static_cast<std::uint64_t>(static_cast<unsigned char>(line[next_byte]) - BIAS);
      held += 6;
      ++next_byte;
    }
    held -= pair_bits;
    // The bits above the pair are older ones, shifted out as bytes come in.
    const std::uint64_t pair = window >> held & ((std::uint64_t{1} << pair_bits) - 1);
    const std::uint64_t start = bits_read;
    bits_read += static_cast<std::uint64_t>(pair_bits);
    const auto x = static_cast<std::int64_t>(pair & ((std::uint64_t{1} << k) - 1));
    v += static_cast<std::int64_t>(pair >> k);
    if (x >= n || v >= n) {
      // Only the padding, fewer than six bits of ones, reads as a vertex past n − 1: the list
      // ends there. Anything before it names a vertex the graph does not have.
      if (total_bits - start < 6) {
        return;
      }
      const std::int64_t past = x >= n ? x : v;
      throw FormatError("sparse6 names vertex " + std::to_string(past) + ", outside 0.." + std::to_string(n - 1),
                        offset + static_cast<std::size_t>((bits_read - 1) / 6));
    }
    if (x > v) {
      v = x;
      continue;
    }
    into.edges.emplace_back(static_cast<int>(x), static_cast<int>(v));
    into.edge_offsets.push_back(offset + static_cast<std::size_t>((bits_read - 1) / 6));
  }
  // The padding is less than a byte: a whole byte or more left over is a line cut short.
  if (total_bits - bits_read >= 6) {
    throw FormatError("the line ends inside an edge", line.size());
  }
}

/// Whether `c` ends a token of a parent array.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // \t \n \v \f \r

/// Reads a parent array in one pass into `into`, where the line has no fault; n, known only at
/// its end, is checked last.
/// @return false, `into` partly written, where the line has a fault, or is empty
bool read_good_parents(std::string_view line, GraphLine& into) {
  // A parent past largest_forest is held at largest_forest + 1, which is past n.
  constexpr std::int64_t PAST = largest_forest + 1;
  std::int64_t vertices = 0;
  std::int64_t highest_parent = 0;
  std::size_t at = 0;
  const std::size_t end = line.size();
  // Vertex `vertices` + 1's parent, read at `start`.
  const auto take = [&](std::int64_t parent, std::size_t start) {
    ++vertices;
    highest_parent = std::max(highest_parent, parent);
    if (parent > 0) {
      // Both fit an int: vertices ≤ largest_forest, and parent ≤ largest_forest + 1.
      into.edges.emplace_back(static_cast<int>(vertices - 1), static_cast<int>(parent - 1));
      into.edge_offsets.push_back(start);
    }
  };
  const auto digit_at = [line](std::size_t offset) {
    return static_cast<unsigned>(static_cast<unsigned char>(line[offset]) - '0');
  };
  while (true) {
    // Most tokens have one digit or two and one blank after them: those with no branch on their
    // length, which comes in no order a branch could foresee.
    while (end - at >= 3 && vertices < largest_forest) {
      const unsigned first = digit_at(at);
      const unsigned second = digit_at(at + 1);
      const bool two = second <= 9;
      if (first > 9 || !blank(line[at + 1 + (two ? 1 : 0)])) {
        break;
      }
      take(two ? 10 * first + second : first, at);
      at += two ? 3 : 2;
    }
    while (at < end && blank(line[at])) {
      ++at;
    }
    if (at == end) {
      break;
    }
    const std::size_t start = at;
    std::int64_t parent = 0;
    for (; at < end; ++at) {
      const unsigned digit = digit_at(at);
      if (digit > 9) {
        break;
      }
      // Below 10 · (2^31 + 1) + 9, which fits 64 bits.
      parent = std::min(parent * 10 + digit, PAST);
    }
    if ((at < end && !blank(line[at])) || vertices == largest_forest) {
      return false;
    }
    take(parent, start);
  }
  if (vertices == 0 || highest_parent > vertices) {
    return false;
  }
  into.n = vertices;
  return true;
}

}  // namespace

void decode_graph6(std::string_view line, GraphLine& into) {
  into.n = 0;
  into.edges.clear();
  into.edge_offsets.clear();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  std::size_t offset = 0;
  bool sparse = false;
  if (line.starts_with(">>graph6<<")) {
    offset = 10;
  } else if (line.starts_with(">>sparse6<<")) {
    offset = 11;
  }
  if (offset < line.size() && line[offset] == ';') {
    throw FormatError("incremental sparse6 (a line that starts with ';') is not read: give whole sparse6 lines",
                      offset);
  }
  if (offset < line.size() && line[offset] == ':') {
    sparse = true;
    ++offset;
  }
  if (sparse) {
    decode_sparse(line, offset, into);
  } else {
    decode_dense(line, offset, into);
  }
}

void decode_parents(std::string_view line, GraphLine& into) {
  into.n = 0;
  into.edges.clear();
  into.edge_offsets.clear();
  if (read_good_parents(line, into)) {
    return;
  }
  // The line has a fault: read again, token by token, for the first.
  into.edges.clear();
  into.edge_offsets.clear();
  // The next token at or after `at`, which moves past it; empty at the end of the line.
  const auto next_token = [line](std::size_t& at) {
    while (at < line.size() && blank(line[at])) {
      ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && !blank(line[at])) {
      ++at;
    }
    return line.substr(start, at - start);
  };
  // n is the number of tokens, known before any is checked against it.
  std::int64_t n = 0;
  for (std::size_t at = 0; !next_token(at).empty();) {
    ++n;
  }
  if (n == 0) {
    throw FormatError("an empty line holds no parent array", 0);
  }
  if (n > largest_forest) {
    throw FormatError("a tree of " + std::to_string(n) + " vertices is beyond " + std::to_string(largest_forest), 0);
  }
  into.n = n;
  std::size_t at = 0;
  for (std::int64_t vertex = 1; vertex <= n; ++vertex) {
    const std::string_view token = next_token(at);
    const auto start = static_cast<std::size_t>(token.data() - line.data());
    // Past n the value stays at n + 1: 10 · (2^31 + 1) + 9 fits 64 bits.
    std::int64_t parent = 0;
    for (const char c : token) {
      if (c < '0' || c > '9') {
        throw FormatError("'" + shown_token(token) + "' is not a vertex number", start);
      }
      parent = std::min(parent * 10 + (c - '0'), n + 1);
    }
    if (parent > n) {
      throw FormatError("vertex " + std::to_string(vertex) + "'s parent " + shown_token(token) +
                            " is outside 0.." + std::to_string(n),
                        start);
    }
    if (parent > 0) {
      into.edges.emplace_back(static_cast<int>(vertex - 1), static_cast<int>(parent - 1));
      into.edge_offsets.push_back(start);
    }
  }
}

Forest read_graph6(std::string_view line) {
  GraphLine graph;
  decode_graph6(line, graph);
  return Forest(graph.n, std::move(graph.edges));
}

}  // namespace nolone
