// nolone: counts of the ways to choose k vertices of a forest so that every chosen vertex has a
// chosen neighbour, for one k or every k up to a bound, modulo a number or exactly.
//
//   #include <nolone/nolone.hpp>
//
//   const nolone::Forest path(4, {{0, 1}, {1, 2}, {2, 3}});
//   nolone::count_polynomial(path, 4);        // {1, 0, 3, 2, 1}
//   nolone::count(path, 2);                   // 3: {0,1}, {1,2}, {2,3}
//   nolone::count_polynomial_exact(path, 4);  // {"1", "0", "3", "2", "1"}
//
//   nolone::Counter counter;                  // one engine for many forests
//   for (const nolone::Forest& forest : forests) counter.count_polynomial(forest, forest.size());
//
// Every free function may be called from several threads at once, each count on its own; a
// Counter counts one forest at a time.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Every tree on n vertices, made and counted inside the process.
#include "nolone/census.hpp"

namespace nolone {

/// The modulus counts are reduced by unless another is given.
inline constexpr std::uint32_t default_modulus = 1000000007;
/// The range of moduli: every residue fits 31 bits.
inline constexpr std::uint32_t smallest_modulus = 2;
inline constexpr std::uint32_t largest_modulus = 2147483647;
/// The most vertices a forest may have: vertex numbers fit a 32-bit signed integer.
inline constexpr std::int64_t largest_forest = 2147483647;

/// What keeps a list of edges from being a forest.
enum class ForestFault {
  vertex_out_of_range,  ///< an end outside 0..n−1
  loop,                 ///< an edge from a vertex to itself
  repeated_edge,        ///< an edge that an earlier one already is, either way round
  cycle,                ///< an edge whose ends the earlier edges already join otherwise
};

/// A forest's edges refused, with the first edge at fault. Its text names the edge counted from
/// 1: "edge 3: 2-5 closes a cycle", "edge 2: vertex 5 is outside 0..4", "edge 2: joins vertex 3
/// to itself", "edge 3: 1-0 repeats an earlier edge".
class ForestError : public std::invalid_argument {
 public:
  ForestError(const std::string& message, ForestFault fault, std::size_t edge, std::int64_t u, std::int64_t v)
      : std::invalid_argument(message), fault_(fault), edge_(edge), u_(u), v_(v) {}

  ForestFault fault() const noexcept { return fault_; }
  /// The edge at fault, counted from 0.
  std::size_t edge() const noexcept { return edge_; }
  /// Its two ends as given; an end beyond 64 signed bits as the nearest value within them.
  std::int64_t u() const noexcept { return u_; }
  std::int64_t v() const noexcept { return v_; }

 private:
  ForestFault fault_;
  std::size_t edge_;
  std::int64_t u_;
  std::int64_t v_;
};

class Counter;

/// A forest on the vertices 0..n−1: n vertices and the edges between them. Cheap to copy: copies
/// share the edges, and a forest of at most small_forest vertices keeps them in itself, with no
/// allocation. Memory follows the edges: vertices without one cost nothing.
class Forest {
 public:
  /// @param n      the number of vertices, 0 ≤ n ≤ largest_forest; vertices without an edge
  ///               count too (each can only stay unchosen)
  /// @param edges  pairs of vertex numbers in 0..n−1, of any integer type
  /// @throws std::invalid_argument when n is out of range; ForestError for an edge that names a
  ///         vertex outside 0..n−1, unless an edge before it is at fault. The other faults, a
  ///         loop, a repeated edge or a cycle, are found as the forest is counted, by the same
  ///         pass that lays it out: every count of a forest that is none throws ForestError,
  ///         naming the first edge at fault.
  template <std::integral Integer>
  Forest(std::int64_t n, std::span<const std::pair<Integer, Integer>> edges);

  template <std::integral Integer>
  Forest(std::int64_t n, const std::vector<std::pair<Integer, Integer>>& edges)
      : Forest(n, std::span<const std::pair<Integer, Integer>>(edges)) {}

  Forest(std::int64_t n, const std::vector<std::pair<std::int64_t, std::int64_t>>& edges)
      : Forest(n, std::span<const std::pair<std::int64_t, std::int64_t>>(edges)) {}

  /// As above, taking the list itself rather than a copy: a large forest's edges are not copied.
  /// A forest that keeps its edges in itself leaves `edges` as it was; otherwise it is emptied.
  /// (A template only so that a braced list of edges means the overloads above.)
  template <typename List>
    requires std::same_as<List, std::vector<std::pair<int, int>>>
  Forest(std::int64_t n, List&& edges) : n_(n) {
    take(std::move(edges));
  }

