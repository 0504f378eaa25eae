// Arbitrary bytes through the library's public calls, for their refusals and their answers.
//
// Each input is decoded into a forest (its n, its edges of one of several integer types, maybe at
// fault), a few k's, a bound on k, a modulus, a base and a thread count. A forest at fault must be refused with its first bad edge, an argument out of
// range with std::invalid_argument whatever else is asked; every other call must answer as the
// others do (free functions, counters kept from input to input, exact counts reduced), and as
// plain counts do: every subset tried where few vertices have an edge, a plain product of the
// trees' polynomials up to a bound otherwise.
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/straightforward_tree.hpp"

namespace {

/// Wide enough for every end of every integer type given: 64 bits signed and unsigned.
using Wide = __int128;
using WideEdge = std::pair<Wide, Wide>;

constexpr std::int64_t INT64_LOW = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t INT64_HIGH = std::numeric_limits<std::int64_t>::max();
/// The most vertices of a forest laid out vertex by vertex; beyond, only a few have an edge.
constexpr std::int64_t LARGEST_DENSE = 2000;
/// The most positions (vertices with an edge, before corruption) of a forest beyond LARGEST_DENSE.
constexpr int LARGEST_SPARSE = 65;
/// The largest bound on k asked of a forest beyond LARGEST_DENSE vertices, and mostly of one
/// beyond LARGEST_CHEAP: a forest of that many vertices is counted whole only now and then.
constexpr std::int64_t LARGEST_BOUNDED_K = 50;
/// The most vertices of a forest counted whole every time.
constexpr std::int64_t LARGEST_CHEAP = 250;
/// Every subset is tried up to this many vertices with an edge.
constexpr int LARGEST_EXHAUSTIVE = 14;
/// Exact counts are asked up to this many vertices with an edge.
constexpr std::size_t LARGEST_EXACT = 200;
/// The plain product is worked out up to this many multiply-adds, roughly.
constexpr std::int64_t LARGEST_PLAIN_WORK = 400000;
/// The documented size beyond which exact counts may be out of reach.
constexpr std::int64_t EXACT_REACH = 1000000000;

/// Writes the input under way as decoded, to tell what a failure was found on.
void describe_current();

/// Tells `what` went wrong, and on which input, and aborts for libFuzzer to keep the input.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_library: %s\n", what);
  describe_current();
  std::abort();
}

/// `value` in base `base` (2..36), in lowercase digits, with a minus sign if negative.
std::string written_in(Wide value, int base) {
  if (value == 0) {
    return "0";
  }
  const bool negative = value < 0;
  std::string digits;
  while (value != 0) {
    const auto digit = static_cast<int>(negative ? -(value % base) : value % base);
    digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[digit]);
    value /= base;
  }
  if (negative) {
    digits.push_back('-');
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

/// The bytes of an input, read in turn; past its end, a stream that the input's bytes seed, so
/// that a short input still spells a large forest.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size), state_(0xcbf29ce484222325ULL ^ size) {
    for (std::size_t i = 0; i < size; ++i) {
      state_ = (state_ ^ data[i]) * 0x100000001b3ULL;
    }
  }

  /// The next byte.
  std::uint8_t byte() {
    if (next_ < size_) {
      return data_[next_++];
    }
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint8_t>(z ^ (z >> 31));
  }

  /// `count` bytes, little-endian.
  std::uint64_t bytes(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value |= std::uint64_t{byte()} << (8 * i);
    }
    return value;
  }

  /// 2, 4 or 8 bytes, little-endian.
  std::uint64_t u16() { return bytes(2); }
  std::uint64_t u32() { return bytes(4); }
  std::uint64_t u64() { return bytes(8); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
  std::uint64_t state_;
};

/// The integer type a forest's edges are handed over in, and how.
enum class EndType { int64_vector, int64_span, int_vector, int_span, uint8_span, uint64_span, uint64_vector, int16_span };

/// One input, decoded.
struct Case {
  std::int64_t n = 0;
  EndType type = EndType::int64_vector;
  /// The edges as handed over: each end already converted to `type`.
  std::vector<WideEdge> edges;
  std::vector<std::int64_t> ks;
  std::int64_t max_k = 0;
  std::uint32_t modulus = nolone::default_modulus;
  int base = 10;
  int threads = 1;
  /// 0: no stop; 1: stop when first asked; 2: stop after `stop_after` asks.
  int stop = 0;
  int stop_after = 0;
  /// Whether the free functions count the first k too, not only the polynomial: under the
  /// sanitizers a new counter's first count costs milliseconds.
  bool free_single = false;
};

/// The input under way, for describe_current.
const Case* current = nullptr;

void describe_current() {
  if (current == nullptr) {
    return;
  }
  const Case& c = *current;
  constexpr std::array<const char*, 8> types{"int64 vector", "int64 span", "int vector", "int span",
                                             "uint8 span",   "uint64 span", "uint64 vector", "int16 span"};
  std::fprintf(stderr, "fuzz_library: n = %lld, %zu edges as %s:", static_cast<long long>(c.n), c.edges.size(),
               types[static_cast<std::size_t>(c.type)]);
  for (std::size_t i = 0; i < c.edges.size() && i < 60; ++i) {
    std::fprintf(stderr, " %s-%s", written_in(c.edges[i].first, 10).c_str(), written_in(c.edges[i].second, 10).c_str());
  }
  std::fprintf(stderr, "%s\nfuzz_library: max_k = %lld, k =", c.edges.size() > 60 ? " ..." : "",
               static_cast<long long>(c.max_k));
  for (const std::int64_t k : c.ks) {
    std::fprintf(stderr, " %lld", static_cast<long long>(k));
  }
  std::fprintf(stderr, ", modulus %u, base %d, threads %d, stop %d after %d\n", c.modulus, c.base, c.threads, c.stop,
               c.stop_after);
}

