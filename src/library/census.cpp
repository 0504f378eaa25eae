// The census of every tree on n vertices: nauty's tree generator inside the process, each tree
// counted from the last, its counts summed and tested, and the trees of each kind kept or written.
// Time: the generator's ~15 ns a tree of 22 vertices, the count's changed vertices, and one pass
// over the counts.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/task_pool.hpp"
#include "library/small_rows.hpp"
#include "library/tree_generator.hpp"
#include "library/tree_sequence_count.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

namespace {

/// The largest n whose number of trees trees_on gives: every such number fits 64 bits, and every
/// sum its formula takes 128.
constexpr int LARGEST_KNOWN = 40;

/// The trees on n unlabelled vertices, 1 ≤ n ≤ LARGEST_KNOWN: what a census of every tree
/// without bounds makes over all its parts, known before the generator runs. By Otter's formula
/// over the rooted trees r(m): t(n) = r(n) − (Σ r(i)·r(n − i) over 0 < i < n, less r(n/2) for
/// even n) / 2, where (m − 1)·r(m) = Σ_{k=1}^{m−1} (Σ_{d | k} d·r(d))·r(m − k).
/// Time: O(n²) once; r(40) < 2^56, so every product and sum of two stays below 2^128.
std::uint64_t trees_on(int n) {
  const auto vertices = static_cast<std::size_t>(n);
  std::array<Word128, LARGEST_KNOWN + 1> rooted{};
  std::array<Word128, LARGEST_KNOWN + 1> divisor_sums{};
  rooted[1] = 1;
  for (std::size_t m = 2; m <= vertices; ++m) {
    const std::size_t k_last = m - 1;
    for (std::size_t d = 1; d <= k_last; ++d) {
      if (k_last % d == 0) {
        divisor_sums[k_last] += static_cast<Word128>(d) * rooted[d];
      }
    }
    Word128 sum = 0;
    for (std::size_t k = 1; k < m; ++k) {
      sum += divisor_sums[k] * rooted[m - k];
    }
    rooted[m] = sum / static_cast<Word128>(m - 1);
  }
  Word128 pairs = 0;
  for (std::size_t i = 1; i < vertices; ++i) {
    pairs += rooted[i] * rooted[vertices - i];
  }
  if (vertices % 2 == 0) {
    pairs -= rooted[vertices / 2];
  }
  return static_cast<std::uint64_t>(rooted[vertices] - pairs / 2);
}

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

/// What the counts of a run of trees add up to: a whole census's, or one block's.
struct CensusTally {
  CensusTally(int vertices, std::size_t kept_of_each, bool write_kinds)
      : n(vertices), keep(kept_of_each), writes_kinds(write_kinds) {}

  int n;
  std::size_t keep;
  /// Whether the trees of each kind are written, as lines in `kind_lines`.
  bool writes_kinds;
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
  /// The lines of the trees of each kind not yet written, in the generator's order.
  std::string kind_lines;

  /// Sums and tests the counts of `tree`. @throws std::bad_alloc
  void add(ParentArray tree, std::span<const std::uint64_t> counts) {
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
      if (rose_after) [[unlikely]] {
        ++not_unimodal;
        keep_tree(tree, "not-unimodal", not_unimodal_trees);
      }
      if (!concave) [[unlikely]] {
        ++not_log_concave;
        keep_tree(tree, "not-log-concave", not_log_concave_trees);
      }
    }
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

  /// Keeps a tree of `kind`, and its line when the trees are written.
  void keep_tree(ParentArray tree, const char* kind, std::vector<std::vector<int>>& kept) {
    if (kept.size() < keep) {
      kept.emplace_back(tree.begin(), tree.end());
    }
    if (writes_kinds) {
      kind_lines += kind;
      for (const int parent : tree) {
        kind_lines += ' ';
        kind_lines += std::to_string(parent);
      }
      kind_lines += '\n';
    }
  }

  /// Adds the narrow sums into the exact ones, and clears them.
  void add_narrow_sums() {
    for (int k = 0; k <= n; ++k) {
      sums[static_cast<std::size_t>(k)] += narrow_sums[static_cast<std::size_t>(k)];
      narrow_sums[static_cast<std::size_t>(k)] = 0;
    }
  }

