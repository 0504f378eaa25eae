// The census of every tree on n vertices: nauty's tree generator inside the process, each tree
// counted from the last, its counts summed and tested, and the trees of each kind kept or written.
// Time: the generator's ~15 ns a tree of 22 vertices, the count's changed vertices, and one pass
// over the counts.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/small_rows.hpp"
#include "library/tree_generator.hpp"
#include "library/tree_sequence_count.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

namespace {

/// The trees on n vertices, n = 1..40, as the generator's own notes list them: what a census of
/// every tree without bounds makes over all its parts.
constexpr std::array<std::uint64_t, 41> TREES_ON = {0,
                                                    1,
                                                    1,
                                                    1,
                                                    2,
                                                    3,
                                                    6,
                                                    11,
                                                    23,
                                                    47,
                                                    106,
                                                    235,
                                                    551,
                                                    1301,
                                                    3159,
                                                    7741,
                                                    19320,
                                                    48629,
                                                    123867,
                                                    317955,
                                                    823065,
                                                    2144505,
                                                    5623756,
                                                    14828074,
                                                    39299897,
                                                    104636890,
                                                    279793450,
                                                    751065460,
                                                    2023443032,
                                                    5469566585,
                                                    14830871802,
                                                    40330829030,
                                                    109972410221,
                                                    300628862480,
                                                    823779631721,
                                                    2262366343746,
                                                    6226306037178,
                                                    17169677490714,
                                                    47436313524262,
                                                    131290543779126,
                                                    363990257783343};

/// Trees counted between two looks at the control: a few milliseconds' worth.
constexpr std::uint64_t TREES_BETWEEN_LOOKS = std::uint64_t{1} << 15;

/// The trees whose narrow sums are added up before they are added into the exact ones, less 1.
constexpr std::uint64_t NARROW_SPAN = (std::uint64_t{1} << 32) - 1;

/// `value` in decimal.
std::string decimal(Word128 value) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

/// A gzip-compressed file written a line at a time, closed when done with.
class CompressedLines {
 public:
  explicit CompressedLines(const std::string& path) : path_(path), file_(gzopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      fail();
    }
  }
  ~CompressedLines() {
    if (file_ != nullptr) {
      gzclose(file_);
    }
  }
  CompressedLines(const CompressedLines&) = delete;
  CompressedLines& operator=(const CompressedLines&) = delete;

  void write(const std::string& line) {
    if (gzwrite(file_, line.data(), static_cast<unsigned>(line.size())) != static_cast<int>(line.size())) {
      fail();
    }
  }

  /// Writes what is buffered and closes the file. @throws std::runtime_error when it cannot
  void close() {
    gzFile file = file_;
    file_ = nullptr;
    if (gzclose(file) != Z_OK) {
      fail();
    }
  }

 private:
  [[noreturn]] void fail() const { throw std::runtime_error("cannot write the trees to '" + path_ + "'"); }

  std::string path_;
  gzFile file_;
};

/// A census as it goes: the count of the last tree and what the counts so far add up to.
struct CensusRun {
  CensusRun(const CensusOptions& census_options, const Control& census_control)
      : options(census_options), control(&census_control), n(census_options.n) {}

  const CensusOptions& options;
  const Control* control;
  int n;
  TreeSequenceCount counter;
  /// The last tree counted, to find where the next differs.
  std::array<int, largest_census> last{};
  bool first_tree = true;
  std::array<Word128, largest_census + 1> sums{};
  /// For n ≤ 32, whose counts are below 2^32: sums in 64 bits, added into `sums` every
  /// NARROW_SPAN + 1 trees and at the end.
  bool narrow = n <= 32;
  std::array<std::uint64_t, largest_census + 1> narrow_sums{};
  std::uint64_t trees = 0;
  std::uint64_t not_unimodal = 0;
  std::uint64_t not_log_concave = 0;
  std::array<std::uint64_t, largest_census + 1> modes{};
  std::vector<std::vector<int>> not_unimodal_trees;
  std::vector<std::vector<int>> not_log_concave_trees;
  std::unique_ptr<CompressedLines> kinds_file;
  std::uint64_t next_look = TREES_BETWEEN_LOOKS;
  /// Whether the control asked to stop, and what a tree's handling threw.
  bool cancelled = false;
  std::exception_ptr failure;

