// The counter: one engine, its scratch and its threads, kept from forest to forest; and the free
// functions, each a count on a counter of its own.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/task_pool.hpp"
#include "library/checked_forest.hpp"

namespace nolone {

struct Counter::State {
  Control control;
  int threads = 1;
  /// The threads besides the calling one; none for one thread.
  std::optional<TaskPool> pool;
  Engine engine;
  /// The forest under way, for progress reports: its vertices, and whether any was told.
  std::uint64_t vertices = 0;
  std::size_t primes = 0;
  bool told = false;
};

namespace {

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument(text); }

void check_modulus(std::uint32_t modulus) {
  if (modulus < smallest_modulus || modulus > largest_modulus) {
    refuse("the modulus " + std::to_string(modulus) + " is outside " + std::to_string(smallest_modulus) + ".." +
           std::to_string(largest_modulus));
  }
}

void check_base(int base) {
  if (base < 2 || base > 36) {
    refuse("the base " + std::to_string(base) + " is outside 2..36");
  }
}

/// What a library caller is told of `at`, a report of the engine's count of a forest of
/// `vertices` vertices, whose tree holds the slot that stands for no vertex besides.
Progress progress_of(const CountProgress& at, std::uint64_t vertices) {
  Progress told;
  told.vertices = vertices;
  // The slot that stands for no vertex is the last built; vertices without a slot are done
  // from the start.
  const std::uint64_t left = at.vertices - std::min(at.vertices_done, at.vertices);
  told.vertices_done = vertices - std::min(vertices, left > 0 ? left - 1 : 0);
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

}  // namespace

template <typename Count>
auto Counter::count_laid_out(const Forest& laid_out, std::int64_t max_k, Count count) {
  const Forest::Checked& forest = *laid_out.checked_;
  State& state = *state_;
  Engine& engine = state.engine;
  engine.load(forest.slots, forest.edges);
  if (!engine.peel_forest(forest.slots)) {
    throw std::logic_error("a checked forest's edges do not form a forest");
  }
  engine.place_tree(forest.slots, static_cast<int>(std::min<std::int64_t>(max_k, forest.slots)));
  state.vertices = static_cast<std::uint64_t>(forest.n);
  state.told = false;
  state.primes = 0;
  try {
    auto result = count(engine);
    if (state.told && state.control.progress) {
      const Progress end{1.0, state.vertices, state.vertices, state.primes, state.primes};
      state.control.progress(end);
    }
    return result;
  } catch (const CountStopped&) {
    throw Cancelled();
  }
}

Counter::Counter(Control control) : state_(std::make_unique<State>()) { set_control(std::move(control)); }

Counter::~Counter() = default;
Counter::Counter(Counter&&) noexcept = default;
Counter& Counter::operator=(Counter&&) noexcept = default;

void Counter::set_control(Control control) {
  if (control.threads < 0) {
    refuse("threads = " + std::to_string(control.threads) + " is negative");
  }
  State& state = *state_;
  const int threads = control.threads > 0 ? control.threads : usable_cores();
  if (threads != state.threads || (threads > 1 && !state.pool)) {
    state.engine.set_pool(nullptr);
    state.pool.reset();
    // The calling thread counts too: a pool of one thread fewer.
    if (threads > 1) {
      state.pool.emplace(threads - 1);
      state.engine.set_pool(&*state.pool);
    }
    state.threads = threads;
  }
  state.control = std::move(control);
  Monitor monitor;
  monitor.stop = state.control.stop;
  if (state.control.progress) {
    monitor.progress = [&state](const CountProgress& at) {
      state.told = true;
      state.primes = at.primes;
      state.control.progress(progress_of(at, state.vertices));
    };
  }
  state.engine.set_monitor(std::move(monitor));
}

std::vector<std::uint32_t> Counter::count_polynomial(const Forest& forest, std::int64_t max_k, std::uint32_t modulus) {
  check_modulus(modulus);
  if (max_k < 0) {
    return {};
  }
  const Forest::Checked& checked = *forest.checked_;
  const std::int64_t last = std::min(max_k, checked.n);
  return count_laid_out(forest, last, [&](Engine& engine) {
    engine.set_modulus(modulus);
    engine.count_tree();
    // Beyond the vertices with an edge every count is 0.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(last) + 1, 0);
    const std::int64_t counted = std::min<std::int64_t>(last, engine.tree_size() - 1);
    for (std::int64_t k = 0; k <= counted; ++k) {
      counts[static_cast<std::size_t>(k)] = engine.dfs3(k, 0);
    }
    return counts;
  });
}

std::uint32_t Counter::count(const Forest& forest, std::int64_t k, std::uint32_t modulus) {
  check_modulus(modulus);
  const Forest::Checked& checked = *forest.checked_;
  // Beyond the vertices with an edge every count but k = 0's is 0.
  if (k < 0 || k > std::max<std::int64_t>(checked.slots, 0)) {
    return 0;
  }
  return count_laid_out(forest, k, [&](Engine& engine) {
    engine.set_modulus(modulus);
    engine.count_tree();
    return engine.dfs3(k, 0);
  });
}

std::vector<std::string> Counter::count_polynomial_exact(const Forest& forest, std::int64_t max_k, int base) {
  check_base(base);
  if (max_k < 0) {
    return {};
  }
  const Forest::Checked& checked = *forest.checked_;
  const std::int64_t last = std::min(max_k, checked.n);
  return count_laid_out(forest, last, [&](Engine& engine) {
    std::vector<std::string> written;
    if (!engine.exact_counts(0, false, base, written)) {
      throw std::out_of_range("exact counts of a forest of " + std::to_string(checked.n) +
                              " vertices are out of reach");
    }
    written.resize(static_cast<std::size_t>(last) + 1, "0");
    return written;
  });
}

std::string Counter::count_exact(const Forest& forest, std::int64_t k, int base) {
  check_base(base);
  const Forest::Checked& checked = *forest.checked_;
  if (k < 0 || k > checked.n) {
    return "0";
  }
  return count_laid_out(forest, k, [&](Engine& engine) {
    if (k >= engine.tree_size()) {
      return std::string("0");
    }
    std::vector<std::string> written;
    if (!engine.exact_counts(static_cast<int>(k), false, base, written)) {
      throw std::out_of_range("exact counts of a forest of " + std::to_string(checked.n) +
                              " vertices are out of reach");
    }
    return std::move(written.back());
  });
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

const char* version() { return NOLONE_VERSION; }

}  // namespace nolone
