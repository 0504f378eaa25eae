// The C++ library: forests checked with the tool's messages, counted as the product of their
// trees, exactly and modulo any number, stopped from outside, and counted by several threads at
// once without sharing anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"
#include "support/random_forest.hpp"
#include "support/straightforward_tree.hpp"

namespace nolone::testing {
namespace {

using Edges = std::vector<std::pair<std::int64_t, std::int64_t>>;

/// The polynomial of one tree on 0..size−1, by the straightforward count, which roots at 1: the
/// tree's vertices are moved up by one, and vertex 1 is then its vertex 0.
Residues tree_polynomial(const Edges& edges, int size, std::uint32_t modulus) {
  std::vector<std::pair<int, int>> shifted;
  for (const auto& [u, v] : edges) {
    shifted.emplace_back(static_cast<int>(u) + 1, static_cast<int>(v) + 1);
  }
  return straightforward_tree(size, shifted, size, modulus);
}

/// a × b, whole, modulo `modulus`.
Residues product(const Residues& a, const Residues& b, std::uint32_t modulus) {
  return truncated_product(a, b, a.size() + b.size() - 2, modulus);
}

// Every fault is named by its first edge, counted from 1, as the tool names it: an end out of
// range as the forest is made, the others as it is counted, by every kind of count.
TEST(Library, ForestsAreCheckedWithTheToolsMessages) {
  struct Case {
    const char* name;
    std::int64_t n;
    Edges edges;
    const char* message;
  };
  const Case refused[] = {
      {"a vertex past the end", 5, {{0, 1}, {1, 5}}, "edge 2: vertex 5 is outside 0..4"},
      {"a negative vertex", 5, {{0, -1}}, "edge 1: vertex -1 is outside 0..4"},
      {"a vertex beyond 32 bits", 5, {{1ll << 40, 1}}, "edge 1: vertex 1099511627776 is outside 0..4"},
      {"a loop", 5, {{0, 1}, {3, 3}}, "edge 2: joins vertex 3 to itself"},
      {"a repeated edge", 5, {{0, 1}, {1, 2}, {1, 0}}, "edge 3: 1-0 repeats an earlier edge"},
      {"a cycle", 5, {{0, 1}, {1, 2}, {3, 4}, {2, 0}, {4, 2}}, "edge 4: 2-0 closes a cycle"},
      {"no vertices", 0, {{0, 0}}, "edge 1: vertex 0 is outside 0..-1"},
      {"a negative size", -1, {}, "n = -1 is outside 0..2147483647"},
      {"too many vertices", 2147483648, {}, "n = 2147483648 is outside 0..2147483647"},
  };
  const std::function<void(const Forest&)> counts[] = {
      [](const Forest& forest) { count_polynomial(forest, -1); },
      [](const Forest& forest) { count(forest, 2); },
      [](const Forest& forest) { count(forest, 0); },
      [](const Forest& forest) { count_polynomial_exact(forest, 3); },
      [](const Forest& forest) { count_exact(forest, 9); },
      [](const Forest& forest) { Counter().count_polynomial(forest.tree_of(4), 2, 2); },
  };
  for (const Case& c : refused) {
    for (const auto& counted : counts) {
      try {
        const Forest forest(c.n, c.edges);
        counted(forest);
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), c.message) << c.name;
      }
    }
  }
  // The same faults as fields, for callers that tell them in words of their own.
  struct Fields {
    Edges edges;
    ForestFault fault;
    std::size_t edge;
    std::int64_t u;
    std::int64_t v;
  };
  const Fields faults[] = {
      {{{0, 1}, {1, 5}}, ForestFault::vertex_out_of_range, 1, 1, 5},
      {{{0, 1}, {3, 3}}, ForestFault::loop, 1, 3, 3},
      {{{0, 1}, {1, 2}, {1, 0}}, ForestFault::repeated_edge, 2, 1, 0},
      {{{0, 1}, {1, 2}, {3, 4}, {2, 0}}, ForestFault::cycle, 3, 2, 0},
  };
  for (const Fields& f : faults) {
    try {
      count(Forest(5, f.edges), 2);
      ADD_FAILURE() << "accepted";
    } catch (const ForestError& error) {
      EXPECT_EQ(error.fault(), f.fault) << error.what();
      EXPECT_EQ(error.edge(), f.edge) << error.what();
      EXPECT_EQ(error.u(), f.u) << error.what();
      EXPECT_EQ(error.v(), f.v) << error.what();
    }
  }
  const Forest path(3, {{0, 1}, {1, 2}});
  for (const std::uint32_t modulus : {0U, 1U, 2147483648U, 4294967295U}) {
    EXPECT_THROW(count_polynomial(path, 3, modulus), std::invalid_argument) << modulus;
    EXPECT_THROW(count(path, 2, modulus), std::invalid_argument) << modulus;
  }
  EXPECT_THROW(count_polynomial_exact(path, 3, 1), std::invalid_argument);
  EXPECT_THROW(count_polynomial_exact(path, 3, 37), std::invalid_argument);
}