  /// Adds the tally of the trees that follow this one's, whose kind lines are written already.
  /// A block's trees, below 2^32, leave its narrow sums below 2^62 (as in `add`).
  void add_after(const CensusTally& later) {
    for (int k = 0; k <= n; ++k) {
      const auto at = static_cast<std::size_t>(k);
      sums[at] += later.sums[at];
      sums[at] += later.narrow_sums[at];
      modes[at] += later.modes[at];
    }
    trees += later.trees;
    not_unimodal += later.not_unimodal;
    not_log_concave += later.not_log_concave;
    for (std::size_t i = 0; i < later.not_unimodal_trees.size() && not_unimodal_trees.size() < keep; ++i) {
      not_unimodal_trees.push_back(later.not_unimodal_trees[i]);
    }
    for (std::size_t i = 0; i < later.not_log_concave_trees.size() && not_log_concave_trees.size() < keep; ++i) {
      not_log_concave_trees.push_back(later.not_log_concave_trees[i]);
    }
  }

  /// Empties it for the next block.
  void clear() {
    sums.fill(0);
    narrow_sums.fill(0);
    modes.fill(0);
    trees = 0;
    not_unimodal = 0;
    not_log_concave = 0;
    not_unimodal_trees.clear();
    not_log_concave_trees.clear();
    kind_lines.clear();
  }
};

/// The first entry of `tree` (n entries) that differs from `last`'s, two entries at a compare.
int first_difference(const int* tree, const int* last, int n) {
  const auto pair_at = [](const int* entries) {
    std::uint64_t pair;
    std::memcpy(&pair, entries, sizeof pair);
    return pair;
  };
  int first = 0;
  while (first + 2 <= n && pair_at(tree + first) == pair_at(last + first)) {
    first += 2;
  }
  while (first < n && tree[first] == last[first]) {
    ++first;
  }
  return first;
}

/// Tells `control` that `trees` are counted: false where it asks to stop.
bool look(const CensusOptions& options, const Control& control, std::uint64_t trees) {
  if (control.progress) {
    Progress progress;
    progress.forests_done = trees;
    const int n = options.n;
    const bool known =
        !options.max_degree && !options.min_diameter && !options.max_diameter && n <= LARGEST_KNOWN;
    progress.forests = known ? static_cast<std::size_t>(trees_on(n)) : 0;
    if (known && options.parts == 1) {
      progress.done = std::min(1.0, static_cast<double>(trees) / static_cast<double>(progress.forests));
    }
    control.progress(progress);
  }
  return !(control.stop && control.stop());
}

/// Writes the kind lines gathered, when there is a file to write them to, and clears them.
void write_kind_lines(CompressedLines* file, std::string& lines) {
  if (file != nullptr && !lines.empty()) {
    file->write(lines);
  }
  lines.clear();
}

/// The kind lines held before they are written, in bytes.
constexpr std::size_t KIND_LINES_HELD = std::size_t{1} << 16;

/// A census on the calling thread alone: each tree counted from the last as the generator hands
/// it on.
struct CensusRun {
  CensusRun(const CensusOptions& census_options, const Control& census_control, CompressedLines* file)
      : options(census_options),
        control(&census_control),
        n(census_options.n),
        kinds_file(file),
        tally(census_options.n, census_options.keep, file != nullptr) {}

  const CensusOptions& options;
  const Control* control;
  int n;
  CompressedLines* kinds_file;
  TreeSequenceCount counter;
  /// The last tree counted, to find where the next differs.
  std::array<int, largest_census> last{};
  bool first_tree = true;
  CensusTally tally;
  std::uint64_t next_look = TREES_BETWEEN_LOOKS;
  /// Whether the control asked to stop, and what a tree's handling threw.
  bool cancelled = false;
  std::exception_ptr failure;

