// The counting engine: one case's tree, its state table and every buffer a count needs, owned by
// one object, so that engines in different threads count at once without sharing anything.
//
// The three states of a vertex v, named alike everywhere (rows, factors, the exact bound, tests):
//   - out:   v is not chosen (then whether its parent is does not matter);
//   - in:    v is chosen, and so is its parent;
//   - alone: v is chosen and its parent is not, so v needs a chosen child.
// Products also use `none`, the choices with no child of v chosen: alone = in − none.
//
// Its code lies in layers, each file calling only those below it and told by those above through
// the interfaces it is given (CountWatch, PathForks): subtree_count.cpp builds rows, work_tally.cpp
// keeps the estimated work, pool_count.cpp splits a count on the pool, engine.cpp holds the case
// and runs a count on the calling thread or the pool, and exact_count.cpp puts counts modulo
// several primes together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arith/big_integer.hpp"
#include "arith/exact_primes.hpp"
#include "arith/modular.hpp"
#include "arith/product_context.hpp"
#include "engine/count_scratch.hpp"
#include "engine/count_watch.hpp"
#include "engine/edge_check.hpp"
#include "engine/heavy_path.hpp"
#include "memory/huge_pages.hpp"
#include "engine/paged_slots.hpp"
#include "engine/path_cost.hpp"
#include "engine/path_tree.hpp"
#include "engine/task_pool.hpp"
#include "engine/tree_order.hpp"
#include "engine/work_tally.hpp"

namespace nolone {

/// The switches tests and benchmarks set; the defaults are what the tool runs with.
struct EngineOptions {
  ProductOptions products;
  PathCounting path_counting = PathCounting::by_cost;
  /// See ExactPrimes.
  std::size_t friendly_prime_limit = std::numeric_limits<std::size_t>::max();
  /// Whether a count modulo one number on a pool splits the tree into pieces that run at once:
  /// light subtrees, and the halves of a divided path. It pays where every thread allocates
  /// from one heap in large pages, as set_up_heap (heap_setup.hpp) makes it, and counters
  /// turn it on; with a heap per
  /// thread in 4 KiB pages the pieces' memory is faulted in afresh, which makes the split slower
  /// than one thread (docs/performance.md), so it is off by default. An exact count's passes run
  /// side by side either way.
  bool split_tree = false;
  /// A count on a pool runs a piece at once with another from this much estimated work on, in
  /// nanoseconds by the cost model (path_cost.hpp); tests set 0 to fork every piece they can.
  double fork_min_work = 200'000;
};

/// Where a count stands, for a progress report.
struct CountProgress {
  std::uint64_t vertices_done = 0;  ///< of the tree being counted, whose rows are built
  std::uint64_t vertices = 0;       ///< of the tree being counted
  std::size_t primes_done = 0;      ///< of an exact count
  std::size_t primes = 0;           ///< needed by an exact count; 0 otherwise
  /// The count's work, estimated in nanoseconds by the cost model that chooses how each heavy
  /// path is counted (path_cost.hpp): what is done, and the whole, over every prime's pass of an
  /// exact count. Within a count work_done never falls, and it reaches `work` only when the last
  /// pass is done. The last vertices take most of the time where K is large, so this share of
  /// the work is a truer guide than that of the vertices.
  double work_done = 0;
  double work = 0;
};

/// What a count calls while it runs, every few milliseconds at most: a progress report, and a
/// question whether to stop. Either may be empty.
struct Monitor {
  std::function<void(const CountProgress&)> progress;
  std::function<bool()> stop;
  /// Whether the reports are to tell the work, asked at each until it says so: the count is then
  /// weighed, in a pass over the tree, which a watcher with nothing to show yet spares. Until
  /// then, work is 0. Empty: from the first report on.
  std::function<bool()> weigh;
};

/// Thrown out of a count whose monitor asked it to stop. The engine stays usable.
struct CountStopped {};

/// The counting engine. Load a case's edges, peel and lay the tree out, then count modulo one
/// modulus or exactly. Not for use from two threads at once; two engines share nothing but a
/// pool they are given.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();

  const EngineOptions& options() const { return options_; }
  /// The monitor is only ever called from the thread that called the count, also on a pool.
  void set_monitor(Monitor monitor) { monitor_ = std::move(monitor); }