// Edges of any integer type: narrow, unsigned, and unsigned beyond 64 signed bits, named as given
// unless an earlier edge is at fault first.
TEST(Library, EdgesOfAnyIntegerType) {
  const std::vector<std::pair<int, int>> ints = {{0, 1}, {1, 2}, {2, 3}};
  EXPECT_EQ(count_polynomial(Forest(4, ints), 4), (Residues{1, 0, 3, 2, 1}));
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> bytes = {{2, 1}, {1, 0}};
  EXPECT_EQ(count_polynomial(Forest(3, std::span(bytes)), 3), (Residues{1, 0, 2, 1}));
  const auto refusal = [](const auto& edges) {
    try {
      count(Forest(4, edges), 2);
    } catch (const ForestError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  constexpr std::uint64_t huge = 18446744073709551615ULL;
  EXPECT_EQ(refusal(std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {1, huge}}),
            "edge 2: vertex 18446744073709551615 is outside 0..3");
  EXPECT_EQ(refusal(std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {7, huge}}),
            "edge 2: vertex 7 is outside 0..3");
  EXPECT_EQ(refusal(std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {1, 0}, {huge, 1}}),
            "edge 2: 1-0 repeats an earlier edge");
  EXPECT_EQ(refusal(std::vector<std::pair<short, short>>{{0, 1}, {-3, 1}}), "edge 2: vertex -3 is outside 0..3");
}

// A forest of few edges among very many vertices takes memory by its edges: a path of three
// edges among 2·10^9 vertices, counted whole, singly and exactly.
TEST(Library, FewEdgesAmongManyVerticesCostTheirEdges) {
  const std::int64_t n = 2000000000;
  const Forest sparse(n, {{1999999999, 5}, {5, 123456789}, {123456789, 0}});
  EXPECT_EQ(sparse.size(), n);
  EXPECT_EQ(count_polynomial(sparse, 6), (Residues{1, 0, 3, 2, 1, 0, 0}));
  EXPECT_EQ(count(sparse, 2), 3U);
  EXPECT_EQ(count(sparse, n), 0U);
  EXPECT_EQ(count_polynomial_exact(sparse, 5), (std::vector<std::string>{"1", "0", "3", "2", "1", "0"}));
  EXPECT_EQ(count_exact(sparse, 3), "2");
  EXPECT_EQ(count_exact(sparse, 7), "0");
  // Renumbered, a fault is still told with the vertices as given.
  try {
    count(Forest(n, {{1999999999, 5}, {5, 7}, {7, 1999999999}}), 2);
    ADD_FAILURE() << "accepted";
  } catch (const ForestError& error) {
    EXPECT_STREQ(error.what(), "edge 3: 7-1999999999 closes a cycle");
  }
}

