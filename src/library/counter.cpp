// The counter: one engine, its scratch and its threads, kept from forest to forest; and the free
// functions, each a count on a counter of its own.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/heap_setup.hpp"
#include "engine/task_pool.hpp"
#include "library/batch_count.hpp"
#include "library/forest_edges.hpp"
#include "library/shared_threads.hpp"
#include "library/small_count.hpp"

namespace nolone {

namespace {

/// The engine's switches for a counter: a tree split into pieces that run at once on the
/// threads, where there are threads.
EngineOptions counter_engine_options() {
  EngineOptions options;
  options.split_tree = true;
  return options;
}

}  // namespace

struct Counter::State {
  Control control;
  /// The threads of the counter's own, besides the calling one: none for one thread, or where
  /// the control lends a pool.
  std::optional<TaskPool> own_pool;
  int own_threads = 1;
  Engine engine{counter_engine_options()};
  SmallCount small;
  MediumCount medium;
  /// The counts count_polynomial_in_words gives.
  std::vector<std::uint64_t> words;
  /// The counters of a batch, one a thread, kept for the next.
  std::vector<std::unique_ptr<Counter>> batch_counters;

  /// The threads besides the calling one that counts and batches run on: the control's pool's,
  /// or own_pool; null for none.
  TaskPool* pool = nullptr;

  /// What a batch of this counter's runs with.
  BatchSetup batch_setup() { return {&control, pool, &batch_counters}; }
  /// The forest that check laid out on the engine for its next count, and its tree's vertex;
  /// null when there is none.
  std::shared_ptr<const Forest::Edges> checked;
  std::int64_t checked_tree_of = -1;
  /// The forest under way, for progress reports: the vertices it counts, how many of the
  /// engine's slots in its tree stand for none, and what was told.
  std::uint64_t vertices = 0;
  std::uint64_t slots_for_none = 0;
  std::size_t primes = 0;
  bool told = false;
};

/// The tree laid out for a count: its root's slot, whether that stands for no vertex (the root
/// of the whole forest), and the vertices that may be chosen.
struct Counter::LaidOut {
  int root = 0;
  bool whole_forest = false;
  std::int64_t vertices = 0;

  /// The count for k of the built rows; 0 ≤ k ≤ the degree the tree is laid out for.
  std::uint32_t count_for(const Engine& engine, std::int64_t k) const {
    return whole_forest ? engine.dfs3(k, 0) : engine.root_count(k);
  }
};

namespace {

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument(text); }

[[noreturn, gnu::cold]] void refuse_modulus(std::uint32_t modulus) {
  refuse("the modulus " + std::to_string(modulus) + " is outside " + std::to_string(smallest_modulus) + ".." +
         std::to_string(largest_modulus));
}

// Checked before every count: the test inline, the message out of the way.
inline void check_modulus(std::uint32_t modulus) {
  if (modulus < smallest_modulus || modulus > largest_modulus) [[unlikely]] {
    refuse_modulus(modulus);
  }
}

void check_base(int base) {
  if (base < 2 || base > 36) {
    refuse("the base " + std::to_string(base) + " is outside 2..36");
  }
}

/// What a library caller is told of `at`, a report of the engine's count of `vertices`
/// vertices, whose tree holds `slots_for_none` slots that stand for no vertex besides.
Progress progress_of(const CountProgress& at, std::uint64_t vertices, std::uint64_t slots_for_none) {
  Progress told;
  told.vertices = vertices;
  // A slot that stands for no vertex is the root, the last built.
  const std::uint64_t left = at.vertices - std::min(at.vertices_done, at.vertices);
  told.vertices_done = vertices - std::min(vertices, left - std::min(left, slots_for_none));
  told.primes_done = at.primes_done;
  told.primes = at.primes;
  if (at.work > 0) {
    told.done = std::min(1.0, at.work_done / at.work);
  } else if (vertices > 0) {
    const double passes = at.primes > 0 ? static_cast<double>(at.primes) : 1.0;
    told.done = (static_cast<double>(at.primes_done) +
                 static_cast<double>(told.vertices_done) / static_cast<double>(vertices)) / passes;
  }
  return told;
}

/// The count for k of a forest of which `vertices` may be chosen, where it needs no counting:
/// 1 or 0; −1 where it needs counting. Only the empty choice has fewer than two vertices and
/// nobody alone, and choosing every vertex that may be chosen, each in a tree of two or more,
/// leaves nobody alone.
int count_without_counting(std::int64_t k, std::int64_t vertices) {
  if (k < 2 || k > vertices) {
    return k == 0 ? 1 : 0;
  }
  return k == vertices ? 1 : -1;
}

/// `value` written in `base`, 2..36, as mpz_get_str writes it: lower-case letters past 9.
template <typename Word>
std::string in_base(Word value, int base) {
  if (base == 10 && value <= std::numeric_limits<std::uint64_t>::max()) {
    return std::to_string(static_cast<std::uint64_t>(value));
  }
  char digits[128];
  std::size_t start = sizeof digits;
  const auto radix = static_cast<Word>(base);
  do {
    const auto digit = static_cast<int>(value % radix);
    digits[--start] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= radix;
  } while (value != 0);
  return std::string(digits + start, sizeof digits - start);
}

/// `value` modulo `modulus`, a comparison sparing the division where it is below.
template <typename Word>
std::uint32_t reduced(Word value, std::uint32_t modulus) {
  return static_cast<std::uint32_t>(value < modulus ? value : value % modulus);
}

/// The counts for k = 0..last of what `words` laid out, each made a `Value` by `write`; `zero`
/// past its vertices that may be chosen, and none for a negative last.
template <typename Mask, typename Value, typename Write>
std::vector<Value> polynomial_in_words(WordCount<Mask>& words, std::int64_t last, const Value& zero, Write write) {
  std::vector<Value> counts(static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0)), zero);
  if (last >= 0) {
    const auto exact = words.counts(static_cast<int>(std::min<std::int64_t>(last, words.vertices())));
    for (std::size_t k = 0; k < exact.size(); ++k) {
      counts[k] = write(exact[k]);
    }
  }
  return counts;
}