  /// Counts from now on run pieces that do not depend on each other on `pool`'s threads too, as
  /// well as on the calling thread: the transforms of long products, an exact count's primes,
  /// and with `split_tree` parts of the tree. The answers are the same. Null (as at first): the
  /// calling thread alone. Not owned: the pool must outlive the counts that use it.
  void set_pool(TaskPool* pool);

  // --- the case ---

  /// Starts a case on vertex slots 0..n with `edges`, whose ends must lie in 0..n.
  /// Memory: 16 bytes a slot, in pages made only where an edge names a vertex.
  void load(int n, std::span<const Edge> edges);
  void load(int n, std::span<const std::pair<int, int>> edges);

  /// Peels the forest the edges make, keeping `root` for its tree; with `join_trees`, every other
  /// tree of two or more vertices hangs from `root` too, as if an edge joined them.
  /// @return false when the edges do not form a forest
  bool peel_forest(int root, bool join_trees = false);

  /// The vertices of `root`'s tree; after peel_forest(root) only.
  int peeled_tree_size(int root) { return sons.touch(root).size(); }

  /// Lays `root`'s tree out for counts truncated at degree k ≥ 0, which sets K: with heavy
  /// children first when heavy paths may be counted at once (counts_along_heavy_paths).
  /// Assumes peel_forest(root) succeeded.
  void place_tree(int root, int k);

  /// The number of vertices of the laid-out tree.
  int tree_size() const { return layout_.subtree_size_at()[0]; }

  /// Whether counts truncated at K may count heavy paths at once, so that the tree must be laid
  /// out with heavy children first, which costs a pass over the tree with a random access a
  /// vertex (docs/performance.md).
  bool counts_along_heavy_paths() const;

  // --- counts modulo one modulus ---

  /// Counts from now on are reduced modulo `modulus`, 2 ≤ modulus < 2^31.
  void set_modulus(std::uint32_t modulus) { own_.products.set_modulus(modulus); }
  const Modulus& modulus() const { return own_.products.modulus(); }

  /// The work the engine's counts have done so far, on every thread.
  WorkCount work() const;

  /// Builds the rows of every vertex of the laid-out tree, each after its children's: path by
  /// path, each path's from the bottom up, vertex by vertex with dfs2 or, where that is
  /// estimated to cost more, only its top's, at once.
  /// Time: O(N·K) multiply-adds at most, O(N log² N) with transforms for the whole polynomial;
  /// memory 3 residues per vertex besides 5 rows of scratch, and O(N) for a divided path.
  /// Throws CountStopped when the monitor asks. Reports progress every 8192 vertices and between
  /// the products of a divided path; the first report that is to tell the work weighs the whole
  /// count, in O(N) (a pass over the heavy paths for each transform reach of an exact count's
  /// primes), and from then on each pass ends with a report.
  /// On a pool, the light subtrees off each heavy path, and the halves of a divided path's large
  /// products, are counted at once; the pieces on other threads stop at their own checkpoints once
  /// the calling thread's saw the monitor ask, and progress tells the work done by them all.
  void count_tree();

  /// The number of ways, modulo the modulus, to choose k proper descendants of the root, which
  /// has no parent, with no chosen vertex alone, from its rows built by count_tree.
  /// @param k            how many descendants to choose, at most K (negative gives 0)
  /// @param self_chosen  1 when the root itself is chosen (then it needs a chosen child)
  Residue dfs3(std::int64_t k, int self_chosen) const { return dfs3(DP.data(), k, self_chosen); }

  /// The count for k chosen vertices of the root's tree: the root is not chosen, or it is and
  /// has a chosen child. @param k  at most K; negative gives 0
  Residue root_count(std::int64_t k) const { return count_in(DP.data(), modulus(), k, true); }

  // --- exact counts ---

