// The census of every tree on n vertices, library and tool, against every subset of each tree
// counted, the generator's own lines, and the tool's answers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/census_command.hpp"
#include "nolone/nolone.hpp"
#include "support/all_subsets_count.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

using Tree = std::vector<int>;
using Counts = std::vector<std::uint64_t>;

/// The trees on n vertices, n = 0..12, as the generator's notes list them.
constexpr std::uint64_t TREES_ON[] = {0, 1, 1, 1, 2, 3, 6, 11, 23, 47, 106, 235, 551};

CensusOptions census_of(int n, int part = 0, int parts = 1) {
  CensusOptions options;
  options.n = n;
  options.part = part;
  options.parts = parts;
  return options;
}

/// Each tree a census hands on, with its counts.
struct Handed {
  std::vector<Tree> trees;
  std::vector<Counts> counts;
};

CensusSummary census_handing(CensusOptions options, Handed& handed) {
  options.each_tree = [&handed](ParentArray tree, std::span<const std::uint64_t> counts) {
    handed.trees.emplace_back(tree.begin(), tree.end());
    handed.counts.emplace_back(counts.begin(), counts.end());
  };
  return census(options);
}

/// Every subset of the tree's vertices tried.
Counts subsets_counts(const Tree& tree) {
  std::vector<std::pair<int, int>> edges;
  for (std::size_t i = 1; i < tree.size(); ++i) {
    edges.emplace_back(static_cast<int>(i), tree[i] - 1);
  }
  return all_subsets_counts(static_cast<int>(tree.size()), edges);
}

/// The summary the definitions give for trees with these counts, straight from them: exact
/// sums, and the first `keep` trees of each kind.
CensusSummary expected_summary(int n, const std::vector<Tree>& trees, const std::vector<Counts>& counts,
                               std::size_t keep) {
  CensusSummary summary;
  summary.n = n;
  summary.trees = trees.size();
  summary.generated = trees.size();
  std::vector<unsigned __int128> sums(static_cast<std::size_t>(n) + 1, 0);
  summary.modes.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const Counts& c = counts[t];
    for (int k = 0; k <= n; ++k) {
      sums[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
    }
    if (n < 2) {
      continue;
    }
    // Not unimodal: c_i > c_j < c_l for some 2 <= i < j < l <= n.
    bool valley = false;
    for (int j = 3; j < n; ++j) {
      std::uint64_t left = 0;
      std::uint64_t right = 0;
      for (int i = 2; i < j; ++i)
        left = std::max(left, c[static_cast<std::size_t>(i)]);
      for (int l = j + 1; l <= n; ++l)
        right = std::max(right, c[static_cast<std::size_t>(l)]);
      valley |= left > c[static_cast<std::size_t>(j)] && right > c[static_cast<std::size_t>(j)];
    }
    bool not_concave = false;
    for (int k = 3; k <= n - 1; ++k) {
      const auto at = static_cast<std::size_t>(k);
      not_concave |=
          static_cast<unsigned __int128>(c[at]) * c[at] < static_cast<unsigned __int128>(c[at - 1]) * c[at + 1];
    }
    int mode = 2;
    for (int k = 3; k <= n; ++k) {
      mode = c[static_cast<std::size_t>(k)] > c[static_cast<std::size_t>(mode)] ? k : mode;
    }
    ++summary.modes[static_cast<std::size_t>(mode)];
    if (valley) {
      ++summary.not_unimodal;
      if (summary.not_unimodal_trees.size() < keep)
        summary.not_unimodal_trees.push_back(trees[t]);
    }
    if (not_concave) {
      ++summary.not_log_concave;
      if (summary.not_log_concave_trees.size() < keep)
        summary.not_log_concave_trees.push_back(trees[t]);
    }
  }
  for (const auto sum : sums) {
    std::string digits;
    auto left = sum;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(left % 10)));
      left /= 10;
    } while (left != 0);
    summary.sums.push_back(digits);
  }
  return summary;
}