  /// Copies copy the edges kept in the forest itself, and share the others.
  Forest(const Forest& other) { *this = other; }
  Forest& operator=(const Forest& other) {
    n_ = other.n_;
    edges_ = other.edges_;
    tree_of_ = other.tree_of_;
    small_count_ = other.small_count_;
    std::copy_n(other.small_edges_.begin(), small_count_, small_edges_.begin());
    return *this;
  }
  Forest(Forest&& other) noexcept = default;
  Forest& operator=(Forest&& other) noexcept = default;
  ~Forest() = default;

  /// The number of vertices.
  std::int64_t size() const { return n_; }

  /// The most vertices of a forest that keeps its edges in itself, and is counted in machine
  /// words: every count of k of n ≤ 64 vertices is below C(n, k) < 2^64.
  static constexpr std::int64_t small_forest = 64;

  /// The same forest, of which counts count only the tree that holds `vertex`: the other
  /// vertices stay unchosen. Counts still give an entry for each k up to n.
  /// @throws std::invalid_argument for a vertex outside 0..n−1
  Forest tree_of(std::int64_t vertex) const;

  /// The edges as the library keeps them: its own, opaque to callers.
  struct Edges;

 private:
  friend class Counter;

  /// Checks n. @throws std::invalid_argument when out of range
  static void check_size(std::int64_t n);
  /// Refuses edge `index`, whose end `end` (written out) lies outside 0..n−1, or the first edge
  /// at fault among `inside`, the edges before it.
  [[noreturn]] static void refuse_end(std::int64_t n, std::span<const std::pair<int, int>> inside,
                                      std::size_t index, const std::string& end, std::int64_t u, std::int64_t v);
  /// Keeps `edges` in the forest itself where they fit, each end in 0..n−1: false, keeping
  /// nothing, where they do not.
  template <std::integral Integer>
  bool keep_small(std::span<const std::pair<Integer, Integer>> edges);

  /// Takes `edges` for the forest of n_ vertices: kept in the forest, or the list itself.
  void take(std::vector<std::pair<int, int>>&& edges);

  /// Keeps a copy of `inside`, every edge, each end in 0..n−1.
  void adopt(std::int64_t n, std::span<const std::pair<int, int>> inside);

  /// Whether the edges are kept in the forest itself.
  bool small() const { return edges_ == nullptr; }
  /// The edges kept in the forest itself.
  std::span<const std::array<std::uint8_t, 2>> small_edges() const { return {small_edges_.data(), small_count_}; }
  /// The edges kept as the library counts them: those kept in a small forest, taken out.
  std::shared_ptr<const Edges> shared_edges() const;

  std::int64_t n_ = 0;
  /// Null for a small forest, whose edges are small_edges_[0..small_count_).
  std::shared_ptr<const Edges> edges_;
  /// The vertex whose tree is counted, or −1 for the whole forest.
  std::int64_t tree_of_ = -1;
  /// Enough for the edges of any forest of small_forest vertices.
  static constexpr std::size_t SMALL_EDGES = small_forest - 1;
  std::uint8_t small_count_ = 0;
  std::array<std::array<std::uint8_t, 2>, SMALL_EDGES> small_edges_;
};

template <std::integral Integer>
Forest::Forest(std::int64_t n, std::span<const std::pair<Integer, Integer>> edges) : n_(n) {
  if (n < 0 || n > largest_forest) {
    check_size(n);
  }
  if (keep_small(edges)) {
    return;
  }
  const auto in_range = [n](Integer end) { return std::cmp_greater_equal(end, 0) && std::cmp_less(end, n); };
  if constexpr (std::is_same_v<Integer, int>) {
    // Taken as they are, once every end is found in range.
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const auto [u, v] = edges[i];
      if (!in_range(u) || !in_range(v)) [[unlikely]] {
        refuse_end(n, edges.first(i), i, std::to_string(in_range(u) ? v : u), u, v);
      }
    }
    adopt(n, edges);
    return;
  }
  std::vector<std::pair<int, int>> inside;
  inside.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [u, v] = edges[i];
    if (!in_range(u) || !in_range(v)) [[unlikely]] {
      const auto clamped = [](Integer end) {
        if (std::in_range<std::int64_t>(end)) {
          return static_cast<std::int64_t>(end);
        }
        return std::cmp_less(end, 0) ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
      };
      refuse_end(n, inside, i, std::to_string(in_range(u) ? v : u), clamped(u), clamped(v));
    }
    // Both ends lie in 0..n−1, so fit an int.
    inside.emplace_back(static_cast<int>(u), static_cast<int>(v));
  }
  adopt(n, inside);
}

