// nauty's tree generator inside the process, and the count of trees that follow one another,
// against the full count of each tree by the library's Counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "library/tree_generator.hpp"
#include "library/tree_sequence_count.hpp"
#include "nolone/nolone.hpp"

namespace nolone::testing {
namespace {

/// The trees on n vertices, n = 0..14, as the generator's notes list them.
constexpr std::uint64_t TREES_ON[] = {0, 1, 1, 1, 2, 3, 6, 11, 23, 47, 106, 235, 551, 1301, 3159};

/// The request for the trees on n vertices, one part of them, within bounds.
TreeRequest trees_on(int n, int part = 0, int parts = 1, std::optional<int> degree = {}, std::optional<int> low = {},
                     std::optional<int> high = {}) {
  TreeRequest request;
  request.n = n;
  request.part = part;
  request.parts = parts;
  request.max_degree = degree;
  request.min_diameter = low;
  request.max_diameter = high;
  return request;
}

/// The counts of a parent array (ParentArray's numbering) by the library's Counter, in full.
std::vector<std::uint64_t> full_counts(std::span<const int> parents) {
  std::vector<std::pair<int, int>> edges;
  for (std::size_t i = 1; i < parents.size(); ++i) {
    edges.emplace_back(static_cast<int>(i), parents[i] - 1);
  }
  Counter counter;
  const auto counts =
      counter.count_polynomial_in_words(Forest(static_cast<std::int64_t>(parents.size()), edges), 64).value();
  return {counts.begin(), counts.end()};
}

/// Every tree of a run of the generator, as it hands them on.
std::vector<std::vector<int>> every_tree(const TreeRequest& request, TreeRun* run = nullptr) {
  std::vector<std::vector<int>> trees;
  const TreeRun done = generate_trees(
      request,
      [](void* into, std::span<const int> parents) {
        static_cast<std::vector<std::vector<int>>*>(into)->emplace_back(parents.begin(), parents.end());
        return true;
      },
      &trees);
  if (run != nullptr) {
    *run = done;
  }
  return trees;
}

/// Whether `parents` numbers its vertices as a walk from the root meets them: the root first,
/// and the parent of each other vertex the vertex before it or one of that one's ancestors.
bool numbered_by_walk(const std::vector<int>& parents) {
  if (parents[0] != 0) {
    return false;
  }
  for (std::size_t j = 1; j < parents.size(); ++j) {
    int above = static_cast<int>(j);  // vertex j − 1 of 0..n−1, numbered from 1
    while (above != 0 && above != parents[j]) {
      above = parents[static_cast<std::size_t>(above) - 1];
    }
    if (above == 0) {
      return false;
    }
  }
  return true;
}

/// The first entry where `next` differs from `last`.
int first_difference(const std::vector<int>& last, const std::vector<int>& next) {
  int first = 0;
  while (first < static_cast<int>(next.size()) &&
         last[static_cast<std::size_t>(first)] == next[static_cast<std::size_t>(first)]) {
    ++first;
  }
  return first;
}

TEST(TreeGenerator, MakesEveryTreeNumberedByAWalkEachCountedFromTheLastAsInFull) {
  TreeSequenceCount sequence;
  for (int n = 1; n <= 14; ++n) {
    TreeRun run;
    const auto trees = every_tree(trees_on(n), &run);
    EXPECT_EQ(trees.size(), TREES_ON[n]) << "n = " << n;
    EXPECT_EQ(run.generated, TREES_ON[n]);
    EXPECT_FALSE(run.stopped);
    for (std::size_t t = 0; t < trees.size(); ++t) {
      ASSERT_EQ(trees[t].size(), static_cast<std::size_t>(n));
      ASSERT_TRUE(numbered_by_walk(trees[t])) << "n = " << n << ", tree " << t;
      const int first = t == 0 ? 0 : first_difference(trees[t - 1], trees[t]);
      const auto counts = sequence.count(trees[t], first);
      ASSERT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), full_counts(trees[t]))
          << "n = " << n << ", tree " << t << ", first changed " << first;
    }
  }
}