/// Whether a forest may have n vertices.
bool n_in_range(std::int64_t n) { return n >= 0 && n <= nolone::largest_forest; }

/// A forest's n: mostly 0..40, now and then up to 250 or 2000, or a few million, or over
/// 2·10^9; now and then out of range, negative or beyond largest_forest.
std::int64_t decode_n(Bytes& in) {
  const int kind = in.byte() % 32;
  if (kind < 18) {
    return in.byte() % 41;
  }
  if (kind < 23) {
    return in.byte() % (LARGEST_EXHAUSTIVE + 1);
  }
  if (kind < 26) {
    return 41 + in.byte() % (LARGEST_CHEAP - 40);
  }
  if (kind < 27) {
    return static_cast<std::int64_t>(in.u16() % (LARGEST_DENSE + 1));
  }
  if (kind < 28) {
    return LARGEST_DENSE + 1 + static_cast<std::int64_t>(in.u32() % 1000000);
  }
  if (kind < 30) {
    constexpr std::int64_t low = 2000000000;
    return low + static_cast<std::int64_t>(in.u32() % static_cast<std::uint64_t>(nolone::largest_forest - low + 1));
  }
  switch (in.byte() % 6) {
    case 0:
      return -1;
    case 1:
      return -1 - static_cast<std::int64_t>(in.u32());
    case 2:
      return INT64_LOW;
    case 3:
      return nolone::largest_forest + 1;
    case 4:
      return nolone::largest_forest + 1 + static_cast<std::int64_t>(in.u32());
    default:
      return INT64_HIGH;
  }
}

/// A k or a bound on k for a forest of n vertices: mostly within 0..n, sometimes beyond it.
std::int64_t decode_k(Bytes& in, std::int64_t n) {
  const std::int64_t top = std::clamp<std::int64_t>(n, 0, nolone::largest_forest);
  switch (in.byte() % 12) {
    case 0:
      return -1 - in.byte() % 3;
    case 1:
      return INT64_LOW;
    case 2:
      return top;
    case 3:
      return top + 1 + in.byte() % 3;
    case 4:
      return INT64_HIGH;
    case 5:
      return std::max<std::int64_t>(top - in.byte(), 0);
    case 6:
      return 0;
    default:
      return in.byte() % (std::min<std::int64_t>(top, 250) + 2);
  }
}

/// A modulus: mostly a prime the library is used with, sometimes 2, a small or large composite,
/// any number in range, or one out of range (0, 1, 2^31 and above).
std::uint32_t decode_modulus(Bytes& in) {
  switch (in.byte() % 20) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2147483648U;
    case 3:
      return std::numeric_limits<std::uint32_t>::max();
    case 4:
      return 2147483648U + static_cast<std::uint32_t>(in.u32() % 2147483648U);
    case 5:
      return 2;
    case 6:
    case 7:
      return 998244353;
    case 8:
    case 9:
    case 10:
      return 1000000007;
    case 11:
      return nolone::largest_modulus;
    case 12:
      return 3 + in.byte() % 20;  // small, prime or not
    case 13:
      return 1000000000;
    case 14:
      return 1U << 30;
    case 15:
      return 998244352;
    case 16:
      return 2147483646;
    case 17:
      return 167772161;
    default:
      return 2 + static_cast<std::uint32_t>(in.u32() % (nolone::largest_modulus - 1));
  }
}

/// An end outside 0..n−1 for a forest of n ≥ 0 vertices, of any size up to 64 unsigned bits; it
/// may wrap into range once converted to a narrow type.
Wide bad_end(Bytes& in, std::int64_t n) {
  const std::uint8_t small = in.byte();
  switch (in.byte() % 11) {
    case 0:
      return n;
    case 1:
      return Wide{n} + 1 + small;
    case 2:
      return -1;
    case 3:
      return -1 - Wide{small};
    case 4:
      return Wide{std::numeric_limits<std::int32_t>::max()} + small;
    case 5:
      return (Wide{1} << 32) + small;
    case 6:
      return -(Wide{1} << 32);
    case 7:
      return INT64_HIGH;
    case 8:
      return INT64_LOW;
    case 9:
      return (Wide{1} << 63) + small;
    default:
      return Wide{std::numeric_limits<std::uint64_t>::max()} - small;
  }
}