// The tree of one vertex, counted alone within its forest: each tree's own polynomial, padded to
// n + 1 entries; a vertex alone counts only the empty choice; in a forest of few edges among many
// vertices too.
TEST(Library, TheTreeOfOneVertex) {
  std::mt19937 rng(8);
  const Edges first = random_tree_from(0, 30, rng);
  const Edges second = random_tree_from(30, 45, rng);
  Edges both = first;
  both.insert(both.end(), second.begin(), second.end());
  std::shuffle(both.begin(), both.end(), rng);
  const Forest forest(80, both);  // vertices 75..79 alone
  Edges second_local;
  for (const auto& [u, v] : second) {
    second_local.emplace_back(u - 30, v - 30);
  }
  const std::uint32_t modulus = 998244353;
  Residues first_counts = tree_polynomial(first, 30, modulus);
  Residues second_counts = tree_polynomial(second_local, 45, modulus);
  first_counts.resize(81, 0);
  second_counts.resize(81, 0);
  Residues alone(81, 0);
  alone[0] = 1;
  Counter counter;
  for (const auto& [vertex, expected] : {std::pair{7, first_counts}, std::pair{44, second_counts}, std::pair{77, alone}}) {
    const Forest tree = forest.tree_of(vertex);
    EXPECT_EQ(counter.count_polynomial(tree, 80, modulus), expected) << vertex;
    EXPECT_EQ(counter.count(tree, 20, modulus), expected[20]) << vertex;
    const std::vector<std::string> exact = counter.count_polynomial_exact(tree, 80);
    ASSERT_EQ(exact.size(), 81U);
    EXPECT_EQ(std::stoull(exact[2]) % modulus, expected[2]) << vertex;
    EXPECT_EQ(counter.count_exact(tree, 2), exact[2]) << vertex;
  }
  // The forest as a whole is still the product.
  Residues whole = product(first_counts, second_counts, modulus);
  whole.resize(81);
  EXPECT_EQ(counter.count_polynomial(forest, 80, modulus), whole);
  const Forest sparse(2000000000, {{1999999999, 5}, {5, 123456789}});
  EXPECT_EQ(count_polynomial(sparse.tree_of(5), 4), (Residues{1, 0, 2, 1, 0}));
  EXPECT_EQ(count_polynomial(sparse.tree_of(6), 4), (Residues{1, 0, 0, 0, 0}));
  EXPECT_THROW(static_cast<void>(forest.tree_of(80)), std::invalid_argument);
}

// One counter counts forest after forest of every kind, and gives what a new one gives: after a
// larger forest, a smaller one; modulo other numbers; exactly; and on other threads.
TEST(Library, ACounterCountsForestAfterForestAsNewOnesDo) {
  std::mt19937 rng(31);
  Counter counter;
  for (int round = 0; round < 12; ++round) {
    const int n = round % 4 == 0 ? 3000 : 1 + static_cast<int>(rng() % 200);
    const Forest forest(n, random_tree_from(0, n, rng));
    const std::uint32_t modulus = round % 3 == 0 ? 998244353U : round % 3 == 1 ? 1000000007U : 6U;
    if (round == 6) {
      Control two;
      two.threads = 2;
      counter.set_control(two);
    }
    EXPECT_EQ(counter.count_polynomial(forest, n, modulus), count_polynomial(forest, n, modulus)) << round;
    const std::int64_t k = n / 2;
    EXPECT_EQ(counter.count(forest, k, modulus), count(forest, k, modulus)) << round;
    if (n <= 500) {
      const std::vector<std::string> exact = count_polynomial_exact(forest, n);
      EXPECT_EQ(counter.count_polynomial_exact(forest, n), exact) << round;
      EXPECT_EQ(counter.count_exact(forest, k), exact[static_cast<std::size_t>(k)]) << round;
    }
  }
}

// A check finds a forest's faults before any count, and the next count of the same forest gives
// what it gives unchecked, also when another forest comes between; a list taken whole counts as
// a copy of it does.
TEST(Library, ACheckComesBeforeTheCountItServes) {
  std::mt19937 rng(12);
  const Edges first_edges = random_tree_from(0, 3000, rng);
  const Forest first(3000, first_edges);
  const Forest second(2000, random_tree_from(0, 2000, rng));
  const Residues first_counts = count_polynomial(first, 3000, 998244353);
  const Residues second_counts = count_polynomial(second, 2000, 998244353);
  Counter counter;
  counter.check(first);
  EXPECT_EQ(counter.count_polynomial(first, 3000, 998244353), first_counts);
  counter.check(first);
  EXPECT_EQ(counter.count_polynomial(second, 2000, 998244353), second_counts);
  EXPECT_EQ(counter.count_polynomial(first, 3000, 998244353), first_counts);
  counter.check(first.tree_of(5));
  EXPECT_EQ(counter.count_polynomial(first, 3000, 998244353), first_counts);
  const Forest cycle(100, {{0, 1}, {1, 2}, {2, 0}});
  EXPECT_THROW(counter.check(cycle), ForestError);
  EXPECT_THROW(counter.check(Forest(5, {{0, 1}, {1, 0}})), ForestError);

  std::vector<std::pair<int, int>> list;
  for (const auto& [u, v] : first_edges) {
    list.emplace_back(static_cast<int>(u), static_cast<int>(v));
  }
  const Forest taken(3000, std::move(list));
  EXPECT_EQ(count_polynomial(taken, 3000, 998244353), first_counts);
  std::vector<std::pair<int, int>> small = {{0, 1}, {1, 2}};
  const Forest kept(3, std::move(small));
  EXPECT_EQ(small.size(), 2U);  // a small forest keeps a copy in itself
  EXPECT_EQ(count_polynomial(kept, 3), (Residues{1, 0, 2, 1}));
}

