// The count polynomial of vertex 1's tree, worked out plainly bottom-up: the oracle for the tests
// and the yardstick for the large benchmarks. Independent of the tool's own code.
// Time: O(n·limit) multiply-adds, as every product is bounded by its operands' lengths and by
// limit, each coefficient with one 128-bit remainder. Space: O(n) plus the rows of the vertices
// whose parent is still to come.
//
// Rooted at vertex 1, each vertex v has three rows, polynomials in x in which the coefficient of
// x^k counts the k-vertex choices in v's subtree that leave no chosen vertex without a chosen
// neighbour, v's parent taken as chosen or not as the row says. Over v's children c:
//   out(v)    v not chosen                        = Π (out(c) + alone(c))
//   in(v)     v chosen, and its parent chosen     = x · Π (out(c) + in(c))
//   alone(v)  v chosen, its parent not: v needs   = x · (Π (out(c) + in(c)) − Π out(c))
//             a chosen child
// Under an unchosen v a child is unchosen, or chosen with a chosen child of its own; under a
// chosen v a child is unchosen, or chosen beside v, and alone(v) drops the choices with no
// child chosen. Vertex 1 has no parent, so its tree counts out(1) + alone(1). A leaf has
// out = 1, in = x, alone = 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace nolone::testing {

/// Coefficients of a polynomial, lowest degree first, each a residue.
using Residues = std::vector<std::uint32_t>;

/// `counts` as the tool writes them with --all: separated by spaces, with a line break.
inline std::string as_line(const Residues& counts) {
  std::string line;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (k > 0) {
      line += ' ';
    }
    line += std::to_string(counts[k]);
  }
  return line + "\n";
}

/// lhs × rhs without the terms of degree above `limit`, modulo `modulus` (below 2^32). Each
/// coefficient's terms are summed in 128 bits and reduced once. Time: O(lhs.size() · rhs.size()).
inline Residues truncated_product(const Residues& lhs, const Residues& rhs, std::size_t limit, std::uint32_t modulus) {
  if (lhs.empty() || rhs.empty()) {
    return {};
  }
  const std::size_t length = std::min(lhs.size() + rhs.size() - 1, limit + 1);
  Residues product(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t low = i + 1 > rhs.size() ? i + 1 - rhs.size() : 0;
    const std::size_t high = std::min(i, lhs.size() - 1);
    unsigned __int128 sum = 0;
    for (std::size_t q = low; q <= high; ++q) {
      sum += std::uint64_t{lhs[q]} * rhs[i - q];
    }
    product[i] = static_cast<std::uint32_t>(sum % modulus);
  }
  return product;
}

/// lhs + rhs modulo `modulus`, coefficient by coefficient; both hold residues and have the same
/// length.
inline Residues residue_sum(const Residues& lhs, const Residues& rhs, std::uint32_t modulus) {
  Residues sum(lhs.size());
  for (std::size_t i = 0; i < lhs.size(); ++i) {
    sum[i] = static_cast<std::uint32_t>((std::uint64_t{lhs[i]} + rhs[i]) % modulus);
  }
  return sum;
}

/// The count polynomial of the tree holding vertex 1, modulo `modulus` (2..2^31−1): entry k,
/// for k = 0..min(limit, n), is the number of k-vertex choices in that tree that leave no chosen
/// vertex without a chosen neighbour; entries above the tree's size are 0. `edges` are the N−1
/// edges of a case on the slots 0..n, forming a forest (not checked). `limit` ≥ 0.
inline Residues straightforward_tree(int n, const std::vector<std::pair<int, int>>& edges, int limit,
                                     std::uint32_t modulus) {
  const auto slots = static_cast<std::size_t>(n) + 1;
  const auto top = static_cast<std::size_t>(std::min(limit, n));

  // Neighbour lists, packed: the neighbours of v are adjacent[first[v]..first[v+1]).
  std::vector<std::size_t> first(slots + 1, 0);
  for (const auto& [u, v] : edges) {
    ++first[static_cast<std::size_t>(u) + 1];
    ++first[static_cast<std::size_t>(v) + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<int> adjacent(first.back());
  std::vector<std::size_t> filled(first.begin(), first.end() - 1);
  for (const auto& [u, v] : edges) {
    adjacent[filled[static_cast<std::size_t>(u)]++] = v;
    adjacent[filled[static_cast<std::size_t>(v)]++] = u;
  }

  // Breadth-first from vertex 1: walked backwards, the order puts children before parents.
  std::vector<int> parent(slots, -1);
  std::vector<int> order{1};
  for (std::size_t next = 0; next < order.size(); ++next) {
    const auto v = static_cast<std::size_t>(order[next]);
    for (std::size_t a = first[v]; a < first[v + 1]; ++a) {
      if (adjacent[a] != parent[v]) {
        parent[static_cast<std::size_t>(adjacent[a])] = static_cast<int>(v);
        order.push_back(adjacent[a]);
      }
    }
  }

  struct Rows {
    Residues out;
    Residues in;
    Residues alone;
  };
  std::vector<Rows> rows(slots);
  std::vector<std::size_t> size(slots, 1);
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const auto v = static_cast<std::size_t>(*at);
    Residues unchosen_v{1};  // Π (out(c) + alone(c))
    Residues chosen_v{1};    // Π (out(c) + in(c))
    Residues no_child{1};    // Π out(c)
    for (std::size_t a = first[v]; a < first[v + 1]; ++a) {
      if (adjacent[a] == parent[v]) {
        continue;
      }
      const auto c = static_cast<std::size_t>(adjacent[a]);
      size[v] += size[c];
      unchosen_v = truncated_product(unchosen_v, residue_sum(rows[c].out, rows[c].alone, modulus), top, modulus);
      chosen_v = truncated_product(chosen_v, residue_sum(rows[c].out, rows[c].in, modulus), top, modulus);
      no_child = truncated_product(no_child, rows[c].out, top, modulus);
      rows[c] = Rows{};
    }
    // The products have degree at most size[v] − 1; the rows take one more for v itself.
    const std::size_t length = std::min(size[v], top) + 1;
    Rows& own = rows[v];
    own.out = std::move(unchosen_v);
    own.out.resize(length, 0);
    own.in.assign(length, 0);
    own.alone.assign(length, 0);
    for (std::size_t k = 1; k < length && k - 1 < chosen_v.size(); ++k) {
      own.in[k] = chosen_v[k - 1];
      own.alone[k] = static_cast<std::uint32_t>((std::uint64_t{chosen_v[k - 1]} + modulus - no_child[k - 1]) % modulus);
    }
  }

  Residues counts = residue_sum(rows[1].out, rows[1].alone, modulus);
  counts.resize(top + 1, 0);
  return counts;
}

}  // namespace nolone::testing