template <std::integral Integer>
bool Forest::keep_small(std::span<const std::pair<Integer, Integer>> edges) {
  if (n_ > small_forest || edges.size() > SMALL_EDGES) {
    return false;
  }
  const auto in_range = [n = n_](Integer end) { return std::cmp_greater_equal(end, 0) && std::cmp_less(end, n); };
  std::size_t kept = 0;
  while (kept < edges.size() && in_range(edges[kept].first) && in_range(edges[kept].second)) {
    // Both ends lie in 0..63.
    small_edges_[kept] = {static_cast<std::uint8_t>(edges[kept].first), static_cast<std::uint8_t>(edges[kept].second)};
    ++kept;
  }
  if (kept < edges.size()) {
    return false;
  }
  small_count_ = static_cast<std::uint8_t>(kept);
  return true;
}

/// A line that is not well-formed graph6, sparse6 or parent array, with the byte where it goes
/// wrong.
class FormatError : public std::invalid_argument {
 public:
  FormatError(const std::string& message, std::size_t offset) : std::invalid_argument(message), offset_(offset) {}
  /// The byte of the line at fault, counted from 0: one past the last where the line is short.
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

/// A graph decoded from one line: its vertices 0..n−1 and its edges, as a forest takes them, each
/// with where the line completes it. Kept from line to line, so that decoding reuses its room.
struct GraphLine {
  std::int64_t n = 0;
  std::vector<std::pair<int, int>> edges;
  /// For each edge, the byte of the line, counted from 0, that completes it: the byte that holds
  /// its bit in graph6, the last bit of its pair in sparse6, its parent's number in an array.
  std::vector<std::size_t> edge_offsets;
};

/// Decodes one line of graph6 or sparse6 (a line that starts with ':'), without its end of line,
/// into `into`: both as the formats define them, n in any of its three lengths, the line's
/// optional header (">>graph6<<", ">>sparse6<<") passed over. Isolated vertices, loops and
/// repeated edges are decoded as they stand; a Forest refuses the last two.
/// @throws FormatError for a line that is neither, an incremental sparse6 line (';'), or n
///         beyond largest_forest
/// Time: O(length of the line).
void decode_graph6(std::string_view line, GraphLine& into);

/// Decodes one parent array, as a tree generator writes it: n numbers apart by blanks, number i
/// (from 1) the parent of vertex i, 0 for none. Vertex i of the array is vertex i − 1 of the
/// graph, with an edge to its parent's; the edges are in the order of their vertices.
/// @throws FormatError for a token that is not a number in 0..n, or a line with none
/// Time: O(length of the line).
void decode_parents(std::string_view line, GraphLine& into);

/// The forest of one graph6 or sparse6 line, as decode_graph6 reads it.
/// @throws FormatError; ForestError for an edge that closes a cycle, a loop or a repeated edge
///         (found as the forest is counted, as for any forest)
Forest read_graph6(std::string_view line);

/// Threads that counts and jobs share: counters given the pool run their counts' pieces on its
/// threads as well as on the calling thread, and jobs submitted run on its threads.
class ThreadPool {
 public:
  /// Starts `threads` threads, 0 for as many as the processors the process may run on; fewer
  /// where the system has no room for more. @throws std::invalid_argument for a negative number
  explicit ThreadPool(int threads);
  /// Runs every job submitted, then stops the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  /// The threads it runs.
  int threads() const;

  /// Has `job` run later by one of the threads, told the thread's number, 0..threads() − 1; a
  /// thread runs one job at a time, so what a number owns is used by one job at a time. A job
  /// must not throw. Assumes threads() ≥ 1.
  void submit(std::function<void(int thread)> job);