/// The count for k of what `words` laid out, made a `Value` by `write`, or by `known` from the
/// count that needs no counting.
template <typename Mask, typename Write, typename Known>
auto count_in_words(WordCount<Mask>& words, std::int64_t k, Write write, Known known) {
  if (const int none_needed = count_without_counting(k, words.vertices()); none_needed >= 0) {
    return known(none_needed);
  }
  return write(words.counts(static_cast<int>(k))[static_cast<std::size_t>(k)]);
}

/// "exact counts of a forest of 5 vertices are out of reach", or "of a tree" where `tree`.
[[noreturn]] void refuse_exact(bool tree, std::int64_t vertices) {
  throw std::out_of_range(std::string("exact counts of a ") + (tree ? "tree" : "forest") + " of " +
                          std::to_string(vertices) + " vertices are out of reach");
}

}  // namespace

SmallCount& Counter::lay_out_small(const Forest& forest) {
  SmallCount& small = state_->small;
  if (!small.lay_out(forest.small_edges(), static_cast<int>(forest.tree_of_))) {
    refuse_forest(*forest.shared_edges());
  }
  return small;
}

MediumCount* Counter::lay_out_medium(const Forest& forest) {
  const Forest::Edges& edges = *forest.edges_;
  // A root without an edge is a slot of its own, past the others.
  const int root = forest.tree_of_ < 0 ? -1 : edges.slot_of(forest.tree_of_);
  const int slots = std::max(edges.slots, root + 1);
  if (slots > MediumCount::LARGEST) {
    return nullptr;
  }
  MediumCount& medium = state_->medium;
  if (!medium.lay_out(std::span<const std::pair<int, int>>(edges.edges), root)) {
    refuse_forest(edges);
  }
  return &medium;
}

const Counter* Counter::current() { return static_cast<const Counter*>(task_tag()); }

template <typename Count>
auto Counter::count_laid_out(const Forest& forest, Count count) {
  // Every thread that works for the count knows it.
  const TaskTag working_for(this);
  const Forest::Edges& edges = *forest.edges_;
  State& state = *state_;
  Engine& engine = state.engine;
  LaidOut laid;
  laid.whole_forest = forest.tree_of_ < 0;
  laid.root = laid.whole_forest ? edges.slots : edges.slot_of(forest.tree_of_);
  const bool checked = state.checked.get() == &edges && state.checked_tree_of == forest.tree_of_;
  state.checked.reset();
  if (!checked) {
    // The slots 0..root, and 0..slots − 1 of every vertex with an edge, fit an int. A root that
    // stands for no vertex past 2^31 − 2 would need a slot per vertex, 32 GiB of them.
    if (laid.root == std::numeric_limits<int>::max()) {
      throw std::bad_alloc();
    }
    engine.load(std::max(laid.root, edges.slots - 1), edges.edges);
    if (!engine.peel_forest(laid.root, laid.whole_forest)) {
      refuse_forest(edges);
    }
  }
  const int tree = engine.peeled_tree_size(laid.root);
  laid.vertices = laid.whole_forest ? tree - 1 : tree;
  state.vertices = static_cast<std::uint64_t>(laid.whole_forest ? forest.size() : laid.vertices);
  state.slots_for_none = laid.whole_forest ? 1 : 0;
  state.told = false;
  state.primes = 0;
  try {
    auto result = count(engine, laid);
    if (state.told && state.control.progress) {
      const Progress end{1.0, state.vertices, state.vertices, state.primes, state.primes};
      state.control.progress(end);
    }
    return result;
  } catch (const CountStopped&) {
    throw Cancelled();
  }
}