  /// Keeps or writes a tree of `kind`.
  void keep(ParentArray tree, const char* kind, std::vector<std::vector<int>>& kept) {
    if (kept.size() < options.keep) {
      kept.emplace_back(tree.begin(), tree.end());
    }
    if (kinds_file) {
      std::string line = kind;
      for (const int parent : tree) {
        line += ' ';
        line += std::to_string(parent);
      }
      line += '\n';
      kinds_file->write(line);
    }
  }

  /// Tells the control where the census stands: false where it asks to stop.
  bool look() {
    next_look = trees + TREES_BETWEEN_LOOKS;
    if (control->progress) {
      Progress progress;
      progress.forests_done = trees;
      const bool known = !options.max_degree && !options.min_diameter && !options.max_diameter &&
                         n < static_cast<int>(TREES_ON.size());
      progress.forests = known ? static_cast<std::size_t>(TREES_ON[static_cast<std::size_t>(n)]) : 0;
      if (known && options.parts == 1) {
        progress.done = std::min(1.0, static_cast<double>(trees) / static_cast<double>(progress.forests));
      }
      control->progress(progress);
    }
    return !(control->stop && control->stop());
  }

  /// Counts, sums and tests one tree: false to stop.
  bool visit(ParentArray tree) {
    // The first entry that differs from the last tree's, two entries at a compare.
    int first = 0;
    if (!first_tree) {
      const auto pair_at = [](const int* entries) {
        std::uint64_t pair;
        std::memcpy(&pair, entries, sizeof pair);
        return pair;
      };
      while (first + 2 <= n && pair_at(tree.data() + first) == pair_at(last.data() + first)) {
        first += 2;
      }
      while (first < n && tree[static_cast<std::size_t>(first)] == last[static_cast<std::size_t>(first)]) {
        ++first;
      }
    }
    first_tree = false;
    std::copy(tree.begin() + first, tree.end(), last.begin() + first);
    const std::span<const std::uint64_t> counts = counter.count(tree, first);
    ++trees;
    if (narrow) {
      // Each count below C(32, 16) < 2^30: 2^32 trees' sum below 2^62.
      for (int k = 0; k <= n; ++k) {
        narrow_sums[static_cast<std::size_t>(k)] += counts[static_cast<std::size_t>(k)];
      }
      if ((trees & NARROW_SPAN) == 0) [[unlikely]] {
        add_narrow_sums();
      }
    } else {
      for (int k = 0; k <= n; ++k) {
        // Below 2^40 trees, each count below 2^64: no sum reaches 2^104.
        sums[static_cast<std::size_t>(k)] += counts[static_cast<std::size_t>(k)];
      }
    }
    if (n >= 2) {
      // From k = 2 on, every count is positive: a tree of 2 ≤ k ≤ n vertices holds a subtree of
      // k, each of its vertices beside another.
      std::uint64_t largest = counts[2];
      int mode = 2;
      bool fell = false;
      bool rose_after = false;
      for (int k = 3; k <= n; ++k) {
        const std::uint64_t here = counts[static_cast<std::size_t>(k)];
        const std::uint64_t before = counts[static_cast<std::size_t>(k) - 1];
        if (here > largest) {
          largest = here;
          mode = k;
        }
        rose_after |= fell && here > before;
        fell |= here < before;
      }
      ++modes[static_cast<std::size_t>(mode)];
      const bool concave = narrow ? log_concave<std::uint64_t>(counts) : log_concave<Word128>(counts);
      if (rose_after || !concave) [[unlikely]] {
        if (!tally_kinds(tree, rose_after, !concave)) {
          return false;
        }
      }
    }
    if (options.each_tree || trees >= next_look) [[unlikely]] {
      return tell(tree, counts);
    }
    return true;
  }