void expect_same(const CensusSummary& got, const CensusSummary& want, const std::string& where) {
  EXPECT_EQ(got.trees, want.trees) << where;
  EXPECT_EQ(got.generated, want.generated) << where;
  EXPECT_EQ(got.sums, want.sums) << where;
  EXPECT_EQ(got.not_unimodal, want.not_unimodal) << where;
  EXPECT_EQ(got.not_log_concave, want.not_log_concave) << where;
  EXPECT_EQ(got.modes, want.modes) << where;
  EXPECT_EQ(got.not_unimodal_trees, want.not_unimodal_trees) << where;
  EXPECT_EQ(got.not_log_concave_trees, want.not_log_concave_trees) << where;
}

/// The generator's own lines for `arguments`, as parent arrays; none where it is not installed.
std::optional<std::vector<Tree>> generator_lines(const std::string& arguments) {
  FILE* pipe = ::popen(("nauty-gentreeg -q -p " + arguments + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr)
    return std::nullopt;
  std::vector<Tree> trees;
  Tree tree;
  std::string number;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c >= '0' && c <= '9') {
      number += static_cast<char>(c);
      continue;
    }
    if (!number.empty())
      tree.push_back(std::stoi(number));
    number.clear();
    if (c == '\n')
      trees.push_back(std::move(tree)), tree.clear();
  }
  return ::pclose(pipe) == 0 ? std::optional(trees) : std::nullopt;
}