Counter::Counter(Control control) {
  state_ = std::make_unique<State>();
  set_control(std::move(control));
}

Counter::~Counter() = default;
Counter::Counter(Counter&&) noexcept = default;
Counter& Counter::operator=(Counter&&) noexcept = default;

void Counter::set_control(Control control) {
  State& state = *state_;
  if (control.pool != nullptr) {
    state.pool = &control.pool->threads_->tasks;
    state.engine.set_pool(state.pool);
    state.own_pool.reset();
    state.own_threads = 0;
  } else {
    if (control.threads < 0) {
      refuse("threads = " + std::to_string(control.threads) + " is negative");
    }
    const int threads = control.threads > 0 ? control.threads : usable_cores();
    if (threads != state.own_threads) {
      state.engine.set_pool(nullptr);
      state.own_pool.reset();
      // The calling thread counts too: a pool of one thread fewer.
      if (threads > 1) {
        state.own_pool.emplace(threads - 1);
        state.engine.set_pool(&*state.own_pool);
      }
      state.own_threads = threads;
    }
    state.pool = state.own_pool ? &*state.own_pool : nullptr;
  }
  state.control = std::move(control);
  Monitor monitor;
  monitor.stop = state.control.stop;
  if (state.control.progress) {
    monitor.progress = [&state](const CountProgress& at) {
      state.told = true;
      state.primes = at.primes;
      state.control.progress(progress_of(at, state.vertices, state.slots_for_none));
    };
  }
  state.engine.set_monitor(std::move(monitor));
}

void Counter::check(const Forest& forest) {
  if (forest.small()) {
    lay_out_small(forest);
    return;
  }
  if (lay_out_medium(forest) != nullptr) {
    return;
  }
  // The count of no vertices lays the forest out and counts nothing; what it laid out stays.
  static_cast<void>(count_laid_out(forest, [](Engine&, const LaidOut&) { return 0; }));
  state_->checked = forest.edges_;
  state_->checked_tree_of = forest.tree_of_;
}

std::vector<std::uint32_t> Counter::count_polynomial(const Forest& forest, std::int64_t max_k, std::uint32_t modulus) {
  check_modulus(modulus);
  const std::int64_t last = std::min(max_k, forest.size());
  // Counts in machine words where the forest is small enough, reduced at the end.
  const auto reduce = [modulus](auto count) { return reduced(count, modulus); };
  if (forest.small()) {
    return polynomial_in_words(lay_out_small(forest), last, std::uint32_t{0}, reduce);
  }
  if (MediumCount* const medium = lay_out_medium(forest)) {
    return polynomial_in_words(*medium, last, std::uint32_t{0}, reduce);
  }
  return count_laid_out(forest, [&](Engine& engine, const LaidOut& laid) {
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0)), 0);
    // Beyond the vertices that may be chosen every count is 0.
    const std::int64_t k = std::min(last, laid.vertices);
    if (k >= 0) {
      engine.place_tree(laid.root, static_cast<int>(k));
      engine.set_modulus(modulus);
      engine.count_tree();
      for (std::int64_t each = 0; each <= k; ++each) {
        counts[static_cast<std::size_t>(each)] = laid.count_for(engine, each);
      }
    }
    return counts;
  });
}

std::uint32_t Counter::count(const Forest& forest, std::int64_t k, std::uint32_t modulus) {
  check_modulus(modulus);
  const auto reduce = [modulus](auto count) { return reduced(count, modulus); };
  const auto as_count = [](int count) { return static_cast<std::uint32_t>(count); };
  if (forest.small()) {
    return count_in_words(lay_out_small(forest), k, reduce, as_count);
  }
  if (MediumCount* const medium = lay_out_medium(forest)) {
    return count_in_words(*medium, k, reduce, as_count);
  }
  return count_laid_out(forest, [&](Engine& engine, const LaidOut& laid) -> std::uint32_t {
    if (const int known = count_without_counting(k, laid.vertices); known >= 0) {
      return static_cast<std::uint32_t>(known);
    }
    engine.place_tree(laid.root, static_cast<int>(k));
    engine.set_modulus(modulus);
    engine.count_tree();
    return laid.count_for(engine, k);
  });
}