  /// Counts, sums and tests one tree: false to stop. Nothing is thrown through the generator.
  bool visit(ParentArray tree) {
    try {
      const int first = first_tree ? 0 : first_difference(tree.data(), last.data(), n);
      first_tree = false;
      std::copy(tree.begin() + first, tree.end(), last.begin() + first);
      const std::span<const std::uint64_t> counts = counter.count(tree, first);
      tally.add(tree, counts);
      if (tally.kind_lines.size() >= KIND_LINES_HELD) [[unlikely]] {
        write_kind_lines(kinds_file, tally.kind_lines);
      }
      if (options.each_tree) [[unlikely]] {
        options.each_tree(tree, counts);
      }
      if (tally.trees >= next_look) [[unlikely]] {
        next_look = tally.trees + TREES_BETWEEN_LOOKS;
        if (!look(options, *control, tally.trees)) {
          cancelled = true;
          return false;
        }
      }
      return true;
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  }
};

bool visit_tree(void* run, ParentArray tree) { return static_cast<CensusRun*>(run)->visit(tree); }

/// The parent arrays' entries in a block that the generator hands to a counting thread, 128 KB:
/// 1489 trees of 22 vertices, a fifth of a millisecond's count against a few microseconds to hand
/// them on.
constexpr std::size_t BLOCK_ENTRIES = std::size_t{1} << 15;

/// The blocks handed on and not yet added up, for each thread: room for every thread to find a
/// block waiting while the calling thread waits for an earlier one.
constexpr std::size_t BLOCKS_A_THREAD = 3;

/// Progress is told, and stop asked, at most this often while the threads count.
constexpr std::chrono::milliseconds LOOK_INTERVAL{4};

/// Trees from the generator, counted on their own by whichever thread takes them.
struct Block {
  explicit Block(const CensusOptions& options) : tally(options.n, options.keep, !options.kinds_file.empty()) {}

  /// The trees' parent arrays, n entries each, one after another.
  std::vector<int> parents;
  std::size_t trees = 0;
  /// What the trees' counts add up to, and what counting them threw.
  CensusTally tally;
  std::exception_ptr failure;
  /// Under the queue's mutex: counted (or failed), ready to merge.
  bool done = false;
};

/// What the generating thread and the counting threads share: held by the jobs too, as a busy
/// pool may start one after the census is over. Block b lies in slot b mod slots.size(), where it
/// stays from when the generator fills it until it is merged.
struct BlockQueue {
  BlockQueue(const CensusOptions& options, std::size_t slot_count)
      : n(options.n), block_trees(BLOCK_ENTRIES / static_cast<std::size_t>(options.n)) {
    slots.reserve(slot_count);
    for (std::size_t i = 0; i < slot_count; ++i) {
      slots.emplace_back(options);
      slots.back().parents.resize(block_trees * static_cast<std::size_t>(n));
    }
  }

  Block& slot(std::uint64_t block) { return slots[static_cast<std::size_t>(block % slots.size())]; }

  int n;
  /// The trees a full block holds.
  std::size_t block_trees;
  std::vector<Block> slots;
  std::mutex mutex;
  /// Told when a block is handed on, and when the census ends or the generator is done.
  std::condition_variable work_ready;
  /// Told when a block is counted, and when a job ends.
  std::condition_variable block_done;
  /// Under the mutex: the blocks handed on, and the blocks taken to be counted, in order.
  std::uint64_t handed = 0;
  std::uint64_t taken = 0;
  /// Under the mutex: whether the generator is done, so that no block will come; whether the
  /// census is over, after which no block is taken and a job that starts does nothing; and the
  /// jobs counting now.
  bool generated = false;
  bool over = false;
  int running = 0;
};

/// Counts the trees of `block`, the first whole and each other from the one before, into its
/// tally, or records what that threw.
void count_block(Block& block, int n, TreeSequenceCount& counter) {
  try {
    block.tally.clear();
    const std::size_t stride = static_cast<std::size_t>(n);
    for (std::size_t t = 0; t < block.trees; ++t) {
      const int* tree = block.parents.data() + t * stride;
      const int first = t == 0 ? 0 : first_difference(tree, tree - stride, n);
      const ParentArray parents(tree, stride);
      block.tally.add(parents, counter.count(parents, first));
    }
  } catch (...) {
    block.failure = std::current_exception();
  }
}

/// A job: counts the blocks handed on, in turn with the other threads, until the generator is
/// done and no block is left, or the census is over.
void count_blocks(BlockQueue& queue) {
  std::unique_lock lock(queue.mutex);
  if (queue.over) {
    // The census's caller may have returned: nothing but the queue is left.
    return;
  }
  ++queue.running;
  // Made before the first block: its rows grow to the trees' size on the first count.
  TreeSequenceCount counter;
  for (;;) {
    queue.work_ready.wait(lock, [&queue] { return queue.over || queue.generated || queue.taken < queue.handed; });
    if (queue.over || queue.taken == queue.handed) {
      break;
    }
    Block& block = queue.slot(queue.taken++);
    lock.unlock();
    count_block(block, queue.n, counter);
    lock.lock();
    block.done = true;
    queue.block_done.notify_all();
  }
  --queue.running;
  queue.block_done.notify_all();
}

/// A census on several threads: the calling thread runs the generator, which fills blocks of
/// trees; counting threads (and the calling thread, while the blocks in hand are as many as it
/// may hold) count them; the calling thread adds the blocks' tallies in the generator's order,
/// writes their kind lines, and looks at the control.
class ThreadedCensus {
 public:
  ThreadedCensus(const CensusOptions& census_options, const Control& census_control, CompressedLines* file, int threads)
      : options_(census_options),
        control_(census_control),
        kinds_file_(file),
        queue_(std::make_shared<BlockQueue>(census_options, BLOCKS_A_THREAD * static_cast<std::size_t>(threads))),
        total_(census_options.n, census_options.keep, file != nullptr) {}