/// The edges of a forest on `positions` vertices numbered `ids`, shaped by the bytes: a path, a
/// caterpillar, a star or a random tree, with gaps that split it into trees, edges in shuffled
/// order and either way round; then maybe with a few edges at fault inserted.
std::vector<WideEdge> decode_forest(Bytes& in, std::int64_t n, const std::vector<std::int64_t>& ids) {
  const int positions = static_cast<int>(ids.size());
  const std::uint8_t shape = in.byte();
  const int gaps = shape & 3;
  const int parents = (shape >> 2) & 3;
  constexpr std::array<int, 4> gap_odds{0, 1, 4, 7};  // in 8
  std::vector<WideEdge> edges;
  for (int p = 1; p < positions; ++p) {
    const std::uint8_t r = in.byte();
    if ((r >> 1) % 8 < gap_odds[static_cast<std::size_t>(gaps)]) {
      continue;
    }
    int parent = 0;
    switch (parents) {
      case 0:
        parent = p - 1;
        break;
      case 1:
        parent = p - 1 - (r >> 4) % std::min(p, 2);
        break;
      case 2:
        parent = p - 1 - static_cast<int>(in.u16() % static_cast<std::uint64_t>(p));
        break;
      default:
        parent = (r >> 4) % std::min(p, 3);
        break;
    }
    const std::int64_t a = ids[static_cast<std::size_t>(p)];
    const std::int64_t b = ids[static_cast<std::size_t>(parent)];
    edges.emplace_back((r & 1) != 0 ? WideEdge{a, b} : WideEdge{b, a});
  }
  if ((shape & 16) != 0) {
    for (std::size_t i = 1; i < edges.size(); ++i) {
      std::swap(edges[i], edges[in.u16() % (i + 1)]);
    }
  }
  if ((shape >> 5) < 6) {
    return edges;
  }
  const int faults = 1 + in.byte() % 3;
  const auto some_id = [&]() -> Wide {
    return positions == 0 ? Wide{0} : Wide{ids[in.u16() % static_cast<std::uint64_t>(positions)]};
  };
  for (int f = 0; f < faults; ++f) {
    WideEdge edge;
    switch (in.byte() % 6) {
      case 0: {
        const Wide x = some_id();
        edge = {x, x};
        break;
      }
      case 1:
        if (edges.empty()) {
          edge = {some_id(), some_id()};
        } else {
          edge = edges[in.u16() % edges.size()];
          if ((in.byte() & 1) != 0) {
            std::swap(edge.first, edge.second);
          }
        }
        break;
      case 2:
        edge = {some_id(), some_id()};
        break;
      case 3:
      case 4:
        edge = {some_id(), bad_end(in, n)};
        if ((in.byte() & 1) != 0) {
          std::swap(edge.first, edge.second);
        }
        break;
      default:
        edge = {bad_end(in, n), bad_end(in, n)};
        break;
    }
    edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(in.u16() % (edges.size() + 1)), edge);
  }
  return edges;
}

/// The vertex numbers of a forest's positions: all of 0..n−1 for a dense forest, in order,
/// reversed or shuffled; a few spread over 0..n−1 for a larger one, distinct.
std::vector<std::int64_t> decode_ids(Bytes& in, std::int64_t n) {
  std::vector<std::int64_t> ids;
  if (n < 0 || n > nolone::largest_forest) {
    ids.resize(in.byte() % 8);
    for (std::size_t p = 0; p < ids.size(); ++p) {
      ids[p] = static_cast<std::int64_t>(p);
    }
    return ids;
  }
  const std::uint8_t order = in.byte();
  if (n <= LARGEST_DENSE) {
    ids.resize(static_cast<std::size_t>(n));
    for (std::size_t p = 0; p < ids.size(); ++p) {
      ids[p] = static_cast<std::int64_t>(p);
    }
    if (order % 4 == 1) {
      std::reverse(ids.begin(), ids.end());
    } else if (order % 4 == 2) {
      for (std::size_t i = 1; i < ids.size(); ++i) {
        std::swap(ids[i], ids[in.u16() % (i + 1)]);
      }
    }
    return ids;
  }
  const auto positions = static_cast<std::int64_t>(1 + in.byte() % LARGEST_SPARSE);
  // Distinct: p·stride < n for every position p.
  const std::int64_t stride = 1 + static_cast<std::int64_t>(in.u32() % static_cast<std::uint64_t>(n / LARGEST_SPARSE));
  std::int64_t offset = 0;
  if (order % 4 == 1) {
    offset = n - positions * stride;  // the last vertices
  } else if (order % 4 == 2) {
    offset = static_cast<std::int64_t>(in.u64() % static_cast<std::uint64_t>(n));
  }
  for (std::int64_t p = 0; p < positions; ++p) {
    ids.push_back((offset + p * stride) % n);
  }
  return ids;
}

/// Raw edges: few, each end a small number that may be negative, with loops and repeats likely.
std::vector<WideEdge> decode_raw_edges(Bytes& in) {
  std::vector<WideEdge> edges(in.byte() % 16);
  for (auto& [u, v] : edges) {
    u = in.byte() % 24 - 4;
    v = in.byte() % 24 - 4;
  }
  return edges;
}

/// Each end of `edges` as it reads once converted to Integer: wrapped, where it does not fit.
template <typename Integer>
void wrap(std::vector<WideEdge>& edges) {
  for (auto& [u, v] : edges) {
    u = static_cast<Integer>(u);
    v = static_cast<Integer>(v);
  }
}

/// `edges` in Integer, each end already within it.
template <typename Integer>
std::vector<std::pair<Integer, Integer>> converted(const std::vector<WideEdge>& edges) {
  std::vector<std::pair<Integer, Integer>> typed;
  typed.reserve(edges.size());
  for (const auto& [u, v] : edges) {
    typed.emplace_back(static_cast<Integer>(u), static_cast<Integer>(v));
  }
  return typed;
}

/// The edges of `c` as its type reads them: what the forest is handed.
void wrap_edges(Case& c) {
  switch (c.type) {
    case EndType::int64_vector:
    case EndType::int64_span:
      wrap<std::int64_t>(c.edges);
      break;
    case EndType::int_vector:
    case EndType::int_span:
      wrap<int>(c.edges);
      break;
    case EndType::uint8_span:
      wrap<std::uint8_t>(c.edges);
      break;
    case EndType::uint64_span:
    case EndType::uint64_vector:
      wrap<std::uint64_t>(c.edges);
      break;
    case EndType::int16_span:
      wrap<std::int16_t>(c.edges);
      break;
  }
}