/// A parent array numbered by a walk from its root, entries from `from` on drawn anew: each
/// vertex's parent the vertex before it or one of that one's ancestors, nearer the root as
/// often as not.
void redraw_from(std::vector<int>& parents, int from, std::mt19937& rng) {
  for (std::size_t j = static_cast<std::size_t>(std::max(from, 1)); j < parents.size(); ++j) {
    int parent = static_cast<int>(j);  // the vertex before j, numbered from 1
    while (parents[static_cast<std::size_t>(parent) - 1] != 0 && rng() % 2 == 0) {
      parent = parents[static_cast<std::size_t>(parent) - 1];
    }
    parents[j] = parent;
  }
}

// Trees of every size up to 64 words (32-bit rows up to 32 vertices, 64-bit beyond), changed from
// a random entry on; the entry given as the first changed is that one, whether or not its value
// changed, so that vertices below it that lost a child, and those above the old and new parents,
// must be counted again.
TEST(TreeSequenceCount, TreesChangedAtRandomCountAsInFull) {
  std::mt19937 rng(2026);
  TreeSequenceCount sequence;
  for (const int n : {1, 2, 3, 4, 5, 8, 13, 22, 31, 32, 33, 40, 63, 64}) {
    std::vector<int> parents(static_cast<std::size_t>(n), 0);
    redraw_from(parents, 1, rng);
    auto counts = sequence.count(parents, 0);
    ASSERT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), full_counts(parents)) << "n = " << n;
    for (int round = 0; round < 300; ++round) {
      // Most often near the end, as the generator changes it.
      const int from = round % 3 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(n))
                                      : std::max(0, n - 1 - static_cast<int>(rng() % 4));
      redraw_from(parents, from, rng);
      counts = sequence.count(parents, from);
      ASSERT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), full_counts(parents))
          << "n = " << n << ", round " << round << ", from " << from;
    }
  }
}

// A tree whose vertex 3 (numbered from 1) moves from under vertex 2 to under the root: vertex 2,
// below the first changed entry, loses its child and must be counted again; so must the root,
// which gains one. And a tree the same as the last.
TEST(TreeSequenceCount, AVertexBelowTheFirstChangedThatLostAChildIsCountedAgain) {
  TreeSequenceCount sequence;
  const std::vector<int> before = {0, 1, 2, 3};  // the path 1–2–3–4
  const std::vector<int> after = {0, 1, 1, 3};   // 1 joined to 2 and 3, 3 to 4: a path again
  const std::vector<int> star = {0, 1, 1, 1};
  sequence.count(before, 0);
  auto counts = sequence.count(after, 2);
  EXPECT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), full_counts(after));
  counts = sequence.count(star, 3);
  EXPECT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), full_counts(star));
  counts = sequence.count(star, 4);
  EXPECT_EQ(std::vector<std::uint64_t>(counts.begin(), counts.end()), (std::vector<std::uint64_t>{1, 0, 3, 3, 1}));
}