 private:
  friend class Counter;
  struct Threads;
  std::unique_ptr<Threads> threads_;
};

/// Where a count stands, as a progress callback is told.
struct Progress {
  /// The share of the count's estimated work done, 0 to 1: 1 when it is done. Over all the
  /// primes of an exact count.
  double done = 0;
  std::uint64_t vertices_done = 0;  ///< of the forest's vertices, for the current prime
  std::uint64_t vertices = 0;       ///< the forest's
  std::size_t primes_done = 0;      ///< of an exact count's primes; 0 of 0 for a count modulo a number
  std::size_t primes = 0;
  std::size_t forests_done = 0;  ///< of a batch's forests, where `done` is their share; 0 of 0 for one forest
  std::size_t forests = 0;
};

/// How a count runs: what it calls while it runs, from the thread that called it (also when it
/// runs on several threads), every few milliseconds at most; and on how many threads.
struct Control {
  /// Asked whether to stop; true ends the count with nolone::Cancelled. Empty: never.
  std::function<bool()> stop;
  /// Told where the count stands; a count of a small forest may end before it tells anything.
  /// Empty: nothing is told.
  std::function<void(const Progress&)> progress;
  /// The threads the count runs on in all, the calling thread included: 1 (the default) starts
  /// none; N > 1 has N − 1 more, which run an exact count's primes side by side and the
  /// transforms of long products at once; 0 takes as many as the processors the process may run
  /// on. The answers are the same on any number (docs/performance.md tells the times).
  /// Negative: std::invalid_argument.
  int threads = 1;
  /// Threads shared with other counts, in place of `threads`, which is then not looked at. Not
  /// owned: the pool must outlive the counts that use it.
  ThreadPool* pool = nullptr;
};

/// Thrown out of a count that its Control's `stop` ended.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("the count was stopped") {}
};

/// A forest of a batch that could not be counted: its index in the batch, counted from 0, and
/// what its count threw (ForestError, std::out_of_range, ...). Its text is "forest 3: " and that
/// exception's.
class BatchError : public std::runtime_error {
 public:
  BatchError(const std::string& message, std::size_t index, std::exception_ptr cause)
      : std::runtime_error(message), index_(index), cause_(std::move(cause)) {}
  std::size_t index() const noexcept { return index_; }
  /// What the forest's count threw, to be rethrown and caught as itself.
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  std::size_t index_;
  std::exception_ptr cause_;
};

/// A counter that counts one forest after another on one engine, which keeps its buffers and
/// threads from count to count: many small forests cost their counts alone. The buffers, those
/// of long products in 2 MiB pages of their own, go back to the system when the counter is
/// destroyed; the free functions below count on a counter of their own and keep nothing. A forest of at most
/// 128 vertices with an edge is counted again only where its subtrees differ, under the same
/// vertex numbers, from those of the last such forest counted to the same k: trees that a
/// generator writes one after another cost little more than what changes between them. Not for
/// use from two threads at once; counters on different threads share nothing.
class Counter {
 public:
  /// @throws std::invalid_argument for negative threads
  explicit Counter(Control control = {});
  ~Counter();
  Counter(Counter&&) noexcept;
  Counter& operator=(Counter&&) noexcept;

  /// The control of the counts from now on; threads start or stop as its `threads` says.
  /// @throws std::invalid_argument for negative threads
  void set_control(Control control);

  /// The counts for k = 0..min(max_k, n): entry k is the number of ways to choose exactly k
  /// vertices of the forest so that every chosen vertex has a chosen neighbour, modulo
  /// `modulus`. A forest is counted as a whole: its polynomial is the product of its trees'.
  /// Empty when max_k < 0.
  /// @param modulus  smallest_modulus..largest_modulus, prime or not
  /// @throws std::invalid_argument for a modulus out of range; Cancelled; std::bad_alloc
  /// Time: O(n·K) for K = min(max_k, n), and O(n log² n) for the whole polynomial.
  std::vector<std::uint32_t> count_polynomial(const Forest& forest, std::int64_t max_k,
                                              std::uint32_t modulus = default_modulus);

  /// The count for exactly k chosen vertices, modulo `modulus`: 1 for k = 0, 0 for k < 0 or
  /// k > n. @throws as count_polynomial
  std::uint32_t count(const Forest& forest, std::int64_t k, std::uint32_t modulus = default_modulus);

  /// The exact counts for k = 0..min(max_k, n), as numbers written in base `base` (2..36; 10 by
  /// default, 16 for a fast conversion to a big integer elsewhere), without sign or prefix.
  /// Strings keep the library's users free of any big-integer library. A count of k of n
  /// vertices is at most C(n, k), so the whole polynomial takes up to about n² bits.
  /// @throws std::invalid_argument for a base out of range; std::out_of_range for counts beyond
  ///         the reach of the primes below 2^31 (a forest of over 10^9 vertices); Cancelled;
  ///         std::bad_alloc
  /// Time: one count modulo a prime per 31 bits of the largest count.
  std::vector<std::string> count_polynomial_exact(const Forest& forest, std::int64_t max_k, int base = 10);

  /// The exact count for exactly k chosen vertices, written as count_polynomial_exact writes it.
  /// @throws as count_polynomial_exact
  std::string count_exact(const Forest& forest, std::int64_t k, int base = 10);