/// The input as a case: its scalars first, then its edges, wrapped to the type they are handed in.
Case decode(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Case c;
  c.n = decode_n(in);
  c.type = static_cast<EndType>(in.byte() % 8);
  const std::uint8_t threads = in.byte() % 8;
  c.threads = threads == 0 ? -1 : threads == 1 ? 0 : threads <= 5 ? 1 : threads - 4;
  c.modulus = decode_modulus(in);
  const std::uint8_t base = in.byte();
  c.base = base < 128 ? 10 : base % 41;
  const std::uint8_t stop = in.byte();
  c.stop = stop % 16 == 0 ? 1 : stop % 16 == 1 ? 2 : 0;
  c.stop_after = stop >> 4;
  // A large forest's polynomial is asked up to a small k; a dense one's k's too, but for those
  // beyond n, answered at once. A dense one is counted whole now and then. A sparse one has few
  // vertices with an edge, and every k beyond them is answered at once.
  const bool sparse = c.n > LARGEST_DENSE;
  const bool bounded = sparse || (c.n > LARGEST_CHEAP && in.byte() % 4 != 0);
  c.max_k = decode_k(in, c.n);
  if (bounded) {
    c.max_k = std::min(c.max_k, LARGEST_BOUNDED_K);
  }
  const std::uint8_t ks = in.byte();
  c.ks.resize(1 + ks % 4);
  c.free_single = ks >= 192;
  for (std::int64_t& k : c.ks) {
    k = decode_k(in, c.n);
    if (bounded && !sparse && k > LARGEST_BOUNDED_K && k <= c.n) {
      k = LARGEST_BOUNDED_K;
    }
  }
  c.edges = in.byte() % 16 == 0 ? decode_raw_edges(in) : decode_forest(in, c.n, decode_ids(in, c.n));
  wrap_edges(c);
  return c;
}

/// The forest of `c`, its edges handed over as its type says.
nolone::Forest forest_of(const Case& c) {
  switch (c.type) {
    case EndType::int64_vector:
      return nolone::Forest(c.n, converted<std::int64_t>(c.edges));
    case EndType::int64_span: {
      const auto typed = converted<std::int64_t>(c.edges);
      return nolone::Forest(c.n, std::span<const std::pair<std::int64_t, std::int64_t>>(typed));
    }
    case EndType::int_vector:
      return nolone::Forest(c.n, converted<int>(c.edges));
    case EndType::int_span: {
      const auto typed = converted<int>(c.edges);
      return nolone::Forest(c.n, std::span<const std::pair<int, int>>(typed));
    }
    case EndType::uint8_span: {
      const auto typed = converted<std::uint8_t>(c.edges);
      return nolone::Forest(c.n, std::span<const std::pair<std::uint8_t, std::uint8_t>>(typed));
    }
    case EndType::uint64_span: {
      const auto typed = converted<std::uint64_t>(c.edges);
      return nolone::Forest(c.n, std::span<const std::pair<std::uint64_t, std::uint64_t>>(typed));
    }
    case EndType::uint64_vector:
      return nolone::Forest(c.n, converted<std::uint64_t>(c.edges));
    case EndType::int16_span:
      break;
  }
  const auto typed = converted<std::int16_t>(c.edges);
  return nolone::Forest(c.n, std::span<const std::pair<std::int16_t, std::int16_t>>(typed));
}

/// The first edge at fault and why, judged plainly: an end out of range first, then a loop, then
/// an edge that an earlier one is, then one whose ends are joined already.
struct Fault {
  std::size_t edge;
  nolone::ForestFault kind;
};

/// @return nothing when `edges` form a forest on 0..n−1
std::optional<Fault> first_fault(std::int64_t n, const std::vector<WideEdge>& edges) {
  std::map<Wide, Wide> parent;
  const auto root = [&](Wide x) {
    while (true) {
      const auto at = parent.find(x);
      if (at == parent.end() || at->second == x) {
        return x;
      }
      x = at->second;
    }
  };
  std::set<WideEdge> seen;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [u, v] = edges[i];
    if (u < 0 || u >= n || v < 0 || v >= n) {
      return Fault{i, nolone::ForestFault::vertex_out_of_range};
    }
    if (u == v) {
      return Fault{i, nolone::ForestFault::loop};
    }
    if (!seen.insert({std::min(u, v), std::max(u, v)}).second) {
      return Fault{i, nolone::ForestFault::repeated_edge};
    }
    const Wide ru = root(u);
    const Wide rv = root(v);
    if (ru == rv) {
      return Fault{i, nolone::ForestFault::cycle};
    }
    parent[ru] = rv;
  }
  return std::nullopt;
}

/// `end` as the nearest 64-bit signed value, as a refusal names an end.
std::int64_t clamped(Wide end) { return static_cast<std::int64_t>(std::clamp<Wide>(end, INT64_LOW, INT64_HIGH)); }

/// The refusal of a forest at fault names the first edge at fault, its fault, its ends and,
/// in its text, the edge counted from 1 and what is wrong with it.
void check_refusal(const nolone::ForestError& error, const Case& c, const Fault& expected) {
  if (error.edge() != expected.edge || error.fault() != expected.kind) {
    std::fprintf(stderr, "fuzz_library: told \"%s\"\n", error.what());
  }
  if (error.edge() >= c.edges.size()) {
    fail("a refusal names an edge beyond the list");
  }
  if (error.edge() != expected.edge) {
    fail("a refusal names an edge other than the first at fault");
  }
  if (error.fault() != expected.kind) {
    fail("a refusal names the wrong fault");
  }
  const auto [u, v] = c.edges[expected.edge];
  if (error.u() != clamped(u) || error.v() != clamped(v)) {
    fail("a refusal names the edge's ends otherwise than given");
  }
  const std::string prefix = "edge " + std::to_string(expected.edge + 1) + ": ";
  std::string said;
  switch (expected.kind) {
    case nolone::ForestFault::vertex_out_of_range:
      said = "vertex " + written_in(u < 0 || u >= c.n ? u : v, 10) + " is outside 0..";
      break;
    case nolone::ForestFault::loop:
      said = "joins vertex " + written_in(u, 10) + " to itself";
      break;
    case nolone::ForestFault::repeated_edge:
      said = written_in(u, 10) + "-" + written_in(v, 10) + " repeats an earlier edge";
      break;
    case nolone::ForestFault::cycle:
      said = written_in(u, 10) + "-" + written_in(v, 10) + " closes a cycle";
      break;
  }
  const std::string text = error.what();
  const bool whole = expected.kind != nolone::ForestFault::vertex_out_of_range;
  if (whole ? text != prefix + said : text.rfind(prefix + said, 0) != 0) {
    std::fprintf(stderr, "fuzz_library: told \"%s\", expected \"%s%s\"\n", text.c_str(), prefix.c_str(), said.c_str());
    fail("a refusal's text does not say what is at fault");
  }
}

