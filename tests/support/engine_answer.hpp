// A case's answer line as the engine gives it under switches the library keeps to itself: the
// ways of counting heavy paths, transform thresholds and the primes of exact counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/exhaustive_count.hpp"

namespace nolone::testing {

/// The answer line of `c` (its tree of vertex 1), counted by an engine with `options`: the count
/// for K, or with `all` those for k = 0..min(K, N), modulo `modulus` or with `exact` exactly.
/// Assumes the edges form a forest and 0 ≤ K.
inline std::string engine_answer(const TreeCase& c, const EngineOptions& options, bool all, bool exact,
                                 std::uint32_t modulus = 1000000007) {
  Engine engine(options);
  engine.load(c.n, c.edges);
  if (!engine.peel_forest(1)) {
    return "no forest\n";
  }
  const int last = std::min(c.k, c.n);
  const int first = all ? 0 : c.k;
  if (first > last) {
    return "0\n";
  }
  engine.place_tree(1, last);
  std::vector<std::string> counts;
  if (exact) {
    if (!engine.exact_counts(first, true, 10, counts)) {
      return "out of reach\n";
    }
  } else {
    engine.set_modulus(modulus);
    engine.count_tree();
    for (int k = first; k <= last; ++k) {
      counts.push_back(std::to_string(engine.root_count(k)));
    }
  }
  std::string line;
  for (const std::string& count : counts) {
    line += (line.empty() ? "" : " ") + count;
  }
  return line + "\n";
}

}  // namespace nolone::testing