// Arguments are checked whatever k is: a bad modulus, base or number of threads is refused also
// where the count is 0 without counting.
TEST(Library, ArgumentsAreCheckedForEveryK) {
  const Forest path(4, {{0, 1}, {1, 2}, {2, 3}});
  for (const std::int64_t k : {-1, 2, 9}) {
    EXPECT_THROW(count(path, k, 1), std::invalid_argument) << k;
    EXPECT_THROW(count_exact(path, k, 37), std::invalid_argument) << k;
    Control negative;
    negative.threads = -1;
    EXPECT_THROW(count(path, k, default_modulus, negative), std::invalid_argument) << k;
  }
  EXPECT_THROW(count_polynomial(path, -1, 0), std::invalid_argument);
  EXPECT_THROW(count_polynomial_exact(path, -1, 1), std::invalid_argument);
  Control negative;
  negative.threads = -2;
  EXPECT_THROW(Counter{negative}, std::invalid_argument);
}

// A forest of random trees of several sizes, isolated vertices among them, counts as the product
// of its trees' polynomials: modulo a prime with transforms, one without, and 2; truncated, one
// count, and exactly (in base 10 and 16).
TEST(Library, AForestCountsAsTheProductOfItsTrees) {
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    Edges edges;
    std::vector<std::pair<Edges, int>> trees;
    std::int64_t n = 0;
    for (const int size : {1, 2, 3, 40, 1, 300, 7, round * 400 + 1}) {
      const Edges tree = random_tree_from(n, size, rng);
      Edges local;
      for (const auto& [u, v] : tree) {
        local.emplace_back(u - n, v - n);
      }
      trees.emplace_back(local, size);
      edges.insert(edges.end(), tree.begin(), tree.end());
      n += size;
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    const Forest forest(n, edges);
    ASSERT_EQ(forest.size(), n);
    for (const std::uint32_t modulus : {998244353U, 1000000007U, 2U}) {
      Residues expected{1};
      for (const auto& [tree, size] : trees) {
        expected = product(expected, tree_polynomial(tree, size, modulus), modulus);
      }
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(n) + 1);
      EXPECT_EQ(count_polynomial(forest, n + 5, modulus), expected) << "modulus " << modulus;
      const std::int64_t k = n / 3;
      EXPECT_EQ(count_polynomial(forest, k, modulus), Residues(expected.begin(), expected.begin() + k + 1));
      EXPECT_EQ(count(forest, k, modulus), expected[static_cast<std::size_t>(k)]);
    }
    const std::vector<std::string> exact = count_polynomial_exact(forest, n);
    const std::vector<std::string> hexadecimal = count_polynomial_exact(forest, n, 16);
    const Residues residues = count_polynomial(forest, n, 1000000007);
    ASSERT_EQ(exact.size(), residues.size());
    for (std::size_t k = 0; k < exact.size(); ++k) {
      std::uint64_t decimal_residue = 0;
      for (const char digit : exact[k]) {
        decimal_residue = (decimal_residue * 10 + static_cast<std::uint64_t>(digit - '0')) % 1000000007;
      }
      std::uint64_t hexadecimal_residue = 0;
      for (const char digit : hexadecimal[k]) {
        const int value = digit <= '9' ? digit - '0' : digit - 'a' + 10;
        hexadecimal_residue = (hexadecimal_residue * 16 + static_cast<std::uint64_t>(value)) % 1000000007;
      }
      ASSERT_EQ(decimal_residue, residues[k]) << "k = " << k;
      ASSERT_EQ(hexadecimal_residue, residues[k]) << "k = " << k;
    }
  }
}

