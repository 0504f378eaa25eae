// Exact counts from the modular counting under several primes.
#include <gmp.h>
#include <math.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "arith/exact_primes.hpp"
#include "arith/residue_combination.hpp"
#include "engine/engine.hpp"
#include "engine/piece_watch.hpp"
#include "engine/task_pool.hpp"
#include "engine/total_count.hpp"

namespace nolone {

namespace {

/// An upper bound on log2 C(n, k), 0 ≤ k ≤ n, with room for the rounding of lgamma and of the
/// primes' logarithms.
double binomial_bits(double n, double k) {
  // lgamma_r, as lgamma stores the sign of Γ in a variable of the whole process, which engines
  // in other threads write at the same time. Every argument here is ≥ 1, where Γ > 0.
  int sign = 0;
  const double log_n = ::lgamma_r(n + 1, &sign);
  const double log_k = ::lgamma_r(k + 1, &sign);
  const double log_rest = ::lgamma_r(n - k + 1, &sign);
  return (log_n - log_k - log_rest) / std::log(2.0) + 8;
}

/// The bits a count of k of a tree's n vertices may need: it is at most C(n, k), and 0 for k > n.
double count_bits(int n, std::int64_t k) { return k > n ? 0 : binomial_bits(n, static_cast<double>(k)); }

}  // namespace

bool Engine::exact_counts(int first_k, bool root_only, int base, std::vector<std::string>& digits) {
  const int tree_size = this->tree_size();
  // C(n, k) is largest at k = n/2: the widest count asked for decides how many primes there are,
  // and whether there are enough, before anything is counted.
  const std::int64_t widest_k = std::clamp(std::int64_t{tree_size} / 2, std::int64_t{first_k}, std::int64_t{K});
  double most_bits = count_bits(tree_size, widest_k);
  if (most_bits > REACHABLE_BITS) {
    return false;
  }
  // The counts for every k add up to the number of choices of any size, which bounds each of
  // them well below C(n, n/2), near 2^n, and so saves passes (docs/performance.md). Worked out
  // only when the binomials are that large, and so the passes cost more than it does.
  double total_bits = most_bits;
  if (most_bits > tree_size / 2.0) {
    BigInteger total;
    count_every_size(layout_.subtree_size_at(), total.get());
    // total < 2^size; the extra bit covers the rounding of the primes' logarithms.
    total_bits = static_cast<double>(mpz_sizeinbase(total.get(), 2)) + 1;
    most_bits = std::min(most_bits, total_bits);
  }
  const std::vector<std::uint32_t> primes =
      exact_primes_.primes(most_bits, transform_exponent(std::min(std::int64_t{K}, std::int64_t{tree_size})));
  std::vector<double> prefix_bits(primes.size());
  double bits_so_far = 0;
  for (std::size_t i = 0; i < primes.size(); ++i) {
    bits_so_far += std::log2(static_cast<double>(primes[i]));
    prefix_bits[i] = bits_so_far;
  }

  // Each count is pinned down by the first primes whose product reaches its own bound: those near
  // k = 0 or k = n need few. offsets[i]: where the residues of the count for first_k + i start,
  // one per prime it is combined over.
  ResidueCombiner combiner(primes);
  const auto k_count = static_cast<std::size_t>(K - first_k) + 1;
  std::vector<std::size_t> offsets(k_count + 1, 0);
  for (std::size_t i = 0; i < k_count; ++i) {
    const double bits = std::min(count_bits(tree_size, first_k + static_cast<std::int64_t>(i)), total_bits);
    const auto needed =
        static_cast<std::size_t>(std::lower_bound(prefix_bits.begin(), prefix_bits.end(), bits) - prefix_bits.begin()) +
        1;
    offsets[i + 1] = offsets[i] + combiner.combined_count(std::min(needed, primes.size()));
  }
  // Zeroed a slice at a time, with a look whether to stop after each: where memory is slow to
  // fault in, zeroing the 78 MB of a path of 30 000 vertices took 0.6 s (docs/performance.md).
  constexpr std::size_t RESIDUE_SLICE = std::size_t{1} << 20;
  std::vector<Residue> residues;
  residues.reserve(offsets.back());
  while (residues.size() < offsets.back()) {
    residues.resize(std::min(residues.size() + RESIDUE_SLICE, offsets.back()));
    stop_if_asked();
  }
  // The passes are reported as one count, weighed together. The engine forgets them as they
  // end, also by a stop.
  progress_.primes = primes.size();
  pass_primes_ = primes;
  tally_.forget();
  struct PassesEnd {
    Engine& engine;
    ~PassesEnd() {
      engine.progress_.primes = 0;
      engine.pass_primes_ = {};
    }
  } passes_end{*this};
  if (pool_ != nullptr) {
    count_passes_on_pool(primes, first_k, root_only, offsets, residues);
  } else {
    for (std::size_t pass = 0; pass < primes.size(); ++pass) {
      // A pass over a tree of fewer than 8192 vertices and no divided path reaches no checkpoint
      // of its own, where the passes over a path of 2000 vertices take a tenth of a second.
      stop_if_asked();
      progress_.primes_done = pass;
      set_modulus(primes[pass]);
      count_tree();
      for (std::size_t i = 0; i < k_count; ++i) {
        if (offsets[i] + pass < offsets[i + 1]) {
          residues[offsets[i] + pass] = count_for(first_k + static_cast<std::int64_t>(i), root_only);
        }
      }
    }
  }

  // The counts are put together and written in blocks handed out one at a time, as the middle
  // ones cost the most, on as many threads as the passes ran on: each with a combiner of its
  // own, as a combiner keeps its constants and scratch: on one thread this step takes a
  // sizeable share of the time (docs/performance.md). Before each block the calling thread asks
  // whether to stop, and the others look whether it was told to: a block takes a few
  // milliseconds at most, where the whole step of a path of 20 000 vertices takes a second.
  digits.assign(k_count, std::string());
  constexpr std::size_t BLOCK = 16;
  std::atomic<std::size_t> next_block{0};
  std::atomic<bool> stopped{false};
  const std::thread::id counting_thread = std::this_thread::get_id();
  const auto combine_blocks = [&] {
    ResidueCombiner own_combiner(primes);
    BigInteger count;
    for (std::size_t start = next_block.fetch_add(BLOCK); start < k_count; start = next_block.fetch_add(BLOCK)) {
      if (std::this_thread::get_id() == counting_thread && monitor_.stop && monitor_.stop()) {
        stopped.store(true, std::memory_order_relaxed);
      }
      if (stopped.load(std::memory_order_relaxed)) {
        throw CountStopped{};
      }
      for (std::size_t i = start; i < std::min(start + BLOCK, k_count); ++i) {
        own_combiner.combine(std::span(residues).subspan(offsets[i], offsets[i + 1] - offsets[i]), count.get());
        std::string& written = digits[i];
        written.resize(mpz_sizeinbase(count.get(), base) + 2);
        mpz_get_str(written.data(), base, count.get());
        written.resize(std::char_traits<char>::length(written.c_str()));
      }
    }
  };
  run_on_workers(pool_, pool_ == nullptr ? 1 : pool_->threads() + 1, combine_blocks);
  return true;
}

void Engine::count_passes_on_pool(std::span<const std::uint32_t> primes, int first_k, bool root_only,
                                  std::span<const std::size_t> offsets, std::span<Residue> residues) {
  const int vertices = tree_size();
  const std::size_t k_count = offsets.size() - 1;
  start_shared(modulus().value());
  progress_.primes_done = 0;
  if (DP.size() < 3 * static_cast<std::size_t>(vertices)) {
    DP.resize(3 * static_cast<std::size_t>(vertices));
  }
  // Each worker takes the next prime until none is left, on a state table and scratch of its own:
  // the calling thread on the engine's, the others on spares. As many workers as threads, so
  // that at most that many tables are in use.
  std::atomic<std::size_t> next_pass{0};
  const auto passes = [&](CountScratch& scratch, Residue* table, PieceWatch& watch) {
    scratch.ready_rows(static_cast<std::size_t>(K) + 2);
    for (std::size_t pass = next_pass.fetch_add(1); pass < primes.size(); pass = next_pass.fetch_add(1)) {
      if (shared_.stop.load(std::memory_order_relaxed)) {
        throw CountStopped{};
      }
      scratch.products.set_modulus(primes[pass]);
      watch.start_run(vertices);
      count_range(0, vertices, table, scratch, watch, nullptr);
      for (std::size_t i = 0; i < k_count; ++i) {
        if (offsets[i] + pass < offsets[i + 1]) {
          residues[offsets[i] + pass] =
              count_in(table, scratch.products.modulus(), first_k + static_cast<std::int64_t>(i), root_only);
        }
      }
      shared_.passes_done.fetch_add(1);
      watch.end_run(0);
      watch.check();
    }
  };
  // A worker with `more` workers to start: each fork lends the next one a spare.
  const std::function<void(CountScratch&, Residue*, std::size_t)> workers = [&](CountScratch& scratch, Residue* table,
                                                                               std::size_t more) {
    PieceWatch watch(*this, scratch, true);
    if (more == 0) {
      passes(scratch, table, watch);
      return;
    }
    fork_pieces([&] { passes(scratch, table, watch); }, [&](CountScratch& spare, PieceWatch& /*spare_watch*/) {
      if (spare.table.size() < 3 * static_cast<std::size_t>(vertices)) {
        spare.table.resize(3 * static_cast<std::size_t>(vertices));
      }
      workers(spare, spare.table.data(), more - 1);
    });
  };
  const auto threads = static_cast<std::size_t>(pool_->threads()) + 1;
  workers(own_, DP.data(), std::min(threads, primes.size()) - 1);
  if (tally_.weighed()) {
    report_on_pool(PoolReport::pass);
  }
}

}  // namespace nolone