/// What a call may end with besides an answer.
enum Allowed : unsigned { ANSWER_ONLY = 0, CANCELLED = 1, OUT_OF_REACH = 2 };

/// `call()`'s answer, or nothing if it ended with an exception `allowed` lets through; any
/// other exception is a failure.
template <typename Call>
auto attempt(Call call, unsigned allowed = ANSWER_ONLY) -> std::optional<decltype(call())> {
  try {
    return call();
  } catch (const nolone::Cancelled&) {
    if ((allowed & CANCELLED) == 0) {
      fail("a count was cancelled with no stop asked");
    }
  } catch (const std::out_of_range& error) {
    if ((allowed & OUT_OF_REACH) == 0) {
      std::fprintf(stderr, "fuzz_library: %s\n", error.what());
      fail("std::out_of_range where counts are within reach");
    }
  } catch (const std::bad_alloc&) {
    fail("std::bad_alloc for a small forest");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fuzz_library: %s\n", error.what());
    fail("an exception the call does not document");
  } catch (...) {
    fail("an exception of no standard type");
  }
  return std::nullopt;
}

/// `call()` must throw std::invalid_argument, and not a ForestError: the forest is fine.
template <typename Call>
void expect_refused(Call call, const char* what) {
  try {
    call();
  } catch (const nolone::ForestError&) {
    fail("a ForestError for a forest that is fine");
  } catch (const std::invalid_argument&) {
    return;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fuzz_library: %s\n", error.what());
    fail(what);
  } catch (...) {
    fail(what);
  }
  fail(what);
}

/// The forest as plain counts see it: the vertices with an edge, numbered 0..named−1, and its
/// edges between them.
struct Plain {
  int named = 0;
  std::vector<std::pair<int, int>> edges;
};

/// The plain view of the forest of `c`, whose edges form one.
Plain plain_of(const Case& c) {
  std::vector<Wide> ends;
  for (const auto& [u, v] : c.edges) {
    ends.push_back(u);
    ends.push_back(v);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const auto index = [&](Wide end) {
    return static_cast<int>(std::lower_bound(ends.begin(), ends.end(), end) - ends.begin());
  };
  Plain plain;
  plain.named = static_cast<int>(ends.size());
  for (const auto& [u, v] : c.edges) {
    plain.edges.emplace_back(index(u), index(v));
  }
  return plain;
}

/// The counts for every k by trying every subset of the vertices with an edge (at most
/// LARGEST_EXHAUSTIVE): every chosen vertex must have a chosen neighbour.
std::vector<std::uint64_t> exhaustive_counts(const Plain& plain) {
  std::vector<std::uint32_t> neighbours(static_cast<std::size_t>(plain.named), 0);
  for (const auto& [u, v] : plain.edges) {
    neighbours[static_cast<std::size_t>(u)] |= 1U << v;
    neighbours[static_cast<std::size_t>(v)] |= 1U << u;
  }
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(plain.named) + 1, 0);
  for (std::uint32_t chosen = 0; chosen < (1U << plain.named); ++chosen) {
    bool nobody_alone = true;
    for (int i = 0; i < plain.named && nobody_alone; ++i) {
      nobody_alone = (chosen >> i & 1U) == 0 || (chosen & neighbours[static_cast<std::size_t>(i)]) != 0;
    }
    if (nobody_alone) {
      ++counts[static_cast<std::size_t>(std::popcount(chosen))];
    }
  }
  return counts;
}

/// The counts for k = 0..limit modulo `modulus`, as the product of the trees' polynomials, each
/// worked out plainly; vertices without an edge only stay unchosen.
nolone::testing::Residues plain_counts(const Plain& plain, int limit, std::uint32_t modulus) {
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(plain.named));
  for (const auto& [u, v] : plain.edges) {
    adjacent[static_cast<std::size_t>(u)].push_back(v);
    adjacent[static_cast<std::size_t>(v)].push_back(u);
  }
  nolone::testing::Residues product{1};
  // Each tree renumbered from 1, as the plain counter takes it.
  std::vector<int> number(static_cast<std::size_t>(plain.named), 0);
  for (int start = 0; start < plain.named; ++start) {
    if (number[static_cast<std::size_t>(start)] != 0) {
      continue;
    }
    std::vector<int> order{start};
    number[static_cast<std::size_t>(start)] = 1;
    std::vector<std::pair<int, int>> tree;
    for (std::size_t next = 0; next < order.size(); ++next) {
      const int v = order[next];
      for (const int w : adjacent[static_cast<std::size_t>(v)]) {
        if (number[static_cast<std::size_t>(w)] == 0) {
          order.push_back(w);
          number[static_cast<std::size_t>(w)] = static_cast<int>(order.size());
          tree.emplace_back(number[static_cast<std::size_t>(v)], number[static_cast<std::size_t>(w)]);
        }
      }
    }
    const int size = static_cast<int>(order.size());
    product = nolone::testing::truncated_product(
        product, nolone::testing::straightforward_tree(size, tree, std::min(limit, size), modulus),
        static_cast<std::size_t>(limit), modulus);
  }
  product.resize(static_cast<std::size_t>(limit) + 1, 0);
  return product;
}