  /// The exact counts for k = first_k..K of the laid-out tree, written in `base`: `root_only`
  /// counts the root's tree as a whole (root_count), otherwise only the choices that leave the
  /// root out (dfs3(k, 0)), as for a root that stands for no vertex. Changes the modulus.
  /// @param base    2..36, as mpz_get_str writes it
  /// @param digits  set to the counts, digits[i] the count for first_k + i
  /// @return false, having counted nothing, when the counts are too large to be pinned down by
  ///         the primes below 2^31 (a tree of over 10^9 vertices)
  /// Throws CountStopped when the monitor asks: at the passes' checkpoints, before each pass, and
  /// while the residues are zeroed and the counts put together.
  /// Time: one modular count per 31 bits of the largest count's bound, and a Chinese remainder
  /// step per count. Memory: the residues of every count, about 0.8·N² bits for the whole
  /// polynomial of a random tree, and the digits; on a pool, as many modular counts at once as
  /// it has threads and one more, each with a state table of its own.
  bool exact_counts(int first_k, bool root_only, int base, std::vector<std::string>& digits);

 private:
  class PieceWatch;
  class PoolForks;
  class EngineWatch;

  /// Builds the rows of the vertex at `position` in `table` from its children's, with `scratch`.
  void dfs2(int position, Residue* table, CountScratch& scratch);

  /// As dfs3, from the root's rows in `table`.
  Residue dfs3(const Residue* table, std::int64_t k, int self_chosen) const;

  /// The count the root's rows in `table` give for k, modulo `modulus`: the root's tree as a whole
  /// (root_count) where `root_only`, otherwise only the choices that leave the root out
  /// (dfs3(k, 0)), as exact_counts' `root_only` asks.
  Residue count_in(const Residue* table, const Modulus& modulus, std::int64_t k, bool root_only) const;

  /// As count_in, from the engine's own rows modulo its modulus.
  Residue count_for(std::int64_t k, bool root_only) const { return count_in(DP.data(), modulus(), k, root_only); }

  /// Builds the rows of the positions lo..hi−1 in `table`, a run of whole subtrees whose
  /// positions before lo, if any, end a subtree (so lo − 1 is a leaf), path by path from the last
  /// as count_tree does, with `scratch`; `watch` is told at the checkpoints, and divided paths make
  /// their halves at once on `forks` where given. Reads the rows of the children of the run's
  /// vertices that lie outside it, which must be built.
  void count_range(int lo, int hi, Residue* table, CountScratch& scratch, CountWatch& watch, PathForks* forks);

  /// count_tree on the pool: the whole tree, from the root's subtree down.
  void count_on_pool();

  /// Builds the rows of the subtree whose root is at `root`, its light subtrees at once with each
  /// other where their work pays a fork, then its heavy path (or, laid out otherwise, the chain of
  /// its largest children). Recursion depth: O(log N), each light subtree being at most half its
  /// parent's.
  void count_subtree(int root, CountScratch& scratch, PieceWatch& watch);

  /// Builds the rows of the runs of whole subtrees `runs` (lo, hi), their total work split in two
  /// about equal halves on forks as long as both are worth one.
  void count_runs(std::span<const std::pair<int, int>> runs, CountScratch& scratch, PieceWatch& watch);

  /// Runs `first` with `scratch` and `watch`, and at once `second` with a spare scratch of its own
  /// set to the modulus, and a watch of its own; returns when both are done.
  void fork_pieces(const std::function<void()>& first,
                   const std::function<void(CountScratch& scratch, PieceWatch& watch)>& second);

  /// The estimated work of building the rows of positions lo..hi−1, a run of whole subtrees.
  double run_work(int lo, int hi) const { return work_before_[static_cast<std::size_t>(hi)] - work_before_[static_cast<std::size_t>(lo)]; }

  /// Fills work_before_ for the laid-out tree under the modulus's cost model.
  void weigh_positions();

  /// A spare scratch set for `modulus`, made when none is idle; given back by return_spare.
  CountScratch& borrow_spare(std::uint32_t modulus);
  void return_spare(CountScratch& scratch);

  /// The exact counts' passes on the pool: each prime's residues for the counts asked, at
  /// residues[offsets[i] + pass] for the count for first_k + i while that is below offsets[i + 1].
  void count_passes_on_pool(std::span<const std::uint32_t> primes, int first_k, bool root_only,
                            std::span<const std::size_t> offsets, std::span<Residue> residues);