  /// Whether c_k² ≥ c_{k−1}·c_{k+1} for every 3 ≤ k ≤ n − 1, the products in `Product`: 64 bits
  /// for counts below 2^32, 128 for any below 2^64. Most trees fail at a small k.
  template <typename Product>
  bool log_concave(std::span<const std::uint64_t> counts) const {
    for (int k = 3; k < n; ++k) {
      const auto at = static_cast<std::size_t>(k);
      if (Product{counts[at]} * counts[at] < Product{counts[at - 1]} * counts[at + 1]) {
        return false;
      }
    }
    return true;
  }

  /// Adds the narrow sums into the exact ones, and clears them.
  void add_narrow_sums() {
    for (int k = 0; k <= n; ++k) {
      sums[static_cast<std::size_t>(k)] += narrow_sums[static_cast<std::size_t>(k)];
      narrow_sums[static_cast<std::size_t>(k)] = 0;
    }
  }

  bool tally_kinds(ParentArray tree, bool rose_after, bool not_concave) {
    try {
      if (rose_after) {
        ++not_unimodal;
        keep(tree, "not-unimodal", not_unimodal_trees);
      }
      if (not_concave) {
        ++not_log_concave;
        keep(tree, "not-log-concave", not_log_concave_trees);
      }
      return true;
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  }

  bool tell(ParentArray tree, std::span<const std::uint64_t> counts) {
    try {
      if (options.each_tree) {
        options.each_tree(tree, counts);
      }
      if (trees >= next_look && !look()) {
        cancelled = true;
        return false;
      }
      return true;
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  }
};

bool visit_tree(void* run, ParentArray tree) { return static_cast<CensusRun*>(run)->visit(tree); }

}  // namespace

CensusSummary census(const CensusOptions& options) { return census(options, Control{}); }

CensusSummary census(const CensusOptions& options, const Control& control) {
  if (options.n < 1 || options.n > largest_census) {
    throw std::invalid_argument("n must lie in 1.." + std::to_string(largest_census) + ", not " +
                                std::to_string(options.n));
  }
  if (options.modulus && (*options.modulus < smallest_modulus || *options.modulus > largest_modulus)) {
    throw std::invalid_argument("the modulus must lie in " + std::to_string(smallest_modulus) + ".." +
                                std::to_string(largest_modulus) + ", not " + std::to_string(*options.modulus));
  }
  const TreeRequest request{options.n,          options.part,         options.parts,
                            options.max_degree, options.min_diameter, options.max_diameter};
  check_tree_request(request);
  auto run = std::make_unique<CensusRun>(options, control);
  if (!options.kinds_file.empty()) {
    run->kinds_file = std::make_unique<CompressedLines>(options.kinds_file);
  }
  const TreeRun generated = generate_trees(request, visit_tree, run.get());
  if (run->failure) {
    std::rethrow_exception(run->failure);
  }
  if (run->cancelled) {
    throw Cancelled();
  }
  if (run->kinds_file) {
    run->kinds_file->close();
  }
  run->add_narrow_sums();
  CensusSummary summary;
  summary.n = options.n;
  summary.part = options.part;
  summary.parts = options.parts;
  summary.trees = run->trees;
  summary.generated = generated.generated;
  summary.modulus = options.modulus;
  for (int k = 0; k <= options.n; ++k) {
    const Word128 sum = run->sums[static_cast<std::size_t>(k)];
    summary.sums.push_back(decimal(options.modulus ? sum % *options.modulus : sum));
  }
  summary.not_unimodal = run->not_unimodal;
  summary.not_log_concave = run->not_log_concave;
  summary.modes.assign(run->modes.begin(), run->modes.begin() + options.n + 1);
  summary.not_unimodal_trees = std::move(run->not_unimodal_trees);
  summary.not_log_concave_trees = std::move(run->not_log_concave_trees);
  return summary;
}

}  // namespace nolone