// Every tree of n = 1..12 vertices: the generator's trees in its order, each one's counts those
// of every subset of its vertices, and the sums and tests as the definitions give them. n = 1
// has no count past k = 1, so no mode; n ≤ 3 none that could fall and rise, or fail concavity.
TEST(Census, EveryTreeOfUpTo12VerticesAsEverySubsetCountsIt) {
  for (int n = 1; n <= 12; ++n) {
    Handed handed;
    const CensusSummary summary = census_handing(census_of(n), handed);
    ASSERT_EQ(handed.trees.size(), TREES_ON[n]) << "n = " << n;
    for (std::size_t t = 0; t < handed.trees.size(); ++t) {
      ASSERT_EQ(handed.counts[t], subsets_counts(handed.trees[t])) << "n = " << n << ", tree " << t;
    }
    if (const auto lines = generator_lines(std::to_string(n))) {
      EXPECT_EQ(handed.trees, *lines) << "n = " << n;
    }
    expect_same(summary, expected_summary(n, handed.trees, handed.counts, 3), "n = " + std::to_string(n));
    EXPECT_EQ(summary.n, n);
    EXPECT_EQ(summary.modulus, std::nullopt);
  }
  const CensusSummary one = census(census_of(1));
  EXPECT_EQ(one.sums, (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(one.modes, (std::vector<std::uint64_t>{0, 0}));
  const CensusSummary four = census(census_of(4));
  // The path 1–2–3–4 and the star: 1 0 3 2 1 and 1 0 3 3 1, each largest first at k = 2.
  EXPECT_EQ(four.sums, (std::vector<std::string>{"2", "0", "6", "5", "2"}));
  EXPECT_EQ(four.modes, (std::vector<std::uint64_t>{0, 0, 2, 0, 0}));
}

// Trees of 33 to 64 vertices, counted in 64-bit words and summed in 128 bits: the few of
// diameter n − 2 or more (the path, and a path of n − 1 with a leaf beside), each against the
// library's full count, the sums and tests as the definitions give them.
TEST(Census, TreesOfUpTo64VerticesAgainstTheFullCount) {
  for (const int n : {33, 47, 64}) {
    CensusOptions options = census_of(n);
    options.min_diameter = n - 2;
    Handed handed;
    const CensusSummary summary = census_handing(options, handed);
    EXPECT_EQ(handed.trees.size(), static_cast<std::size_t>(1 + (n - 2) / 2)) << "n = " << n;
    for (std::size_t t = 0; t < handed.trees.size(); ++t) {
      std::vector<std::pair<int, int>> edges;
      for (std::size_t i = 1; i < handed.trees[t].size(); ++i) {
        edges.emplace_back(static_cast<int>(i), handed.trees[t][i] - 1);
      }
      Counter counter;
      const auto full = counter.count_polynomial_in_words(Forest(n, edges), n).value();
      EXPECT_EQ(handed.counts[t], Counts(full.begin(), full.end())) << "n = " << n << ", tree " << t;
    }
    expect_same(summary, expected_summary(n, handed.trees, handed.counts, 3), "n = " + std::to_string(n));
  }
}

// The parts of one n, counted apart, hold every tree once: their trees and tallies add up to
// the whole's, and each part's trees are the generator's own for that part.
TEST(Census, PartsAddUpToTheWhole) {
  for (const int n : {3, 4, 9, 12}) {
    const CensusSummary whole = census(census_of(n));
    for (const int parts : {2, 3, 5}) {
      std::uint64_t trees = 0, not_unimodal = 0, not_log_concave = 0;
      std::vector<std::uint64_t> sums(static_cast<std::size_t>(n) + 1, 0), modes(sums.size(), 0);
      for (int part = 0; part < parts; ++part) {
        Handed handed;
        const CensusSummary piece = census_handing(census_of(n, part, parts), handed);
        EXPECT_EQ(piece.trees, handed.trees.size());
        EXPECT_EQ(piece.generated, piece.trees);
        EXPECT_EQ(piece.part, part);
        EXPECT_EQ(piece.parts, parts);
        if (n > 3) {
          if (const auto lines =
                  generator_lines(std::to_string(n) + " " + std::to_string(part) + "/" + std::to_string(parts))) {
            EXPECT_EQ(handed.trees, *lines) << n << " " << part << "/" << parts;
          }
        }
        trees += piece.trees;
        not_unimodal += piece.not_unimodal;
        not_log_concave += piece.not_log_concave;
        for (std::size_t k = 0; k < sums.size(); ++k) {
          sums[k] += std::stoull(piece.sums[k]);
          modes[k] += piece.modes[k];
        }
      }
      EXPECT_EQ(trees, whole.trees) << "n = " << n << ", parts = " << parts;
      EXPECT_EQ(not_unimodal, whole.not_unimodal);
      EXPECT_EQ(not_log_concave, whole.not_log_concave);
      EXPECT_EQ(modes, whole.modes);
      for (std::size_t k = 0; k < sums.size(); ++k) {
        EXPECT_EQ(std::to_string(sums[k]), whole.sums[k]) << "n = " << n << ", parts = " << parts << ", k = " << k;
      }
    }
  }
}

/// The lines of a gzip-compressed file.
std::vector<std::string> compressed_lines(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  std::vector<std::string> lines;
  std::string line;
  for (int c = gzgetc(file); c != -1; c = gzgetc(file)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  gzclose(file);
  return lines;
}

// Sums modulo a number, trees listed up to a limit, every tree of each kind in the file, and the
// tests on exact counts whatever the modulus.
TEST(Census, ModulusListedTreesAndTheTreesFile) {
  const auto path =
      (std::filesystem::temp_directory_path() / ("census-" + std::to_string(::getpid()) + ".gz")).string();
  for (const std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{1000}}) {
    CensusOptions options = census_of(12);
    options.keep = keep;
    options.modulus = 1000;
    options.kinds_file = path;
    Handed handed;
    const CensusSummary summary = census_handing(options, handed);
    CensusSummary want = expected_summary(12, handed.trees, handed.counts, keep);
    for (std::string& sum : want.sums)
      sum = std::to_string(std::stoull(sum) % 1000);
    expect_same(summary, want, "keep " + std::to_string(keep));
    EXPECT_EQ(summary.modulus, std::optional<std::uint32_t>(1000));
    std::vector<std::string> lines;
    const CensusSummary every = expected_summary(12, handed.trees, handed.counts, handed.trees.size());
    // In the generator's order, a tree of both kinds with a line of each, not-unimodal first.
    for (std::size_t t = 0; t < handed.trees.size(); ++t) {
      const CensusSummary alone = expected_summary(12, {handed.trees[t]}, {handed.counts[t]}, 1);
      for (const auto& [kind, count] :
           {std::pair{"not-unimodal", alone.not_unimodal}, std::pair{"not-log-concave", alone.not_log_concave}}) {
        if (count != 0) {
          std::string line = kind;
          for (const int parent : handed.trees[t]) {
            line += ' ';
            line += std::to_string(parent);
          }
          lines.push_back(line);
        }
      }
    }
    EXPECT_EQ(compressed_lines(path), lines);
    EXPECT_EQ(lines.size(), every.not_unimodal + every.not_log_concave);
  }
  std::filesystem::remove(path);
  CensusOptions unwritable = census_of(5);
  unwritable.kinds_file = "/nonexistent-directory/trees.gz";
  try {
    census(unwritable);
    ADD_FAILURE() << "wrote to a missing directory";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write the trees to '/nonexistent-directory/trees.gz'");
  }
}

// A census stopped through its control, or by its callback throwing, leaves the generator ready
// for the next, which counts as a fresh one.
TEST(Census, StoppedOrFailedCensusLeavesTheNextWhole) {
  const CensusSummary whole = census(census_of(12));
  Control control;
  std::uint64_t told = 0;
  control.progress = [&told](const Progress& progress) { told = progress.forests_done; };
  int asked = 0;
  control.stop = [&asked] { return ++asked == 1; };
  EXPECT_THROW(census(census_of(18), control), Cancelled);
  EXPECT_EQ(told, std::uint64_t{1} << 15);
  expect_same(census(census_of(12)), whole, "after a stop");
  CensusOptions failing = census_of(12);
  failing.each_tree = [](ParentArray, std::span<const std::uint64_t>) { throw std::length_error("enough"); };
  EXPECT_THROW(census(failing), std::length_error);
  expect_same(census(census_of(12)), whole, "after a failure");
}

// Progress tells the trees of a census without bounds before the generator has made them: the
// number known in advance must be the number it makes, and is not told where bounds leave it
// unknown. (Progress is first told after 2^15 trees: these censuses make more.)
TEST(Census, ProgressKnowsTheTreesBeforehand) {
  const auto told_total = [](const CensusOptions& options) {
    Control control;
    std::optional<std::size_t> told;
    control.progress = [&told](const Progress& progress) { told = progress.forests; };
    const CensusSummary summary = census(options, control);
    return std::pair(told, summary.trees);
  };
  for (int n = 17; n <= 19; ++n) {
    const auto [told, trees] = told_total(census_of(n));
    ASSERT_TRUE(told.has_value()) << "n = " << n;
    EXPECT_EQ(*told, trees) << "n = " << n;
  }
  CensusOptions bounded = census_of(19);
  bounded.max_degree = 4;
  const auto [told, trees] = told_total(bounded);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, 0U);
}

/// A census on `control`, its summary and the lines of its kinds file.
std::pair<CensusSummary, std::vector<std::string>> census_with_file(CensusOptions options, const Control& control,
                                                                    const std::string& path) {
  options.kinds_file = path;
  const CensusSummary summary = census(options, control);
  return {summary, compressed_lines(path)};
}

// On any number of threads, or a pool, a census finds what it finds on one: the same sums,
// tests and modes, the same trees kept in the generator's order, and the same kinds file. The
// cases cross the blocks handed between threads (2^15 entries: 2184 trees of 15 vertices), and hold too
// few trees for one block (n = 1..4, parts, bounds that leave few or none); keep 0 or past the
// trees of a block; sums narrow (n ≤ 32) and wide.
TEST(Census, AnyThreadsFindWhatOneThreadFinds) {
  const auto path =
      (std::filesystem::temp_directory_path() / ("census-threads-" + std::to_string(::getpid()) + ".gz")).string();
  const auto with = [](CensusOptions options, auto change) {
    change(options);
    return options;
  };
  const std::vector<CensusOptions> cases = {
      census_of(1),
      census_of(2),
      census_of(3),
      census_of(4),
      census_of(9, 1, 3),
      census_of(15),
      census_of(17, 2, 3),
      with(census_of(16), [](CensusOptions& o) { o.keep = 3000; }),
      with(census_of(16),
           [](CensusOptions& o) {
             o.keep = 0;
             o.modulus = 1009;
           }),
      with(census_of(19), [](CensusOptions& o) { o.max_degree = 3; }),
      with(census_of(12), [](CensusOptions& o) { o.min_diameter = 12; }),
      with(census_of(34),
           [](CensusOptions& o) {
             o.min_diameter = 30;
             o.keep = 100;
           }),
  };
  ThreadPool pool(2);
  for (const CensusOptions& options : cases) {
    const auto [one, one_lines] = census_with_file(options, Control{}, path);
    const std::string name = "n = " + std::to_string(options.n) + ", part " + std::to_string(options.part) + "/" +
                             std::to_string(options.parts);
    for (const int threads : {2, 3, 0, -1}) {
      Control control;
      control.threads = threads;
      control.pool = threads == -1 ? &pool : nullptr;
      const auto [many, many_lines] = census_with_file(options, control, path);
      const std::string where = name + " on " + (threads == -1 ? "a pool" : std::to_string(threads) + " threads");
      expect_same(many, one, where);
      EXPECT_EQ(many.sums.size(), static_cast<std::size_t>(options.n) + 1) << where;
      EXPECT_EQ(many_lines, one_lines) << where;
    }
  }
  std::filesystem::remove(path);
  // A callback told each tree holds the census to one thread, and its trees to the generator's order.
  Handed alone;
  const CensusSummary one = census_handing(census_of(15), alone);
  Handed threaded;
  CensusOptions options = census_of(15);
  options.each_tree = [&threaded](ParentArray tree, std::span<const std::uint64_t> counts) {
    threaded.trees.emplace_back(tree.begin(), tree.end());
    threaded.counts.emplace_back(counts.begin(), counts.end());
  };
  Control control;
  control.threads = 3;
  expect_same(census(options, control), one, "told each tree");
  EXPECT_EQ(threaded.trees, alone.trees);
  EXPECT_EQ(threaded.counts, alone.counts);
}

// A pool whose every thread is busy with another job leaves the calling thread to count alone;
// the census's jobs, started after it is over, find nothing to do.
TEST(Census, BusyPoolLeavesTheCallingThreadToCount) {
  const CensusSummary whole = census(census_of(16));
  ThreadPool pool(1);
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  pool.submit([&](int) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&released] { return released; });
  });
  Control control;
  control.pool = &pool;
  expect_same(census(census_of(16), control), whole, "on a busy pool");
  {
    const std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
}