  /// Ends the census: no block is taken after this, and it returns when no job counts one.
  ~ThreadedCensus() {
    std::unique_lock lock(queue_->mutex);
    queue_->over = true;
    queue_->work_ready.notify_all();
    queue_->block_done.wait(lock, [this] { return queue_->running == 0; });
  }
  ThreadedCensus(const ThreadedCensus&) = delete;
  ThreadedCensus& operator=(const ThreadedCensus&) = delete;

  /// Has `pool` run `jobs` counting jobs.
  template <typename Pool>
  void start_jobs(Pool& pool, int jobs) {
    for (int job = 0; job < jobs; ++job) {
      pool.submit([queue = queue_](int /*thread*/) { count_blocks(*queue); });
    }
  }

  /// Runs the generator for `request` and counts its trees to the end.
  /// @throws what a block's count, the kinds file or the control threw; Cancelled
  std::uint64_t run(const TreeRequest& request) {
    next_look_ = std::chrono::steady_clock::now() + LOOK_INTERVAL;
    const TreeRun generated = generate_trees(request, visit_tree, this);
    if (!failure_ && !cancelled_) {
      try {
        finish();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    if (cancelled_) {
      throw Cancelled();
    }
    return generated.generated;
  }

  CensusTally& total() { return total_; }

 private:
  static bool visit_tree(void* run, ParentArray tree) { return static_cast<ThreadedCensus*>(run)->visit(tree); }

  /// Puts a tree in the block being filled, and hands the block on when full: false to stop.
  /// Nothing is thrown through the generator.
  bool visit(ParentArray tree) {
    try {
      Block& block = queue_->slot(handed_);
      std::copy(tree.begin(), tree.end(),
                block.parents.begin() + static_cast<std::ptrdiff_t>(block.trees * tree.size()));
      if (++block.trees < queue_->block_trees) {
        return true;
      }
      hand_on();
      // Room for the next block: fewer blocks handed on and not merged than the slots.
      while (handed_ - merged_ == queue_->slots.size()) {
        if (!serve()) {
          return false;
        }
      }
      queue_->slot(handed_).trees = 0;
      return look_when_due();
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  /// Hands the block being filled to the counting threads.
  void hand_on() {
    {
      const std::lock_guard lock(queue_->mutex);
      queue_->slot(handed_).done = false;
      queue_->slot(handed_).failure = nullptr;
      queue_->handed = ++handed_;
    }
    queue_->work_ready.notify_one();
  }

  /// After the generator: hands on the last block, and merges every block.
  void finish() {
    if (queue_->slot(handed_).trees > 0) {
      hand_on();
    }
    {
      const std::lock_guard lock(queue_->mutex);
      queue_->generated = true;
    }
    queue_->work_ready.notify_all();
    while (merged_ < handed_) {
      if (!serve()) {
        return;
      }
    }
  }

  /// Merges the next block when it is counted; else counts a block waiting itself; else waits
  /// for a block a little. Then looks at the control when due: false to stop.
  bool serve() {
    std::unique_lock lock(queue_->mutex);
    Block& next = queue_->slot(merged_);
    if (next.done) {
      lock.unlock();
      merge(next);
    } else if (queue_->taken < queue_->handed) {
      Block& block = queue_->slot(queue_->taken++);
      lock.unlock();
      count_block(block, options_.n, counter_);
      lock.lock();
      block.done = true;
    } else {
      queue_->block_done.wait_for(lock, LOOK_INTERVAL);
    }
    if (lock.owns_lock()) {
      lock.unlock();
    }
    return look_when_due();
  }

  /// Adds a counted block to the total and writes its kind lines. @throws what its count threw
  void merge(Block& block) {
    if (block.failure) {
      std::rethrow_exception(block.failure);
    }
    total_.add_after(block.tally);
    write_kind_lines(kinds_file_, block.tally.kind_lines);
    ++merged_;
  }

  /// Tells the control the trees merged when LOOK_INTERVAL has passed: false where it asks to stop.
  bool look_when_due() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_look_) {
      return true;
    }
    next_look_ = now + LOOK_INTERVAL;
    if (!look(options_, control_, total_.trees)) {
      cancelled_ = true;
      return false;
    }
    return true;
  }

  const CensusOptions& options_;
  const Control& control_;
  CompressedLines* kinds_file_;
  std::shared_ptr<BlockQueue> queue_;
  /// The calling thread's count, for the blocks it takes.
  TreeSequenceCount counter_;
  CensusTally total_;
  /// The blocks handed on and merged, which the calling thread alone changes.
  std::uint64_t handed_ = 0;
  std::uint64_t merged_ = 0;
  std::chrono::steady_clock::time_point next_look_;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

/// The threads a census runs on, the calling thread included: 1 with `each_tree`.
/// @throws std::invalid_argument for negative threads
int census_threads(const CensusOptions& options, const Control& control) {
  if (control.pool == nullptr && control.threads < 0) {
    throw std::invalid_argument("threads = " + std::to_string(control.threads) + " is negative");
  }
  if (options.each_tree) {
    return 1;
  }
  if (control.pool != nullptr) {
    return control.pool->threads() + 1;
  }
  return control.threads > 0 ? control.threads : usable_cores();
}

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
  const int threads = census_threads(options, control);
  std::unique_ptr<CompressedLines> kinds_file;
  if (!options.kinds_file.empty()) {
    kinds_file = std::make_unique<CompressedLines>(options.kinds_file);
  }
  CensusSummary summary;
  summary.n = options.n;
  summary.part = options.part;
  summary.parts = options.parts;
  summary.modulus = options.modulus;
  const auto summarize = [&](CensusTally& tally) {
    write_kind_lines(kinds_file.get(), tally.kind_lines);
    if (kinds_file) {
      kinds_file->close();
    }
    tally.add_narrow_sums();
    summary.trees = tally.trees;
    for (int k = 0; k <= options.n; ++k) {
      const Word128 sum = tally.sums[static_cast<std::size_t>(k)];
      summary.sums.push_back(decimal(options.modulus ? sum % *options.modulus : sum));
    }
    summary.not_unimodal = tally.not_unimodal;
    summary.not_log_concave = tally.not_log_concave;
    summary.modes.assign(tally.modes.begin(), tally.modes.begin() + options.n + 1);
    summary.not_unimodal_trees = std::move(tally.not_unimodal_trees);
    summary.not_log_concave_trees = std::move(tally.not_log_concave_trees);
  };
  if (threads <= 1) {
    auto run = std::make_unique<CensusRun>(options, control, kinds_file.get());
    const TreeRun generated = generate_trees(request, visit_tree, run.get());
    if (run->failure) {
      std::rethrow_exception(run->failure);
    }
    if (run->cancelled) {
      throw Cancelled();
    }
    summary.generated = generated.generated;
    summarize(run->tally);
    return summary;
  }
  // The pool's threads, or the census's own, end no sooner than the census, which ends their jobs.
  std::optional<TaskPool> own_threads;
  if (control.pool == nullptr) {
    own_threads.emplace(threads - 1);
  }
  ThreadedCensus run(options, control, kinds_file.get(), threads);
  if (control.pool != nullptr) {
    run.start_jobs(*control.pool, control.pool->threads());
  } else {
    run.start_jobs(*own_threads, own_threads->threads());
  }
  summary.generated = run.run(request);
  summarize(run.total());
  return summary;
}

}  // namespace nolone
