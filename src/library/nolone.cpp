// The library: forests checked once, and counted by an engine of their own, with a vertex added
// that stands for no vertex and joins the forest's trees into one.
#include "nolone/nolone.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/disjoint_sets.hpp"
#include "engine/edge_check.hpp"
#include "engine/engine.hpp"
#include "engine/task_pool.hpp"

namespace nolone {

/// A checked forest on 0..n−1, with the edges the engine counts: the forest's own, and one from
/// a vertex of each tree to vertex n, which stands for no vertex. Counted as the root and never
/// chosen, it makes the count of the one tree they form the product of the forest's trees'.
struct Forest::Checked {
  int n = 0;
  std::vector<Edge> edges;
};

namespace {

/// The most vertices a forest may have: the engine's slots 0..n must fit a 32-bit signed
/// integer, and one more than n too.
constexpr std::int64_t LARGEST_N = 2147483646;

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument(text); }

/// The threads a count of `control` runs on in all: its `threads`, or for 0 every processor the
/// process may run on.
/// @throws std::invalid_argument for a negative number
int threads_of(const Control& control) {
  if (control.threads < 0) {
    refuse("threads = " + std::to_string(control.threads) + " is negative");
  }
  return control.threads > 0 ? control.threads : usable_cores();
}

/// Runs `count` on an engine for `forest`, laid out for counts up to `max_k` ≥ 0.
template <typename Count>
auto with_engine(const Forest& forest, std::int64_t max_k, const Control& control, Count count) {
  const Forest::Checked& checked = forest.checked();
  // The calling thread counts too: a pool of one thread fewer, none for one thread.
  const int threads = threads_of(control);
  std::optional<TaskPool> pool;
  if (threads > 1) {
    pool.emplace(threads - 1);
  }
  // A new engine for every count: it costs a few microseconds, the slots of the forest's
  // vertices and no transform's roots until a product needs them.
  Engine engine;
  if (pool) {
    engine.set_pool(&*pool);
  }
  Monitor monitor;
  if (control.progress) {
    monitor.progress = [&control](const CountProgress& at) {
      control.progress(Progress{at.vertices_done, at.vertices, at.primes_done, at.primes});
    };
  }
  monitor.stop = control.stop;
  // Progress tells the vertices: the work would be weighed for nothing.
  monitor.weigh = [] { return false; };
  engine.set_monitor(std::move(monitor));
  engine.load(checked.n, checked.edges);
  engine.peel_forest(checked.n);
  engine.place_tree(checked.n, static_cast<int>(std::min<std::int64_t>(max_k, checked.n)));
  try {
    return count(engine);
  } catch (const CountStopped&) {
    throw Cancelled();
  }
}

}  // namespace

Forest::Forest(std::int64_t n, const std::vector<std::pair<std::int64_t, std::int64_t>>& edges) {
  if (n < 0 || n > LARGEST_N) {
    refuse("n = " + std::to_string(n) + " is outside 0.." + std::to_string(LARGEST_N));
  }
  auto checked = std::make_shared<Checked>();
  checked->n = static_cast<int>(n);
  checked->edges.reserve(edges.size() + 1);
  DisjointSets trees(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [u, v] = edges[i];
    for (const std::int64_t end : {u, v}) {
      if (end < 0 || end >= n) {
        refuse("edge " + std::to_string(i + 1) + ": vertex " + std::to_string(end) + " is outside 0.." +
               std::to_string(n - 1));
      }
    }
    checked->edges.push_back({static_cast<int>(u), static_cast<int>(v)});
    if (!trees.join(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v))) {
      // The same edge is at fault for the tool's check, which tells a repeat from a cycle.
      const std::optional<EdgeFault> fault = first_bad_edge(checked->edges);
      refuse("edge " + std::to_string(i + 1) + ": " + (fault ? fault->fault : "closes a cycle"));
    }
  }
  for (std::uint32_t v = 0; v < static_cast<std::uint32_t>(n); ++v) {
    if (trees.is_root(v)) {
      checked->edges.push_back({static_cast<int>(v), checked->n});
    }
  }
  checked_ = std::move(checked);
}

std::int64_t Forest::size() const { return checked_->n; }

std::vector<std::uint32_t> count_polynomial(const Forest& forest, std::int64_t max_k, std::uint32_t modulus,
                                            const Control& control) {
  if (modulus < 2 || modulus > 2147483647) {
    refuse("the modulus " + std::to_string(modulus) + " is outside 2..2147483647");
  }
  if (max_k < 0) {
    return {};
  }
  return with_engine(forest, max_k, control, [&](Engine& engine) {
    engine.set_modulus(modulus);
    engine.count_tree();
    const std::int64_t last = std::min<std::int64_t>(max_k, forest.size());
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(last) + 1);
    for (std::int64_t k = 0; k <= last; ++k) {
      counts[static_cast<std::size_t>(k)] = engine.dfs3(k, 0);
    }
    return counts;
  });
}

std::uint32_t count(const Forest& forest, std::int64_t k, std::uint32_t modulus, const Control& control) {
  if (k < 0 || k > forest.size()) {
    // The modulus is checked all the same.
    static_cast<void>(count_polynomial(forest, -1, modulus, control));
    return 0;
  }
  return count_polynomial(forest, k, modulus, control).back();
}

std::vector<std::string> count_polynomial_exact(const Forest& forest, std::int64_t max_k, const Control& control,
                                                int base) {
  if (base < 2 || base > 36) {
    refuse("the base " + std::to_string(base) + " is outside 2..36");
  }
  if (max_k < 0) {
    return {};
  }
  return with_engine(forest, max_k, control, [&](Engine& engine) {
    std::vector<std::string> written;
    if (!engine.exact_counts(0, false, base, written)) {
      throw std::out_of_range("exact counts of a forest of " + std::to_string(forest.size()) +
                              " vertices are out of reach");
    }
    return written;
  });
}

const char* version() { return NOLONE_VERSION; }

}  // namespace nolone