  /// Reports progress of a count on the pool and asks whether to stop, from the counting thread:
  /// throws CountStopped, having told the other pieces to stop, when the monitor says so.
  /// @param what             pieces of a count modulo one modulus, under way or all done; or an
  ///                         exact count's passes
  /// @param pass_built_from  of the passes, the rows of the calling thread's pass built from here
  ///                         on
  enum class PoolReport { pieces, pieces_done, pass };
  [[gnu::cold, gnu::noinline]] void report_on_pool(PoolReport what, int pass_built_from = 0);

  /// Readies shared_ for a count on the pool from this thread, modulo `modulus`.
  void start_shared(std::uint32_t modulus);

  /// How the heavy path top..bottom of `tree` is counted under `model`, as the options ask.
  PathPlan plan_path(const PathTree& tree, const CostModel& model, int top, int bottom) const {
    return nolone::plan_path(options_.path_counting, tree, model, top, bottom);
  }

  /// Reports progress and asks whether to stop; throws CountStopped when the monitor says so.
  /// @param built_from    the rows of the positions from here on are built, or their paths'
  ///                      tops' where the paths are divided; 0 when the pass is done
  /// @param divided_done  the estimated work done so far of the divided path under way, just
  ///                      above built_from
  [[gnu::cold, gnu::noinline]] void checkpoint(int built_from, double divided_done = 0);

  /// Throws CountStopped when the monitor asks to stop; on the counting thread only.
  void stop_if_asked() const {
    if (monitor_.stop && monitor_.stop()) {
      throw CountStopped{};
    }
  }

  /// Whether a report is to tell the count's work: it is weighed, or the monitor wants it weighed
  /// now (asked only while it is not).
  bool tells_work() const { return tally_.weighed() || !monitor_.weigh || monitor_.weigh(); }

  /// The count under way, for tally_ to weigh and credit.
  TalliedCount tallied_count() const {
    return {PathTree{layout_.subtree_size_at(), nullptr, K}, options_.path_counting, own_.products, pass_primes_,
            progress_.primes_done};
  }

  /// What the progress reports know of the count's work.
  WorkTally tally_;
  /// The primes of the exact count under way, one pass each; empty otherwise.
  std::span<const std::uint32_t> pass_primes_;

  EngineOptions options_;
  Monitor monitor_;
  CountProgress progress_;
  /// The products and scratch rows of the calling thread's pieces.
  CountScratch own_;
  ExactPrimes exact_primes_;

  /// Not owned; null for one thread.
  TaskPool* pool_ = nullptr;
  /// Scratch for pieces that run at once with others, kept from count to count: each is lent to
  /// one piece at a time.
  std::vector<std::unique_ptr<CountScratch>> spares_;
  std::vector<CountScratch*> idle_spares_;
  std::mutex spares_mutex_;
  /// What the pieces of a count on the pool share; reset by each count.
  struct SharedCount {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> vertices_done{0};
    std::atomic<double> work_done{0};
    std::atomic<std::size_t> passes_done{0};
    std::thread::id counting_thread;
    std::uint32_t modulus = 0;
  };
  SharedCount shared_;
  /// work_before_[p]: the estimated work of the rows of positions 0..p−1, divided paths
  /// counted at their tops, for splitting a count on a pool into pieces of about equal work.
  std::vector<double> work_before_;

  /// The case: slots 0..N; counts are truncated at degree K.
  int N = 0;
  int K = 0;
  std::int64_t edge_count_ = 0;
  /// The neighbours of the case's vertex slots 0..N, as each slot's count of neighbours and XOR
  /// of their numbers, with room for what the counting order learns of each vertex.
  PagedSlots sons;
  TreeLayout layout_;

  /// The state table. For the vertex v at position p of the laid-out tree, of subtree size s,
  /// its three rows, out, in and alone, lie at DP[3p], one after the other, each min(s, K + 1)
  /// entries long: entry k is the number of ways, modulo the modulus, to choose k proper
  /// descendants of v so that no chosen vertex is alone, v in that state. The rows fit in the
  /// entries 3p..3(p + s) − 1 of v's subtree, which until then only v's descendants use: each
  /// vertex's rows are built over its children's once those are used up.
  HugeVector<Residue> DP;

};

}  // namespace nolone
