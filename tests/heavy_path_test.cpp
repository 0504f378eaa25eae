// Heavy paths counted at once, forced on small trees: branching shapes against the
// straightforward count under several moduli, and a long path and a broom against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arith/cpu_features.hpp"
#include "engine/engine.hpp"
#include "support/engine_answer.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"
#include "support/straightforward_tree.hpp"

namespace nolone::testing {
namespace {

/// How paths are counted, the transform thresholds and whether the row passes run their AVX2
/// builds, as the engine takes them.
EngineOptions counting_way(PathCounting way, int threshold, bool avx2 = cpu_has_avx2()) {
  EngineOptions options;
  options.path_counting = way;
  options.products.set_every_threshold(threshold);
  options.products.avx2_rows = avx2;
  return options;
}

/// Every transform threshold a test runs under: products through the transform from two
/// coefficients on, and as the tool sets it.
const int THRESHOLDS[] = {2, 64};

/// A tree on 1..n of the given shape, its vertices shuffled (so vertex 1 sits anywhere) and its
/// edges in random order and direction.
std::vector<Edge> shaped_tree(const std::string& shape, int n, std::mt19937& rng) {
  std::vector<Edge> edges;
  const auto pick = [&](int below) { return std::uniform_int_distribution<int>(1, below)(rng); };
  for (int v = 2; v <= n; ++v) {
    int parent = 1;
    if (shape == "random") {
      parent = pick(v - 1);
    } else if (shape == "caterpillar") {
      const int spine = std::max(1, n / 3);
      parent = v <= spine ? v - 1 : pick(spine);
    } else if (shape == "binary") {
      parent = v / 2;
    } else if (shape == "broom") {
      parent = std::min(v - 1, n / 2);
    }  // a star otherwise: every vertex on vertex 1
    edges.emplace_back(parent, v);
  }
  std::vector<int> labels(static_cast<std::size_t>(n) + 1);
  std::iota(labels.begin(), labels.end(), 0);
  std::shuffle(labels.begin() + 1, labels.end(), rng);
  scatter_edges(edges, labels, rng);
  return edges;
}

/// The answer line for one case counted `way`, every K up to c.k with `all`.
std::string tool_answer(const TreeCase& c, std::uint32_t modulus, bool all, const EngineOptions& way) {
  return engine_answer(c, way, all, false, modulus);
}

// The whole polynomial, a truncated one and one count, with every path divided, and with every
// vertex built on its own, where long products of rows go through transforms; and divided with
// the plain builds of the passes over rows. Modulo 2 and modulo 10^9 coefficients vanish and
// rows lose degree; 2^31 − 1 takes sums close to 2^32.
TEST(HeavyPaths, CountsAgreeWithTheStraightforwardCountEitherWay) {
  struct Way {
    PathCounting counting;
    int threshold;
    bool avx2;
  };
  const bool avx2 = cpu_has_avx2();
  std::mt19937 rng(31);
  for (const auto& [counting, threshold, row_avx2] :
       {Way{PathCounting::divide_always, THRESHOLDS[0], avx2}, Way{PathCounting::divide_always, THRESHOLDS[1], avx2},
        Way{PathCounting::one_by_one, THRESHOLDS[0], avx2}, Way{PathCounting::divide_always, THRESHOLDS[1], false}}) {
    const EngineOptions way = counting_way(counting, threshold, row_avx2);
    for (const std::string shape : {"random", "caterpillar", "binary", "broom", "star"}) {
      for (const std::uint32_t modulus : {1000000007U, 2U, 1000000000U, 2147483647U}) {
        const int n = std::uniform_int_distribution<int>(300, 1500)(rng);
        TreeCase c{n, n, shaped_tree(shape, n, rng)};
        const std::string name = shape + ", n = " + std::to_string(n) + ", modulus " + std::to_string(modulus) +
                                 ", threshold " + std::to_string(threshold) +
                                 (counting == PathCounting::one_by_one ? ", one by one" : ", divided") +
                                 (row_avx2 ? "" : ", plain");
        const Residues whole = straightforward_tree(n, c.edges, n, modulus);
        EXPECT_EQ(tool_answer(c, modulus, true, way), as_line(whole)) << name;
        c.k = std::uniform_int_distribution<int>(2, n / 3)(rng);
        EXPECT_EQ(tool_answer(c, modulus, true, way), as_line(Residues(whole.begin(), whole.begin() + c.k + 1)))
            << name << ", K = " << c.k;
        EXPECT_EQ(tool_answer(c, modulus, false, way), std::to_string(whole[static_cast<std::size_t>(c.k)]) + "\n")
            << name << ", K = " << c.k;
      }
    }
  }
}

// A tree whose vertex 6 has a path, a leaf and three subtrees of leaves below it; modulo 2 the
// products of its leaf children's factors 1 + x lose coefficients, and `none` outgrows `in`.
TEST(HeavyPaths, SmallModulusWhereRowsLoseDegree) {
  const TreeCase c{19,
                   8,
                   {{1, 2},
                    {2, 3},
                    {3, 4},
                    {4, 5},
                    {1, 6},
                    {6, 7},
                    {6, 8},
                    {6, 9},
                    {9, 10},
                    {6, 11},
                    {6, 12},
                    {6, 13},
                    {6, 14},
                    {6, 15},
                    {8, 16},
                    {8, 17},
                    {8, 18},
                    {7, 19}}};
  for (const PathCounting counting : {PathCounting::by_cost, PathCounting::divide_always, PathCounting::one_by_one}) {
    for (const int threshold : THRESHOLDS) {
      const EngineOptions way = counting_way(counting, threshold);
      EXPECT_EQ(tool_answer(c, 2, true, way), "1 0 0 0 1 1 0 1 1\n") << "threshold " << threshold;
    }
  }
}

constexpr std::uint32_t P = 1000000007;

std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent) {
  std::uint64_t result = 1;
  for (base %= P; exponent > 0; exponent >>= 1, base = base * base % P) {
    if ((exponent & 1) != 0) {
      result = result * base % P;
    }
  }
  return result;
}

/// C(m, r) modulo P, for r small; 0 when m < r or either is negative.
std::uint64_t binomial(std::int64_t m, std::int64_t r) {
  if (r < 0 || m < r) {
    return 0;
  }
  std::uint64_t ways = 1;
  for (std::int64_t i = 0; i < r; ++i) {
    ways = ways * static_cast<std::uint64_t>(m - i) % P * power_mod(static_cast<std::uint64_t>(i + 1), P - 2) % P;
  }
  return ways;
}

/// The k-vertex choices on a path of m vertices (m ≥ −1, the empty path for m ≤ 0): r runs of at
/// least two chosen vertices, the k chosen split into r runs in C(k−r−1, r−1) ways, placed among
/// the m−k unchosen in C(m−k+1, r) ways.
std::uint64_t path_count(std::int64_t m, std::int64_t k) {
  if (k == 0) {
    return 1;
  }
  std::uint64_t ways = 0;
  for (std::int64_t runs = 1; 2 * runs <= k; ++runs) {
    ways = (ways + binomial(k - runs - 1, runs - 1) * binomial(m - k + 1, runs)) % P;
  }
  return ways;
}

/// The t-vertex choices on a path of m ≥ 1 vertices whose last is chosen and needs no chosen
/// neighbour on the path: its run of ℓ chosen vertices, then one unchosen, then any path choice.
std::uint64_t supported_end_count(std::int64_t m, std::int64_t t) {
  std::uint64_t ways = t == m ? 1 : 0;  // the whole path
  for (std::int64_t run = 1; run < m && run <= t; ++run) {
    ways = (ways + path_count(m - run - 1, t - run)) % P;
  }
  return ways;
}

/// A broom: a handle of h ≥ 2 vertices, the last with b bristles. Its last vertex is unchosen
/// (so are the bristles); or chosen with j ≥ 1 bristles and its handle neighbour unchosen; or
/// chosen with its handle neighbour, which it supports, and any j bristles.
std::uint64_t broom_count(std::int64_t h, std::int64_t b, std::int64_t k) {
  std::uint64_t ways = path_count(h - 1, k);
  for (std::int64_t j = 0; j <= b && j < k; ++j) {
    const std::uint64_t rest = (j >= 1 ? path_count(h - 2, k - 1 - j) : 0) + supported_end_count(h - 1, k - 1 - j);
    ways = (ways + binomial(b, j) * (rest % P)) % P;
  }
  return ways;
}

/// The broom's edges, the handle 1–2–…–h from vertex 1 and the bristles h+1..h+b on h.
std::vector<Edge> broom_edges(int h, int b) {
  std::vector<Edge> edges;
  for (int v = 2; v <= h; ++v) {
    edges.emplace_back(v - 1, v);
  }
  for (int v = h + 1; v <= h + b; ++v) {
    edges.emplace_back(h, v);
  }
  return edges;
}

TEST(HeavyPaths, BroomFormulaMatchesTheStraightforwardCount) {
  for (const auto& [h, b] : {std::pair{2, 1}, {2, 5}, {3, 1}, {7, 3}, {12, 10}}) {
    const Residues expected = straightforward_tree(h + b, broom_edges(h, b), h + b, P);
    for (int k = 0; k <= h + b; ++k) {
      EXPECT_EQ(broom_count(h, b, k), expected[static_cast<std::size_t>(k)]) << h << " and " << b << ", k " << k;
    }
  }
}

// Long shapes, counted at once however the threshold stands, and as the cost decides.
TEST(HeavyPaths, LongPathAndBroomAgreeWithClosedForms) {
  constexpr int LONG = 50000;
  constexpr int BRISTLES = 40;
  constexpr int TOP_K = 45;
  TreeCase path{LONG, TOP_K, broom_edges(LONG, 0)};
  TreeCase broom{LONG + BRISTLES, TOP_K, broom_edges(LONG, BRISTLES)};
  Residues path_counts;
  Residues broom_counts;
  for (int k = 0; k <= TOP_K; ++k) {
    path_counts.push_back(static_cast<std::uint32_t>(path_count(LONG, k)));
    broom_counts.push_back(static_cast<std::uint32_t>(broom_count(LONG, BRISTLES, k)));
  }
  for (const PathCounting counting : {PathCounting::by_cost, PathCounting::divide_always}) {
    for (const int threshold : THRESHOLDS) {
      const EngineOptions way = counting_way(counting, threshold);
      EXPECT_EQ(tool_answer(path, P, true, way), as_line(path_counts)) << "threshold " << threshold;
      EXPECT_EQ(tool_answer(broom, P, true, way), as_line(broom_counts)) << "threshold " << threshold;
    }
  }
}

// The division recurses on halves of a path's weight, never along it: a path of a million
// vertices divided on the test's own stack (8 MiB by default).
TEST(HeavyPaths, DividedPathDeeperThanAnyStack) {
  constexpr int DEEP = 1000000;
  constexpr int TOP_K = 6;
  const EngineOptions way = counting_way(PathCounting::divide_always, 64);
  Residues counts;
  for (int k = 0; k <= TOP_K; ++k) {
    counts.push_back(static_cast<std::uint32_t>(path_count(DEEP, k)));
  }
  EXPECT_EQ(tool_answer({DEEP, TOP_K, broom_edges(DEEP, 0)}, P, true, way), as_line(counts));
}

}  // namespace
}  // namespace nolone::testing