// The borders: no vertices, only isolated ones, k below 0 and above n.
TEST(Library, EmptyForestsAndKOutOfRange) {
  const Forest nothing(0, {});
  EXPECT_EQ(count_polynomial(nothing, 5), (Residues{1}));
  EXPECT_EQ(count_polynomial_exact(nothing, 5), (std::vector<std::string>{"1"}));
  const Forest scattered(4, {});
  EXPECT_EQ(count_polynomial(scattered, 10), (Residues{1, 0, 0, 0, 0}));
  const Forest path(4, {{0, 1}, {1, 2}, {2, 3}});
  EXPECT_EQ(count_polynomial(path, 4), (Residues{1, 0, 3, 2, 1}));
  EXPECT_EQ(count_polynomial(path, -1), Residues{});
  EXPECT_EQ(count_polynomial_exact(path, -1), std::vector<std::string>{});
  EXPECT_EQ(count(path, 0), 1U);
  EXPECT_EQ(count(path, -1), 0U);
  EXPECT_EQ(count(path, 5), 0U);
  EXPECT_EQ(count(path, 2, 2), 1U);
}

// A stop asked for from the count's own progress ends it with Cancelled, and the same forest
// counts afterwards; progress is told while a large count runs.
TEST(Library, ACountStopsWhenAskedAndTellsItsProgress) {
  std::mt19937 rng(5);
  const int n = 200000;
  const Forest forest(n, random_tree_from(0, n, rng));
  std::atomic<int> reports = 0;
  Control control;
  control.progress = [&](const Progress& progress) {
    EXPECT_LE(progress.vertices_done, progress.vertices);
    EXPECT_EQ(progress.vertices, static_cast<std::uint64_t>(n));
    ++reports;
  };
  control.stop = [&] { return reports >= 3; };
  EXPECT_THROW(count_polynomial(forest, n, 998244353, control), Cancelled);
  EXPECT_THROW(count_polynomial_exact(forest, 50, 10, control), Cancelled);
  reports = 0;
  control.stop = nullptr;
  EXPECT_EQ(count_polynomial(forest, 100, 998244353, control).size(), 101U);
  EXPECT_GT(reports.load(), 0);
}

// An exact count puts its counts together from the residues of its passes once the last pass
// has ended, a step that takes a second for a path of 20 000 vertices: a stop asked for then
// ends the count with Cancelled too. The passes end with a report of all their work and a look at the
// stop, which goes on; at its next look the stop turns true.
TEST(Library, AnExactCountStopsWhilePuttingItsCountsTogether) {
  const int n = 20000;
  Edges edges;
  for (int v = 1; v < n; ++v) {
    edges.emplace_back(v - 1, v);
  }
  const Forest forest(n, edges);
  bool passes_done = false;
  int asked_after = 0;
  Control control;
  control.progress = [&](const Progress& progress) { passes_done = passes_done || progress.done == 1.0; };
  control.stop = [&] {
    asked_after += passes_done ? 1 : 0;
    return asked_after >= 2;
  };
  EXPECT_THROW(count_polynomial_exact(forest, 40, 10, control), Cancelled);
  EXPECT_EQ(asked_after, 2);
}

// Progress tells the share of the work done, never falling, and reaches the end, with every
// vertex done: for the whole polynomial, and over every prime of an exact count.
TEST(Library, ProgressReachesTheEnd) {
  std::mt19937 rng(6);
  const int n = 200000;
  const Forest forest(n, random_tree_from(0, n, rng));
  const Forest smaller(20000, random_tree_from(0, 20000, rng));
  std::vector<Progress> told;
  Control control;
  control.progress = [&](const Progress& progress) { told.push_back(progress); };
  Counter counter(control);
  const auto check = [&](const char* what, std::uint64_t vertices) {
    ASSERT_GT(told.size(), 1U) << what;
    for (std::size_t i = 1; i < told.size(); ++i) {
      EXPECT_GE(told[i].done, told[i - 1].done) << what << ", report " << i;
      EXPECT_LE(told[i].vertices_done, vertices) << what << ", report " << i;
    }
    EXPECT_EQ(told.back().done, 1.0) << what;
    EXPECT_EQ(told.back().vertices_done, vertices) << what;
    EXPECT_EQ(told.back().primes_done, told.back().primes) << what;
    EXPECT_LT(told[told.size() / 2].done, 1.0) << what;
    told.clear();
  };
  counter.count_polynomial(forest, n, 998244353);
  check("whole polynomial", n);
  counter.count_polynomial_exact(smaller, 100);
  check("exact, k up to 100", 20000);
}