// On several threads, a stop asked ends the census with Cancelled, whether at the first look or
// later, while blocks are being counted; a kinds file that cannot be written, the control's
// failure, and negative threads come out of it as on one thread; each leaves the next census
// whole.
TEST(Census, ThreadedCensusStopsAndFails) {
  const CensusSummary whole = census(census_of(15));
  for (const int threads : {2, 3}) {
    for (const int stop_at : {1, 3, 20}) {
      Control control;
      control.threads = threads;
      std::uint64_t told = 0;
      control.progress = [&told](const Progress& progress) { told = progress.forests_done; };
      int asked = 0;
      control.stop = [&asked, stop_at] { return ++asked == stop_at; };
      EXPECT_THROW(census(census_of(23), control), Cancelled) << threads << " threads, stop at " << stop_at;
      EXPECT_EQ(asked, stop_at);
      EXPECT_LT(told, std::uint64_t{14828074});
    }
    Control control;
    control.threads = threads;
    CensusOptions full = census_of(18);
    full.kinds_file = "/dev/full";
    try {
      census(full, control);
      ADD_FAILURE() << "wrote to /dev/full";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "cannot write the trees to '/dev/full'");
    }
    control.progress = [](const Progress&) { throw std::length_error("enough"); };
    EXPECT_THROW(census(census_of(21), control), std::length_error);
    Control threaded;
    threaded.threads = threads;
    expect_same(census(census_of(15), threaded), whole, "after a stop or a failure");
  }
  Control negative;
  negative.threads = -1;
  try {
    census(census_of(6), negative);
    ADD_FAILURE() << "ran on -1 threads";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "threads = -1 is negative");
  }
}

