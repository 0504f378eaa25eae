// nolone's census: every tree on n vertices, made by nauty's tree generator inside the process and
// counted one after another, each from the last, with the sums of their counts and the trees
// whose counts fail a test.
//
//   #include <nolone/census.hpp>
//
//   nolone::CensusOptions options;
//   options.n = 12;
//   const nolone::CensusSummary summary = nolone::census(options);
//   summary.trees;          // 551
//   summary.sums[2];        // "6061": each tree has its n − 1 = 11 edges as pairs
//   summary.not_unimodal;   // trees whose counts from k = 2 on rise again after falling
//
// The counts of a tree are those of nolone::count_polynomial: entry k is the number of ways to
// choose k of its vertices so that every chosen vertex has a chosen neighbour. docs/census.md
// defines the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace nolone {

// nolone/nolone.hpp, which includes this header, defines it: how a count runs, what it calls
// while it runs, and nolone::Cancelled, which its `stop` ends a count with.
struct Control;

/// The most vertices of a census's trees: every count of k of n ≤ 64 vertices is below
/// C(n, k) < 2^64, and so a machine word.
inline constexpr int largest_census = 64;

/// A tree as the census hands it on: entry i (from 0) is the parent of vertex i + 1, the
/// vertices numbered 1..n, and 0 for the root, vertex 1. Each vertex is numbered after its
/// parent, and the parent of vertex j is j − 1 or one of its ancestors: the numbers of a walk
/// from the root, each subtree one run of numbers. As `nauty-gentreeg -p` writes it, and as
/// the tool reads it with `-f parents`.
using ParentArray = std::span<const int>;

/// What a census counts, and what it keeps.
struct CensusOptions {
  /// The trees' vertices, 1..largest_census.
  int n = 1;
  /// The part of the generator's trees counted, 0..parts − 1, of `parts` parts, 1 or more: the
  /// parts of one n, counted apart, hold every tree once. Their sizes are the generator's
  /// choice, and not even.
  int part = 0;
  int parts = 1;
  /// Only the trees of at most this degree; none: any degree. At least 0.
  std::optional<int> max_degree;
  /// Only the trees of a diameter (the edges of a longest path) within these bounds; none: no
  /// bound. At least 0 each. Bounds that no tree on n vertices meets leave no tree.
  std::optional<int> min_diameter;
  std::optional<int> max_diameter;
  /// The trees of each kind (not unimodal, not log-concave) kept in the summary, the first met.
  std::size_t keep = 3;
  /// When not empty: the file written with every tree of each kind, gzip-compressed, a line each:
  /// its kind ("not-unimodal" or "not-log-concave"), a blank, and its parent array as numbers
  /// apart by blanks. A tree of both kinds has a line of each. Written as the census goes, never
  /// held whole; replaced if it exists.
  std::string kinds_file;
  /// The sums reduced modulo this number, 2..largest_modulus; none: exact. The tests are on the
  /// exact counts either way.
  std::optional<std::uint32_t> modulus;
  /// Told each tree and its exact counts for k = 0..n, in the generator's order; empty: nothing
  /// is told. What it is handed lasts until it returns. An exception it throws ends the census
  /// and comes out of it.
  std::function<void(ParentArray tree, std::span<const std::uint64_t> counts)> each_tree;
};

/// What a census found.
struct CensusSummary {
  int n = 1;
  int part = 0;
  int parts = 1;
  /// The trees counted.
  std::uint64_t trees = 0;
  /// The trees the generator counted as it made them: `trees` again, unless the census stopped.
  std::uint64_t generated = 0;
  /// For k = 0..n, the sum over the trees of their counts of k vertices, in decimal: exact, or
  /// modulo `modulus`.
  std::vector<std::string> sums;
  std::optional<std::uint32_t> modulus;
  /// The trees whose counts c_2..c_n rise again after falling: c_i > c_j < c_l for some
  /// 2 ≤ i < j < l ≤ n.
  std::uint64_t not_unimodal = 0;
  /// The trees with c_k² < c_{k−1}·c_{k+1} for some 3 ≤ k ≤ n − 1.
  std::uint64_t not_log_concave = 0;
  /// For k = 0..n, the trees whose largest count from k = 2 on is first reached at k: 0 for
  /// k < 2, and none for the tree on one vertex, which has no count past k = 1.
  std::vector<std::uint64_t> modes;
  /// The first `keep` trees of each kind, in the generator's order, as ParentArray numbers them.
  std::vector<std::vector<int>> not_unimodal_trees;
  std::vector<std::vector<int>> not_log_concave_trees;
};

/// Thrown by a census while another is running in the process: the generator is one to a
/// process. Its text is "another census is running in this process".
class CensusBusy : public std::runtime_error {
 public:
  CensusBusy() : std::runtime_error("another census is running in this process") {}
};

/// Makes every tree of `options` with nauty's tree generator, one after another, counts each
/// (exactly, in machine words, from the last tree where they share their start), and sums and
/// tests the counts.
/// @throws std::invalid_argument for an option out of range, naming it ("n must lie in 1..64,
///         not 65"); CensusBusy; std::runtime_error when `kinds_file` cannot be written; what
///         `each_tree` throws; std::bad_alloc
/// Time: about 0.15 µs a tree of 22 vertices (docs/performance.md).
CensusSummary census(const CensusOptions& options);

/// As above, stopped and told progress through `control`, every few milliseconds at most, from
/// the calling thread: `stop` ends the census with nolone::Cancelled. Progress tells the trees
/// counted in `forests_done`; in `forests` the trees on n vertices in all parts where known
/// beforehand (a census without bounds on the degree or diameter, n ≤ 40), else 0; and in
/// `done` the share of those counted, for one part of one, else 0. The census counts on
/// `threads` threads (or `pool`'s and the calling thread), the generator on the calling thread
/// handing blocks of trees to the others, with the same summary and `kinds_file` as on one
/// thread; a census with `each_tree` runs on the calling thread alone.
/// @throws as above; std::invalid_argument for negative threads ("threads = -1 is negative");
///         Cancelled
CensusSummary census(const CensusOptions& options, const Control& control);

}  // namespace nolone