/// Whether `written` is a number in base `base` with no sign, prefix or leading zero.
bool well_written(const std::string& written, int base) {
  if (written.empty() || (written.size() > 1 && written[0] == '0')) {
    return false;
  }
  return std::all_of(written.begin(), written.end(), [base](char digit) {
    const int lower = std::tolower(static_cast<unsigned char>(digit));
    const int value = lower >= '0' && lower <= '9' ? lower - '0' : lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : 99;
    return value < base;
  });
}

/// `written`, well written in base `base`, modulo `modulus`.
std::uint32_t residue_of(const std::string& written, int base, std::uint32_t modulus) {
  std::uint64_t residue = 0;
  for (const char digit : written) {
    const int lower = std::tolower(static_cast<unsigned char>(digit));
    const int value = lower <= '9' ? lower - '0' : lower - 'a' + 10;
    residue = (residue * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value)) % modulus;
  }
  return static_cast<std::uint32_t>(residue);
}

/// Whether `written` is `lowercase`, but for the case of its letters.
bool same_number(const std::string& written, const std::string& lowercase) {
  return written.size() == lowercase.size() &&
         std::equal(written.begin(), written.end(), lowercase.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

/// A counter kept from input to input, one for each thread count 0..3.
nolone::Counter& kept_counter(int threads) {
  static std::array<std::unique_ptr<nolone::Counter>, 4> counters;
  std::unique_ptr<nolone::Counter>& counter = counters[static_cast<std::size_t>(threads)];
  if (!counter) {
    nolone::Control control;
    control.threads = threads;
    counter = std::make_unique<nolone::Counter>(control);
  }
  return *counter;
}

/// A counter kept from input to input whose control each input sets anew.
nolone::Counter& reset_counter() {
  static nolone::Counter counter;
  return counter;
}

/// What every count of the forest must agree with: the counts known for k = 0..known.size()−1
/// modulo the checking modulus, and for every k exactly where few vertices have an edge.
struct Known {
  std::uint32_t modulus = nolone::default_modulus;
  /// The vertices with an edge: no more can be chosen.
  std::int64_t named = 0;
  nolone::testing::Residues residues;
  std::optional<std::vector<std::uint64_t>> exact;
};

/// The count for k of the forest of n vertices modulo known.modulus, if known.
std::optional<std::uint32_t> known_residue(const Known& known, std::int64_t n, std::int64_t k) {
  if (k < 0 || k > n || k > known.named) {
    return 0;
  }
  if (static_cast<std::uint64_t>(k) < known.residues.size()) {
    return known.residues[static_cast<std::size_t>(k)];
  }
  if (known.exact) {
    return static_cast<std::uint64_t>(k) < known.exact->size()
               ? static_cast<std::uint32_t>((*known.exact)[static_cast<std::size_t>(k)] % known.modulus)
               : 0;
  }
  return std::nullopt;
}

/// Arguments out of range are refused whatever k is: threads, modulus and base.
void check_refusals(const Case& c, const nolone::Forest& forest) {
  nolone::Control control;
  control.threads = c.threads;
  if (c.threads < 0) {
    expect_refused([&] { nolone::Counter counter(control); }, "a counter took negative threads");
    expect_refused([&] { reset_counter().set_control(control); }, "set_control took negative threads");
    expect_refused([&] { nolone::count_polynomial(forest, c.max_k, c.modulus, control); },
                   "count_polynomial took negative threads");
    expect_refused([&] { nolone::count_polynomial_exact(forest, c.max_k, c.base, control); },
                   "count_polynomial_exact took negative threads");
    for (const std::int64_t k : c.ks) {
      expect_refused([&] { nolone::count(forest, k, c.modulus, control); }, "count took negative threads");
      expect_refused([&] { nolone::count_exact(forest, k, c.base, control); }, "count_exact took negative threads");
    }
    control.threads = 1;
  }
  nolone::Counter& kept = kept_counter(control.threads);
  if (c.modulus < nolone::smallest_modulus || c.modulus > nolone::largest_modulus) {
    expect_refused([&] { nolone::count_polynomial(forest, c.max_k, c.modulus, control); },
                   "count_polynomial took a modulus out of range");
    expect_refused([&] { kept.count_polynomial(forest, c.max_k, c.modulus); },
                   "a counter's count_polynomial took a modulus out of range");
    for (const std::int64_t k : c.ks) {
      expect_refused([&] { nolone::count(forest, k, c.modulus, control); }, "count took a modulus out of range");
      expect_refused([&] { kept.count(forest, k, c.modulus); }, "a counter's count took a modulus out of range");
    }
  }
  if (c.base < 2 || c.base > 36) {
    expect_refused([&] { nolone::count_polynomial_exact(forest, c.max_k, c.base, control); },
                   "count_polynomial_exact took a base out of range");
    expect_refused([&] { kept.count_polynomial_exact(forest, c.max_k, c.base); },
                   "a counter's count_polynomial_exact took a base out of range");
    for (const std::int64_t k : c.ks) {
      expect_refused([&] { nolone::count_exact(forest, k, c.base, control); }, "count_exact took a base out of range");
      expect_refused([&] { kept.count_exact(forest, k, c.base); }, "a counter's count_exact took a base out of range");
    }
  }
}

/// Counts modulo a number: the polynomial up to max_k and the count for each k, from a free
/// function, a kept counter and the counter set anew, against each other and what is known.
/// @return the polynomial
std::vector<std::uint32_t> check_residues(const Case& c, const nolone::Forest& forest, const Known& known,
                                          const nolone::Control& control) {
  const std::uint32_t modulus = known.modulus;
  const nolone::Forest copy = forest;
  const std::vector<std::uint32_t> counts =
      *attempt([&] { return nolone::count_polynomial(forest, c.max_k, modulus, control); });
  const std::size_t length = c.max_k < 0 ? 0 : static_cast<std::size_t>(std::min(c.max_k, c.n)) + 1;
  if (counts.size() != length) {
    fail("count_polynomial's length is not min(max_k, n) + 1");
  }
  if (!counts.empty() && counts[0] != 1) {
    fail("count_polynomial's entry 0 is not 1");
  }
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] >= modulus) {
      fail("count_polynomial's entry is not a residue");
    }
    if (const auto expected = known_residue(known, c.n, static_cast<std::int64_t>(k)); expected && *expected != counts[k]) {
      std::fprintf(stderr, "fuzz_library: k = %zu: %u, plainly %u\n", k, counts[k], *expected);
      fail("count_polynomial differs from the plain count");
    }
  }
  if (*attempt([&] { return kept_counter(control.threads).count_polynomial(copy, c.max_k, modulus); }) != counts) {
    fail("a kept counter's count_polynomial differs from the free function's");
  }
  if (*attempt([&] { return reset_counter().count_polynomial(forest, c.max_k, modulus); }) != counts) {
    fail("a counter set anew gives another count_polynomial");
  }
  for (const std::int64_t k : c.ks) {
    const std::uint32_t count = *attempt([&] { return kept_counter(control.threads).count(copy, k, modulus); });
    if (count >= modulus) {
      fail("count is not a residue");
    }
    if ((k < 0 || k > c.n) && count != 0) {
      fail("count is not 0 for k outside 0..n");
    }
    if (k == 0 && count != 1) {
      fail("count is not 1 for k = 0");
    }
    if (k >= 0 && static_cast<std::uint64_t>(k) < counts.size() && count != counts[static_cast<std::size_t>(k)]) {
      fail("count differs from count_polynomial's entry");
    }
    if (const auto expected = known_residue(known, c.n, k); expected && *expected != count) {
      std::fprintf(stderr, "fuzz_library: k = %lld: %u, plainly %u\n", static_cast<long long>(k), count, *expected);
      fail("count differs from the plain count");
    }
    if (c.free_single && k == c.ks.front() &&
        *attempt([&] { return nolone::count(forest, k, modulus, control); }) != count) {
      fail("a kept counter's count differs from the free function's");
    }
    if (*attempt([&] { return reset_counter().count(forest, k, modulus); }) != count) {
      fail("a counter set anew gives another count");
    }
  }
  return counts;
}