TEST(TreeGenerator, BoundsAndPartsSelectTheTreesOfAWholeRun) {
  // Parts: each tree once, in the whole run's set.
  for (const int n : {1, 2, 3, 4, 9, 12}) {
    const auto whole = every_tree(trees_on(n));
    for (const int parts : {2, 3, 7}) {
      std::vector<std::vector<int>> joined;
      for (int part = 0; part < parts; ++part) {
        for (auto& tree : every_tree(trees_on(n, part, parts))) {
          joined.push_back(std::move(tree));
        }
      }
      std::sort(joined.begin(), joined.end());
      auto sorted = whole;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(joined, sorted) << "n = " << n << ", parts = " << parts;
    }
  }
  // Bounds: the whole run's trees that meet them.
  const auto degree_of = [](const std::vector<int>& parents) {
    std::vector<int> degree(parents.size() + 1, 0);
    for (std::size_t j = 1; j < parents.size(); ++j) {
      ++degree[j + 1];
      ++degree[static_cast<std::size_t>(parents[j])];
    }
    return *std::max_element(degree.begin(), degree.end());
  };
  const auto diameter_of = [](const std::vector<int>& parents) {
    // The longest path: through each vertex, its two deepest branches; vertices from the last.
    const std::size_t n = parents.size();
    std::vector<int> deepest(n + 1, 0);
    int longest = 0;
    for (std::size_t j = n; j >= 2; --j) {
      const auto up = static_cast<std::size_t>(parents[j - 1]);
      longest = std::max(longest, deepest[up] + deepest[j] + 1);
      deepest[up] = std::max(deepest[up], deepest[j] + 1);
    }
    return longest;
  };
  for (const int n : {1, 2, 3, 8, 11}) {
    const auto whole = every_tree(trees_on(n));
    using Bound = std::optional<int>;
    const Bound none;
    for (const auto& [degree, low, high] : std::vector<std::tuple<Bound, Bound, Bound>>{{1, none, none},
                                                                                        {2, none, none},
                                                                                        {3, none, none},
                                                                                        {none, 4, none},
                                                                                        {none, none, 3},
                                                                                        {3, 3, 5},
                                                                                        {0, none, none},
                                                                                        {none, 6, 5}}) {
      std::vector<std::vector<int>> meeting;
      for (const auto& tree : whole) {
        const int diameter = diameter_of(tree);
        if (degree_of(tree) <= degree.value_or(n) && diameter >= low.value_or(0) && diameter <= high.value_or(n)) {
          meeting.push_back(tree);
        }
      }
      auto bounded = every_tree(trees_on(n, 0, 1, degree, low, high));
      std::sort(bounded.begin(), bounded.end());
      std::sort(meeting.begin(), meeting.end());
      EXPECT_EQ(bounded, meeting) << "n = " << n << ", degree " << degree.value_or(-1) << ", diameter "
                                  << low.value_or(-1) << ":" << high.value_or(-1);
    }
  }
}

TEST(TreeGenerator, StopsWhereTheVisitorSaysAndRunsWholeAfter) {
  const auto whole = every_tree(trees_on(12));
  for (const int stop_at : {1, 5, 200, 551}) {
    std::pair<std::vector<std::vector<int>>, int> seen{{}, stop_at};
    const TreeRun stopped = generate_trees(
        trees_on(12),
        [](void* into, std::span<const int> parents) {
          auto& [trees, stop] = *static_cast<std::pair<std::vector<std::vector<int>>, int>*>(into);
          trees.emplace_back(parents.begin(), parents.end());
          return static_cast<int>(trees.size()) < stop;
        },
        &seen);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.generated, static_cast<std::uint64_t>(stop_at));
    EXPECT_EQ(seen.first, std::vector<std::vector<int>>(whole.begin(), whole.begin() + stop_at));
    // The next run starts afresh.
    TreeRun run;
    EXPECT_EQ(every_tree(trees_on(12), &run), whole);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.generated, 551U);
  }
}

TEST(TreeGenerator, OneRunAtATime) {
  std::string message;
  generate_trees(
      trees_on(5),
      [](void* into, std::span<const int>) {
        try {
          generate_trees(
              trees_on(4), [](void*, std::span<const int>) { return true; }, nullptr);
        } catch (const CensusBusy& busy) {
          *static_cast<std::string*>(into) = busy.what();
        }
        return false;
      },
      &message);
  EXPECT_EQ(message, "another census is running in this process");
  EXPECT_EQ(every_tree(trees_on(6)).size(), 6U);
}

TEST(TreeGenerator, RefusesArgumentsOutOfRange) {
  const std::vector<std::pair<TreeRequest, std::string>> cases = {
      {trees_on(0), "n must lie in 1..128, not 0"},
      {trees_on(129), "n must lie in 1..128, not 129"},
      {trees_on(5, 0, 0), "parts must be at least 1, not 0"},
      {trees_on(5, 3, 3), "part must lie in 0..2, not 3"},
      {trees_on(5, -1, 3), "part must lie in 0..2, not -1"},
      {trees_on(5, 0, 1, -1), "the maximum degree must be at least 0, not -1"},
      {trees_on(5, 0, 1, {}, -2), "the least diameter must be at least 0, not -2"},
      {trees_on(5, 0, 1, {}, {}, -1), "the greatest diameter must be at least 0, not -1"},
  };
  for (const auto& [request, message] : cases) {
    try {
      every_tree(request);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

}  // namespace
}  // namespace nolone::testing