std::vector<std::string> Counter::count_polynomial_exact(const Forest& forest, std::int64_t max_k, int base) {
  check_base(base);
  const std::int64_t last = std::min(max_k, forest.size());
  // In machine words where the forest is small enough: no primes and no big integers.
  const auto write = [base](auto count) { return in_base(count, base); };
  if (forest.small()) {
    return polynomial_in_words(lay_out_small(forest), last, std::string("0"), write);
  }
  if (MediumCount* const medium = lay_out_medium(forest)) {
    return polynomial_in_words(*medium, last, std::string("0"), write);
  }
  return count_laid_out(forest, [&](Engine& engine, const LaidOut& laid) {
    std::vector<std::string> written;
    const std::int64_t k = std::min(last, laid.vertices);
    if (k >= 0) {
      engine.place_tree(laid.root, static_cast<int>(k));
      if (!engine.exact_counts(0, !laid.whole_forest, base, written)) {
        refuse_exact(!laid.whole_forest, laid.whole_forest ? forest.size() : laid.vertices);
      }
    }
    written.resize(static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0)), "0");
    return written;
  });
}

std::optional<std::span<const std::uint64_t>> Counter::count_polynomial_in_words(const Forest& forest,
                                                                                 std::int64_t max_k) {
  std::vector<std::uint64_t>& counts = state_->words;
  counts.clear();
  const std::int64_t last = std::min(max_k, forest.size());
  if (forest.small()) {
    SmallCount& small = lay_out_small(forest);
    if (last >= 0 && last <= small.vertices()) {
      // Every count is the small count's own.
      return small.counts(static_cast<int>(last));
    }
    counts.resize(static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0)), 0);
    if (last >= 0) {
      const auto exact = small.counts(small.vertices());
      std::copy(exact.begin(), exact.end(), counts.begin());
    }
    return counts;
  }
  MediumCount* const medium = lay_out_medium(forest);
  if (medium == nullptr || medium->vertices() > 64) {
    return std::nullopt;
  }
  counts.resize(static_cast<std::size_t>(std::max<std::int64_t>(last + 1, 0)), 0);
  if (last >= 0) {
    const auto exact = medium->counts(static_cast<int>(std::min<std::int64_t>(last, medium->vertices())));
    // Below 2^64, as every count of k of at most 64 vertices is.
    std::transform(exact.begin(), exact.end(), counts.begin(), [](Word128 count) { return static_cast<std::uint64_t>(count); });
  }
  return counts;
}

std::string Counter::count_exact(const Forest& forest, std::int64_t k, int base) {
  check_base(base);
  const auto write = [base](auto count) { return in_base(count, base); };
  const auto as_text = [](int count) { return std::to_string(count); };
  if (forest.small()) {
    return count_in_words(lay_out_small(forest), k, write, as_text);
  }
  if (MediumCount* const medium = lay_out_medium(forest)) {
    return count_in_words(*medium, k, write, as_text);
  }
  return count_laid_out(forest, [&](Engine& engine, const LaidOut& laid) {
    if (const int known = count_without_counting(k, laid.vertices); known >= 0) {
      return std::to_string(known);
    }
    engine.place_tree(laid.root, static_cast<int>(k));
    std::vector<std::string> written;
    if (!engine.exact_counts(static_cast<int>(k), !laid.whole_forest, base, written)) {
      refuse_exact(!laid.whole_forest, laid.whole_forest ? forest.size() : laid.vertices);
    }
    return std::move(written.back());
  });
}

std::vector<std::vector<std::uint32_t>> Counter::count_polynomials(std::span<const Forest> forests,
                                                                   std::int64_t max_k, std::uint32_t modulus) {
  check_modulus(modulus);
  std::vector<std::vector<std::uint32_t>> counts(forests.size());
  run_batch(state_->batch_setup(), forests.size(), [&](Counter& counter, std::size_t index) {
    counts[index] = counter.count_polynomial(forests[index], max_k, modulus);
  });
  return counts;
}

std::vector<std::vector<std::string>> Counter::count_polynomials_exact(std::span<const Forest> forests,
                                                                       std::int64_t max_k, int base) {
  check_base(base);
  std::vector<std::vector<std::string>> counts(forests.size());
  run_batch(state_->batch_setup(), forests.size(), [&](Counter& counter, std::size_t index) {
    counts[index] = counter.count_polynomial_exact(forests[index], max_k, base);
  });
  return counts;
}

std::vector<std::uint32_t> count_polynomial(const Forest& forest, std::int64_t max_k, std::uint32_t modulus,
                                            const Control& control) {
  return Counter(control).count_polynomial(forest, max_k, modulus);
}

std::uint32_t count(const Forest& forest, std::int64_t k, std::uint32_t modulus, const Control& control) {
  return Counter(control).count(forest, k, modulus);
}

std::vector<std::string> count_polynomial_exact(const Forest& forest, std::int64_t max_k, int base,
                                                const Control& control) {
  return Counter(control).count_polynomial_exact(forest, max_k, base);
}

std::string count_exact(const Forest& forest, std::int64_t k, int base, const Control& control) {
  return Counter(control).count_exact(forest, k, base);
}

void tune_process_heap() { set_up_heap(); }

const char* version() { return NOLONE_VERSION; }

}  // namespace nolone