// Two threads count at once, each its own forest, over and over, and get what one thread gets:
// engines share no state (run under ThreadSanitizer as well).
TEST(Library, ThreadsCountAtOnceAsOneAfterTheOther) {
  std::mt19937 rng(23);
  const std::vector<Forest> forests = {Forest(3000, random_tree_from(0, 3000, rng)),
                                       Forest(2500, random_tree_from(0, 2500, rng))};
  // 998244353 goes through its own transforms, 1000000007 through the carriers'.
  const std::uint32_t moduli[] = {998244353, 1000000007};
  std::vector<Residues> alone;
  for (std::size_t i = 0; i < 2; ++i) {
    alone.push_back(count_polynomial(forests[i], forests[i].size(), moduli[i]));
  }
  const std::vector<std::string> exact_alone = count_polynomial_exact(forests[1], 200);
  std::vector<Residues> together(2);
  std::vector<std::string> exact_together;
  std::thread other([&] {
    for (int round = 0; round < 3; ++round) {
      together[1] = count_polynomial(forests[1], forests[1].size(), moduli[1]);
      exact_together = count_polynomial_exact(forests[1], 200);
    }
  });
  for (int round = 0; round < 3; ++round) {
    together[0] = count_polynomial(forests[0], forests[0].size(), moduli[0]);
  }
  other.join();
  EXPECT_EQ(together, alone);
  EXPECT_EQ(exact_together, exact_alone);
}

// A count on several threads gives what one thread gives, and is stopped from the calling
// thread; a negative number of threads is refused (run under ThreadSanitizer as well).
TEST(Library, ThreadsOfOneCountGiveItsAnswersAndStop) {
  std::mt19937 rng(24);
  const Forest forest(20000, random_tree_from(0, 20000, rng));
  const Forest small(400, random_tree_from(0, 400, rng));
  const Residues alone = count_polynomial(forest, forest.size(), 998244353);
  const std::vector<std::string> exact_alone = count_polynomial_exact(small, small.size());
  for (const int threads : {0, 2, 3}) {
    Control control;
    control.threads = threads;
    EXPECT_EQ(count_polynomial(forest, forest.size(), 998244353, control), alone) << threads << " threads";
    EXPECT_EQ(count_polynomial_exact(small, small.size(), 10, control), exact_alone) << threads << " threads";
  }
  Control stopped;
  stopped.threads = 2;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  stopped.stop = [&] {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    return true;
  };
  EXPECT_THROW(count_polynomial(forest, forest.size(), 998244353, stopped), Cancelled);
  EXPECT_FALSE(elsewhere);
  Control negative;
  negative.threads = -1;
  EXPECT_THROW(count_polynomial(small, 10, default_modulus, negative), std::invalid_argument);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' allocators keep what is freed for a while, whatever the library does.

/// This process's resident memory, in bytes.
std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

/// Whether a block of 300 MiB that was written and freed is out of this process's resident
/// memory again.
bool freed_memory_goes_back() {
  const std::int64_t before = resident_bytes();
  const std::size_t bytes = std::size_t{300} << 20;
  char* const block = static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) {
    return false;
  }
  std::memset(block, 1, bytes);
  // The block is used: the compiler may not drop it.
  asm volatile("" : : "g"(block) : "memory");
  const std::int64_t held = resident_bytes() - before;
  std::free(block);
  return held >= (std::int64_t{250} << 20) && resident_bytes() - before < (std::int64_t{50} << 20);
}

TEST(Library, CountsLeaveTheProcesssHeapAsItWasUnlessAskedToTuneIt) {
  std::vector<std::pair<int, int>> path;
  for (int v = 1; v < 50000; ++v) {
    path.emplace_back(v - 1, v);
  }
  const Forest large(50000, path);
  const Forest small(3, {{0, 1}, {1, 2}});
  count_polynomial(large, largest_forest);
  count_polynomial_exact(small, 3);
  Control control;
  control.threads = 2;
  Counter(control).count_polynomials(std::vector<Forest>{large, small, large}, largest_forest);
  EXPECT_TRUE(freed_memory_goes_back());
  // Asked for, in a process of its own, the heap keeps what is freed for the next counts.
  EXPECT_EXIT(
      {
        tune_process_heap();
        count_polynomial(large, largest_forest);
        std::exit(freed_memory_goes_back() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace nolone::testing
