// nolone: counts of the ways to choose k vertices of a forest so that every chosen vertex has a
// chosen neighbour, for one k or every k up to a bound, modulo a number or exactly.
//
//   #include <nolone/nolone.hpp>
//
//   const nolone::Forest path(4, {{0, 1}, {1, 2}, {2, 3}});
//   nolone::count_polynomial(path, 4);     // {1, 0, 3, 2, 1}
//   nolone::count(path, 2);                // 3: {0,1}, {1,2}, {2,3}
//   nolone::count_polynomial_exact(path, 4);  // {"1", "0", "3", "2", "1"}
//
// Every function may be called from several threads at once, each count on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nolone {

/// The modulus counts are reduced by unless another is given.
inline constexpr std::uint32_t default_modulus = 1000000007;

/// A forest on the vertices 0..n−1: n vertices and the edges between them, checked once. Cheap to
/// copy: copies share the checked edges.
class Forest {
 public:
  /// @param n      the number of vertices, 0 ≤ n ≤ 2147483646; vertices without an edge count
  ///               too (each can only stay unchosen)
  /// @param edges  pairs of vertex numbers in 0..n−1
  /// @throws std::invalid_argument when n is out of range, or an edge names a vertex outside
  ///         0..n−1, joins a vertex to itself, repeats an earlier edge or closes a cycle; the text
  ///         names the first such edge, counted from 1: "edge 3: 2-5 closes a cycle"
  Forest(std::int64_t n, const std::vector<std::pair<std::int64_t, std::int64_t>>& edges);

  /// The number of vertices.
  std::int64_t size() const;

  struct Checked;

  /// The checked forest, for the library's own use.
  const Checked& checked() const { return *checked_; }

 private:
  std::shared_ptr<const Checked> checked_;
};

/// Where a count stands, as a progress callback is told.
struct Progress {
  std::uint64_t vertices_done = 0;  ///< of the vertices being counted, for the current prime
  std::uint64_t vertices = 0;
  std::size_t primes_done = 0;  ///< of an exact count's primes; 0 of 0 for a count modulo a number
  std::size_t primes = 0;
};

/// How a count runs: what it calls while it runs, from the thread that called it (also when it
/// runs on several threads), every few milliseconds at most; and on how many threads.
struct Control {
  /// Asked whether to stop; true ends the count with nolone::Cancelled. Empty: never.
  std::function<bool()> stop;
  /// Told where the count stands. Empty: nothing is told.
  std::function<void(const Progress&)> progress;
  /// The threads the count runs on in all, the calling thread included: 1 (the default) starts
  /// none; N > 1 starts N − 1 for the count's time, which run an exact count's primes side by
  /// side and the transforms of long products at once (the whole polynomial of a random tree of
  /// 10^6 vertices takes 0.9 times the time on two threads); 0 takes as many as the processors
  /// the process may run on. The answers are the same on any number. Negative:
  /// std::invalid_argument.
  int threads = 1;
};

/// Thrown out of a count that its Control's `stop` ended.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("the count was stopped") {}
};

/// The counts for k = 0..min(max_k, n): entry k is the number of ways to choose exactly k
/// vertices of the forest so that every chosen vertex has a chosen neighbour, modulo `modulus`.
/// A forest is counted as a whole: its polynomial is the product of its trees' polynomials.
/// Empty when max_k < 0.
/// @param modulus  2 ≤ modulus ≤ 2147483647, prime or not
/// @throws std::invalid_argument for a modulus out of range or negative threads; Cancelled;
///         std::bad_alloc
/// Time: O(n·K) for K = min(max_k, n), and O(n log² n) for the whole polynomial.
std::vector<std::uint32_t> count_polynomial(const Forest& forest, std::int64_t max_k,
                                            std::uint32_t modulus = default_modulus, const Control& control = {});

/// The count for exactly k chosen vertices, modulo `modulus`: 1 for k = 0, 0 for k < 0 or k > n.
/// @throws as count_polynomial
std::uint32_t count(const Forest& forest, std::int64_t k, std::uint32_t modulus = default_modulus,
                    const Control& control = {});

/// The exact counts for k = 0..min(max_k, n), as numbers written in base `base` (2..36; 10 by
/// default, 16 for a fast conversion to a big integer elsewhere), without sign or prefix.
/// Strings keep the library's users free of any big-integer library. A count of k of n vertices
/// is at most C(n, k), so the whole polynomial takes up to about n² bits.
/// @throws std::invalid_argument for a base out of range or negative threads; std::out_of_range
///         for counts beyond the reach of the primes below 2^31 (a forest of over 10^9 vertices);
///         Cancelled; std::bad_alloc
/// Time: one count modulo a prime per 31 bits of the largest count.
std::vector<std::string> count_polynomial_exact(const Forest& forest, std::int64_t max_k, const Control& control = {},
                                                int base = 10);

/// The library's version, as the tool's: "1.0.0".
const char* version();

}  // namespace nolone