  /// The exact counts for k = 0..min(max_k, n) in machine words, for a forest whose trees
  /// counted have at most 64 vertices with an edge, every count then being below 2^64: as
  /// count_polynomial_exact gives them, without writing them out.
  /// @return the counts, kept by the counter until its next count; nothing for a larger forest
  /// @throws ForestError; Cancelled; std::bad_alloc
  std::optional<std::span<const std::uint64_t>> count_polynomial_in_words(const Forest& forest, std::int64_t max_k);

  /// The counts of each forest for k = 0..min(max_k, its n), as count_polynomial gives them:
  /// the forests spread over the control's threads (or its pool's, and the calling one), each
  /// counted on one of them, so the answers are the same on any number; a batch starts no
  /// thread of its own. The control's `stop` and `progress` are called from the calling thread,
  /// until every forest is done, also while the last ones run on other threads, which a stop
  /// ends as promptly as the calling thread's own count; progress tells the forests done, and
  /// is told at the end.
  /// @throws std::invalid_argument for a modulus out of range; BatchError for the first
  ///         forest, in the batch's order, whose count fails; Cancelled; std::bad_alloc
  /// Time: the forests' counts, over the threads.
  std::vector<std::vector<std::uint32_t>> count_polynomials(std::span<const Forest> forests, std::int64_t max_k,
                                                            std::uint32_t modulus = default_modulus);

  /// As count_polynomials, with exact counts as count_polynomial_exact writes them.
  /// @throws std::invalid_argument for a base out of range; as count_polynomials
  std::vector<std::vector<std::string>> count_polynomials_exact(std::span<const Forest> forests, std::int64_t max_k,
                                                                int base = 10);

  /// Finds the faults of `forest` now, as its next count would, and keeps what the search laid
  /// out for that count, which then costs no more than without it: for a caller who frees what
  /// it keeps to name a fault before a long count.
  /// @throws ForestError
  void check(const Forest& forest);

  /// The counter whose count the calling thread is working for, on the thread that called it or
  /// on a thread that runs a piece of it; null when none. For what must be told where no caller
  /// can be returned to, such as memory running out inside GMP.
  static const Counter* current();

 private:
  struct State;
  struct LaidOut;

  /// Lays `forest` out, its edges found to form a forest (by check, or now), and runs `count`
  /// on the engine.
  template <typename Count>
  auto count_laid_out(const Forest& forest, Count count);

  /// Lays out a small forest for counts in machine words, its edges found to form a forest.
  class SmallCount& lay_out_small(const Forest& forest);

  /// Lays out for counts in 128-bit words a forest that keeps its edges apart, whose trees
  /// counted have at most 128 vertices with an edge, its edges found to form a forest; null
  /// for a larger one.
  class MediumCount* lay_out_medium(const Forest& forest);

  std::unique_ptr<State> state_;
};

/// Counter(control).count_polynomial(forest, max_k, modulus).
std::vector<std::uint32_t> count_polynomial(const Forest& forest, std::int64_t max_k,
                                            std::uint32_t modulus = default_modulus, const Control& control = {});

/// Counter(control).count(forest, k, modulus).
std::uint32_t count(const Forest& forest, std::int64_t k, std::uint32_t modulus = default_modulus,
                    const Control& control = {});

/// Counter(control).count_polynomial_exact(forest, max_k, base).
std::vector<std::string> count_polynomial_exact(const Forest& forest, std::int64_t max_k, int base = 10,
                                                const Control& control = {});

/// Counter(control).count_exact(forest, k, base).
std::string count_exact(const Forest& forest, std::int64_t k, int base = 10, const Control& control = {});

/// The processors this process may run on, at least 1: what threads = 0 takes.
int processors();

/// Sets the C library's allocator up for counting, for the whole process and the rest of its
/// life, as the nolone tool does at start-up: memory freed is kept for the next allocations
/// rather than handed back to the system (mallopt M_MMAP_THRESHOLD and M_TRIM_THRESHOLD of
/// 1 GiB), every thread allocates from one heap (M_ARENA_MAX 1), and the heap is extended by
/// 768 MiB, untouched, marked for 2 MiB pages and freed again, so that later allocations take
/// large pages where the system gives them. None of this is done under a limit of address space
/// or data (the reservation would take room the counts need) save the two thresholds and the
/// one heap, and nothing under AddressSanitizer or ThreadSanitizer. The library makes no such
/// change unless this is called: a process that calls it keeps all the memory it ever freed,
/// which suits a program that counts and little else, and not one that shares its process.
/// Meant to be called once, at start-up, before any thread starts; a call again sets the same
/// again, costing address space at most.
void tune_process_heap();

/// The library's version, as the tool's: "1.0.0".
const char* version();

}  // namespace nolone
