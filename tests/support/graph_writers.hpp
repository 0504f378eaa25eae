// Test-side writers of graph lines, made from nauty's description of graph6 and sparse6 alone: the
// lines a decoder is checked against, and parent arrays as a tree generator writes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nolone::testing {

using GraphEdge = std::pair<int, int>;

/// Bits packed six to a byte, big-endian, each byte 63 plus its six bits.
class SixBitWriter {
 public:
  /// Appends the `width` low bits of `value`, the highest first.
  void put(std::uint64_t value, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
      pending_ = pending_ << 1 | static_cast<unsigned>(value >> bit & 1);
      if (++held_ == 6) {
        text_ += static_cast<char>(63 + pending_);
        pending_ = 0;
        held_ = 0;
      }
    }
  }

  /// Bits that still lack a whole byte: 0..5.
  int pending_bits() const { return held_; }

  /// The bytes; assumes the bits filled the last one.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  unsigned pending_ = 0;
  int held_ = 0;
};

/// N(n): one byte n + 63 for n ≤ 62, else 126 and 18 bits for n ≤ 258047, else 126 126 and
/// 36 bits. Assumes 0 ≤ n < 2^36.
inline std::string size_bytes(std::int64_t n) {
  SixBitWriter bits;
  if (n <= 62) {
    bits.put(static_cast<std::uint64_t>(n), 6);
    return bits.text();
  }
  if (n <= 258047) {
    bits.put(static_cast<std::uint64_t>(n), 18);
    return "~" + bits.text();
  }
  bits.put(static_cast<std::uint64_t>(n), 36);
  return "~~" + bits.text();
}

/// The graph6 line of the graph on 0..n−1 with `edges` (no loop, none twice), without its end of
/// line: N(n), then the upper triangle of the adjacency matrix column by column, (0,1), (0,2),
/// (1,2), (0,3), …, padded on the right with 0 bits.
inline std::string graph6_line(int n, const std::vector<GraphEdge>& edges) {
  const auto pairs = static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(n - 1, 0)) / 2;
  std::vector<bool> matrix(pairs, false);
  for (const auto& [a, b] : edges) {
    const auto i = static_cast<std::size_t>(std::min(a, b));
    const auto j = static_cast<std::size_t>(std::max(a, b));
    matrix[j * (j - 1) / 2 + i] = true;
  }
  SixBitWriter bits;
  for (const bool bit : matrix) {
    bits.put(bit ? 1 : 0, 1);
  }
  if (bits.pending_bits() > 0) {
    bits.put(0, 6 - bits.pending_bits());
  }
  return size_bytes(n) + bits.text();
}

/// How a sparse6 line is padded to whole bytes.
enum class Sparse6Padding {
  /// As defined: 1 bits, but for (n, k) = (2,1), (4,2), (8,3), (16,4) when vertex n−2 has an
  /// edge and n−1 none and k + 1 or more bits are to pad, a 0 bit then 1 bits.
  as_defined,
  /// 1 bits always, which in those cases reads as one more edge: a loop on n−1.
  ones_only,
};

/// The number of bits that n − 1 takes in binary: none for n ≤ 1.
inline int sparse6_vertex_bits(std::int64_t n) {
  int k = 0;
  while (n - 1 >= (std::int64_t{1} << k) && k < 63) {
    ++k;
  }
  return n <= 1 ? 0 : k;
}

/// The sparse6 line of the graph on 0..n−1 with `edges` (loops and repeated edges written as they
/// are), without its end of line: ':', N(n), then a pair (b, x) of 1 and k bits per step, k
/// those of n − 1. The edges go by their larger end v, then their smaller one: an edge on the
/// current v is (0, x); one on v + 1 is (1, x); a larger v is reached by (1, v), which moves v
/// on by one and then to x as x exceeds it.
inline std::string sparse6_line(std::int64_t n, std::vector<GraphEdge> edges,
                                Sparse6Padding padding = Sparse6Padding::as_defined) {
  for (auto& [a, b] : edges) {
    if (a > b) {
      std::swap(a, b);
    }
  }
  std::sort(edges.begin(), edges.end(), [](const GraphEdge& e, const GraphEdge& f) {
    return std::pair(e.second, e.first) < std::pair(f.second, f.first);
  });
  const int k = sparse6_vertex_bits(n);
  SixBitWriter bits;
  std::int64_t v = 0;
  const auto step = [&](int b, std::int64_t x) {
    bits.put(static_cast<std::uint64_t>(b), 1);
    bits.put(static_cast<std::uint64_t>(x), k);
  };
  for (const auto& [x, larger] : edges) {
    if (larger == v) {
      step(0, x);
    } else if (larger == v + 1) {
      step(1, x);
    } else {
      step(1, larger);
      step(0, x);
    }
    v = larger;
  }
  const int pad = (6 - bits.pending_bits()) % 6;
  const auto has_edge = [&edges](std::int64_t vertex) {
    return std::any_of(edges.begin(), edges.end(),
                       [vertex](const GraphEdge& e) { return e.first == vertex || e.second == vertex; });
  };
  // (n, k) = (2,1), (4,2), (8,3) or (16,4).
  const bool special = k >= 1 && k <= 4 && n == std::int64_t{1} << k;
  if (padding == Sparse6Padding::as_defined && special && has_edge(n - 2) && !has_edge(n - 1) && pad >= k + 1) {
    bits.put(0, 1);
    bits.put((std::uint64_t{1} << (pad - 1)) - 1, pad - 1);
  } else {
    bits.put((std::uint64_t{1} << pad) - 1, pad);
  }
  std::string line(1, ':');
  line += size_bytes(n);
  line += bits.text();
  return line;
}

/// The parent array of the forest on 0..n−1 with `edges`, as a tree generator writes it: n numbers
/// apart by single spaces, number i the parent of vertex i − 1 counted from 1, and 0 for the
/// smallest vertex of each tree, its root. Assumes the edges form a forest.
inline std::string parents_line(int n, const std::vector<GraphEdge>& edges) {
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n));
  for (const auto& [a, b] : edges) {
    adjacent[static_cast<std::size_t>(a)].push_back(b);
    adjacent[static_cast<std::size_t>(b)].push_back(a);
  }
  // parent[v] counted from 1, 0 for a root, −1 while v is not reached.
  std::vector<int> parent(static_cast<std::size_t>(n), -1);
  for (int root = 0; root < n; ++root) {
    if (parent[static_cast<std::size_t>(root)] >= 0) {
      continue;
    }
    parent[static_cast<std::size_t>(root)] = 0;
    std::vector<int> stack{root};
    while (!stack.empty()) {
      const int u = stack.back();
      stack.pop_back();
      for (const int w : adjacent[static_cast<std::size_t>(u)]) {
        if (parent[static_cast<std::size_t>(w)] < 0) {
          parent[static_cast<std::size_t>(w)] = u + 1;
          stack.push_back(w);
        }
      }
    }
  }
  std::string line;
  for (const int p : parent) {
    if (!line.empty()) {
      line += ' ';
    }
    line += std::to_string(p);
  }
  return line;
}

}  // namespace nolone::testing