/// An exact count for k, well written, against the residues and the exhaustive counts.
void check_exact_count(const std::string& written, std::int64_t k, int base, const Case& c, const Known& known,
                       const std::vector<std::uint32_t>& residues) {
  if (!well_written(written, base)) {
    std::fprintf(stderr, "fuzz_library: \"%s\" in base %d\n", written.c_str(), base);
    fail("an exact count is not a number in its base");
  }
  const std::uint32_t residue = residue_of(written, base, known.modulus);
  if (k >= 0 && static_cast<std::uint64_t>(k) < residues.size() && residue != residues[static_cast<std::size_t>(k)]) {
    fail("an exact count reduced differs from the count modulo the number");
  }
  if (const auto expected = known_residue(known, c.n, k); expected && *expected != residue) {
    fail("an exact count reduced differs from the plain count");
  }
  if (known.exact) {
    const std::uint64_t exact =
        k >= 0 && static_cast<std::uint64_t>(k) < known.exact->size() ? (*known.exact)[static_cast<std::size_t>(k)] : 0;
    if (!same_number(written, written_in(exact, base))) {
      fail("an exact count differs from the exhaustive count");
    }
  }
}

/// Exact counts: the polynomial up to max_k and the count for each k, from a free function, a
/// kept counter and the counter set anew, against each other, the residues and what is known.
void check_exact(const Case& c, const nolone::Forest& forest, const Known& known, const nolone::Control& control,
                 int base, const std::vector<std::uint32_t>& residues) {
  const unsigned allowed = c.n > EXACT_REACH ? OUT_OF_REACH : ANSWER_ONLY;
  const auto counts = attempt([&] { return nolone::count_polynomial_exact(forest, c.max_k, base, control); }, allowed);
  if (counts) {
    const std::size_t length = c.max_k < 0 ? 0 : static_cast<std::size_t>(std::min(c.max_k, c.n)) + 1;
    if (counts->size() != length) {
      fail("count_polynomial_exact's length is not min(max_k, n) + 1");
    }
    if (!counts->empty() && (*counts)[0] != "1") {
      fail("count_polynomial_exact's entry 0 is not 1");
    }
    for (std::size_t k = 0; k < counts->size(); ++k) {
      check_exact_count((*counts)[k], static_cast<std::int64_t>(k), base, c, known, residues);
    }
  }
  const auto kept = attempt([&] { return kept_counter(control.threads).count_polynomial_exact(forest, c.max_k, base); },
                            allowed);
  if (kept.has_value() != counts.has_value() || (kept && *kept != *counts)) {
    fail("a kept counter's count_polynomial_exact differs from the free function's");
  }
  const auto reset = attempt([&] { return reset_counter().count_polynomial_exact(forest, c.max_k, base); }, allowed);
  if (reset.has_value() != counts.has_value() || (reset && *reset != *counts)) {
    fail("a counter set anew gives another count_polynomial_exact");
  }
  for (const std::int64_t k : c.ks) {
    const auto count = attempt([&] { return kept_counter(control.threads).count_exact(forest, k, base); }, allowed);
    if (count) {
      if ((k < 0 || k > c.n) && *count != "0") {
        fail("count_exact is not 0 for k outside 0..n");
      }
      check_exact_count(*count, k, base, c, known, residues);
      if (counts && k >= 0 && static_cast<std::uint64_t>(k) < counts->size() &&
          *count != (*counts)[static_cast<std::size_t>(k)]) {
        fail("count_exact differs from count_polynomial_exact's entry");
      }
    }
    if (c.free_single && k == c.ks.front()) {
      const auto again = attempt([&] { return nolone::count_exact(forest, k, base, control); }, allowed);
      if (again.has_value() != count.has_value() || (again && *again != *count)) {
        fail("a kept counter's count_exact differs from the free function's");
      }
    }
  }
}

