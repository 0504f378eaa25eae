// Guards against slow regressions: the work of counting fixed trees of 10^5 vertices, counted in
// multiply-adds, butterflies and coefficients of rows, stays under bounds set at about twice what
// it is. A change that makes the counting asymptotically slower fails here on any machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/random_forest.hpp"

namespace nolone::testing {
namespace {

constexpr int N = 100000;

/// A tree on 1..N: a path, a random tree, or a caterpillar (a path of N/3 vertices, each other
/// vertex a leaf on a random one of them).
std::vector<nolone::Edge> shaped_tree(const std::string& shape) {
  std::mt19937 rng(2026);
  std::vector<nolone::Edge> edges;
  if (shape == "random") {
    for (const auto& [u, v] : large_random_tree(N, rng)) {
      edges.push_back({u, v});
    }
    return edges;
  }
  const int spine = shape == "path" ? N : N / 3;
  for (int v = 2; v <= N; ++v) {
    const int parent = v <= spine ? v - 1 : std::uniform_int_distribution<int>(1, spine)(rng);
    edges.push_back({parent, v});
  }
  return edges;
}

/// The work of counting `shape` truncated at k, modulo 998244353, with paths counted as `way`.
WorkCount work_of(const std::string& shape, int k, PathCounting way = PathCounting::by_cost) {
  EngineOptions options;
  options.path_counting = way;
  Engine engine(options);
  const std::vector<nolone::Edge> edges = shaped_tree(shape);
  engine.load(N, edges);
  EXPECT_TRUE(engine.peel_forest(1));
  engine.place_tree(1, k);
  engine.set_modulus(998244353);
  engine.count_tree();
  return engine.work();
}

/// Work in one figure: a butterfly is taken as two multiply-adds, a row coefficient as one.
double total(const WorkCount& work) {
  return static_cast<double>(work.multiply_adds) + 2.0 * static_cast<double>(work.butterflies) +
         static_cast<double>(work.row_coefficients);
}

// The bounds are about twice the work measured when they were set (path 1.0·10^8, random tree
// 4.2·10^8, caterpillar 2.9·10^8, random tree at K = 100 3.4·10^7). The path's heavy path
// counted vertex by vertex instead of divided took 1.5·10^10, seventy times its bound.
TEST(WorkBounds, FixedTreesStayWithinTheirBounds) {
  struct Case {
    const char* shape;
    int k;
    double bound;
  };
  for (const Case& c : {Case{"path", N, 2.1e8}, Case{"random", N, 8.5e8}, Case{"caterpillar", N, 6e8},
                        Case{"random", 100, 7e7}}) {
    const WorkCount work = work_of(c.shape, c.k);
    EXPECT_LE(total(work), c.bound) << c.shape << " at K = " << c.k << ": " << work.multiply_adds
                                    << " multiply-adds, " << work.butterflies << " butterflies, "
                                    << work.row_coefficients << " row coefficients";
  }
}

}  // namespace
}  // namespace nolone::testing