TEST(Census, RefusesOptionsOutOfRange) {
  const auto with = [](auto change) {
    CensusOptions options = census_of(6);
    change(options);
    return options;
  };
  const std::vector<std::pair<CensusOptions, std::string>> cases = {
      {census_of(0), "n must lie in 1..64, not 0"},
      {census_of(65), "n must lie in 1..64, not 65"},
      {census_of(6, 2, 2), "part must lie in 0..1, not 2"},
      {census_of(6, 0, 0), "parts must be at least 1, not 0"},
      {with([](CensusOptions& o) { o.modulus = 1; }), "the modulus must lie in 2..2147483647, not 1"},
      {with([](CensusOptions& o) { o.max_degree = -1; }), "the maximum degree must be at least 0, not -1"},
      {with([](CensusOptions& o) { o.min_diameter = -1; }), "the least diameter must be at least 0, not -1"},
  };
  for (const auto& [options, message] : cases) {
    try {
      census(options);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

// The tool prints the library's summary, and its trees listed are parent arrays that
// --format=parents reads back to their counts.
TEST(CensusTool, PrintsTheSummaryAndTreesThatReadBack) {
  for (const auto& [arguments, options] : std::vector<std::pair<std::vector<std::string>, CensusOptions>>{
           {{"--census=10"}, census_of(10)},
           {{"--census", "11", "--part=1/3", "--modulus=97", "--listed=5"},
            [] {
              CensusOptions o = census_of(11, 1, 3);
              o.modulus = 97;
              o.keep = 5;
              return o;
            }()},
           {{"--census=12", "--degree=3", "--diameter=4:"}, [] {
              CensusOptions o = census_of(12);
              o.max_degree = 3;
              o.min_diameter = 4;
              return o;
            }()}}) {
    const ToolRun run = run_tool(NOLONE_EXE, "", arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string want;
    for (const std::string& line : census_lines(census(options)))
      want += line + "\n";
    EXPECT_EQ(run.out, want);
  }
  const ToolRun listed = run_tool(NOLONE_EXE, "", {"--census=9", "--listed=2"});
  std::string trees;
  std::vector<std::string> counted;
  std::size_t from = 0;
  while (from < listed.out.size()) {
    const std::size_t end = listed.out.find('\n', from);
    const std::string line = listed.out.substr(from, end - from);
    from = end + 1;
    if (line.starts_with("tree ")) {
      const std::string tree = line.substr(line.find(' ', 5) + 1);
      trees += tree + "\n";
      std::vector<std::pair<int, int>> edges;
      std::vector<int> parents;
      for (std::size_t at = 0; at < tree.size();) {
        const std::size_t next = tree.find(' ', at);
        parents.push_back(std::stoi(tree.substr(at, next - at)));
        at = next == std::string::npos ? tree.size() : next + 1;
      }
      for (std::size_t i = 1; i < parents.size(); ++i)
        edges.emplace_back(static_cast<int>(i), parents[i] - 1);
      counted.push_back(counts_line(all_subsets_counts(static_cast<int>(parents.size()), edges)));
    }
  }
  ASSERT_FALSE(counted.empty());
  const ToolRun read_back = run_tool(NOLONE_EXE, trees, {"--format=parents", "--exact"});
  std::string want;
  for (const std::string& line : counted)
    want += line + "\n";
  EXPECT_EQ(read_back.out, want);
}

TEST(CensusTool, RefusesABadCensusCommandLine) {
  const std::string see_help = " (see 'nolone --help')\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--census=65"}, "nolone: --census '65' is out of range 1..64" + see_help},
      {{"--census=5", "trees.txt"}, "nolone: --census reads no FILE: 'trees.txt'" + see_help},
      {{"--census=5", "--part=2/2"}, "nolone: --part '2/2' is not R/M with 0 <= R < M <= 2147483647" + see_help},
      {{"--census=5", "--diameter=3"},
       "nolone: --diameter '3' is not LO:HI, LO: or :HI, each in 0..2147483647" + see_help},
      {{"--census=5", "--degree=x"}, "nolone: --degree 'x' is not a whole number in 0..2147483647" + see_help},
      {{"--part=1/2", "--listed=4"}, "nolone: --part needs --census" + see_help},
      {{"--trees-file=t.gz"}, "nolone: --trees-file needs --census" + see_help},
  };
  for (const auto& [arguments, message] : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, "", arguments);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
  }
  const ToolRun unwritable = run_tool(NOLONE_EXE, "", {"--census=5", "--trees-file=/nonexistent-directory/t.gz"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "nolone: census of 5 vertices: cannot write the trees to '/nonexistent-directory/t.gz'\n");
}

}  // namespace
}  // namespace nolone::testing