/// A count asked to stop is cancelled, or answers as without the stop; what it is told of its
/// progress stays within bounds.
void check_stopped(const Case& c, const nolone::Forest& forest, const Known& known, nolone::Control control, int base,
                   bool exact, const std::vector<std::uint32_t>& residues) {
  int asked = 0;
  control.stop = [&] { return c.stop == 1 || ++asked > c.stop_after; };
  control.progress = [&](const nolone::Progress& at) {
    if (!(at.done >= 0 && at.done <= 1) || at.vertices != static_cast<std::uint64_t>(c.n) ||
        at.vertices_done > at.vertices || at.primes_done > at.primes) {
      fail("a progress report out of bounds");
    }
  };
  const auto counts =
      attempt([&] { return nolone::count_polynomial(forest, c.max_k, known.modulus, control); }, CANCELLED);
  if (counts && *counts != residues) {
    fail("a count asked to stop answered otherwise");
  }
  if (exact) {
    const unsigned allowed = CANCELLED | (c.n > EXACT_REACH ? OUT_OF_REACH : ANSWER_ONLY);
    const auto written = attempt([&] { return nolone::count_polynomial_exact(forest, c.max_k, base, control); }, allowed);
    if (written) {
      for (std::size_t k = 0; k < written->size(); ++k) {
        check_exact_count((*written)[k], static_cast<std::int64_t>(k), base, c, known, residues);
      }
    }
  }
}

/// Every check of a forest taken: refusals of arguments out of range, then counts modulo a number
/// and exact counts against each other and the plain counts, then counts asked to stop.
void check_counts(const Case& c, const nolone::Forest& forest) {
  if (forest.size() != c.n) {
    fail("a forest's size is not its n");
  }
  check_refusals(c, forest);
  nolone::Control control;
  // Negative threads were refused above: the rest counts on one.
  control.threads = c.threads < 0 ? 1 : c.threads;
  reset_counter().set_control(control);
  const int base = c.base >= 2 && c.base <= 36 ? c.base : 10;

  Known known;
  if (c.modulus >= nolone::smallest_modulus && c.modulus <= nolone::largest_modulus) {
    known.modulus = c.modulus;
  }
  const Plain plain = plain_of(c);
  known.named = plain.named;
  if (plain.named <= LARGEST_EXHAUSTIVE) {
    known.exact = exhaustive_counts(plain);
  } else {
    // Up to the largest k asked, as far as the work allows.
    std::int64_t limit = std::min<std::int64_t>(c.max_k, c.n);
    for (const std::int64_t k : c.ks) {
      if (k <= c.n) {
        limit = std::max(limit, k);
      }
    }
    limit = std::min<std::int64_t>({limit, plain.named, LARGEST_PLAIN_WORK / plain.named});
    if (limit >= 0) {
      known.residues = plain_counts(plain, static_cast<int>(limit), known.modulus);
    }
  }
  const std::vector<std::uint32_t> residues = check_residues(c, forest, known, control);
  const bool exact = static_cast<std::size_t>(plain.named) <= LARGEST_EXACT;
  if (exact) {
    check_exact(c, forest, known, control, base, residues);
  }
  if (c.stop != 0) {
    check_stopped(c, forest, known, control, base, exact, residues);
  }
}

/// A forest is taken exactly when n is in range and its edges form a forest, and a refused one
/// is refused for its first edge at fault, when made or at the latest when first counted.
void check(const Case& c) {
  const std::optional<Fault> fault = n_in_range(c.n) ? first_fault(c.n, c.edges) : std::nullopt;
  std::optional<nolone::Forest> forest;
  try {
    forest.emplace(forest_of(c));
  } catch (const nolone::ForestError& error) {
    if (!n_in_range(c.n)) {
      return;  // n out of range, told as the first thing wrong or not
    }
    if (!fault) {
      std::fprintf(stderr, "fuzz_library: %s\n", error.what());
      fail("a forest refused");
    }
    check_refusal(error, c, *fault);
    return;
  } catch (const std::invalid_argument& error) {
    if (n_in_range(c.n)) {
      std::fprintf(stderr, "fuzz_library: %s\n", error.what());
      fail("a forest of n within range refused other than with a ForestError");
    }
    return;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fuzz_library: %s\n", error.what());
    fail("an exception a forest does not document");
  }
  if (!n_in_range(c.n)) {
    fail("a forest of n out of range was taken");
  }
  if (fault) {
    // Refused at the latest when first counted.
    try {
      nolone::count_polynomial(*forest, 0);
    } catch (const nolone::ForestError& error) {
      check_refusal(error, c, *fault);
      return;
    } catch (...) {
      fail("a forest at fault counted with an exception other than its ForestError");
    }
    fail("a forest at fault was counted");
  }
  check_counts(c, *forest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Case c = decode(data, size);
  current = &c;
  check(c);
  current = nullptr;
  return 0;
}
