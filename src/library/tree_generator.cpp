// nauty's tree generator run inside the process, one run at a time.
#include "library/tree_generator.hpp"

#include <array>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/tree_generator_unit.h"
#include "nolone/census.hpp"

namespace nolone {

namespace {

/// Held by the run going on: the generator's state is one to a process.
std::mutex generator_in_use;

/// The visitor of the run going on, which the generator's output routine reaches through the
/// C unit's one pointer.
struct RunVisitor {
  TreeVisitor visit;
  void* context;
};

extern "C" int hand_on(void* run, const int* parents, int n) {
  const auto& visitor = *static_cast<const RunVisitor*>(run);
  // parents[0] is unused: the generator numbers from 1.
  return visitor.visit(visitor.context, std::span<const int>(parents + 1, static_cast<std::size_t>(n))) ? 0 : 1;
}

/// The least diameter and degree a tree on n vertices has: 0, 1 and 2 from n = 1, 2, 3 on.
int least_for(int n) { return n == 1 ? 0 : n == 2 ? 1 : 2; }

}  // namespace

void check_tree_request(const TreeRequest& request) {
  const auto refuse = [](const std::string& what) { throw std::invalid_argument(what); };
  if (request.n < 1 || request.n > largest_generated) {
    refuse("n must lie in 1.." + std::to_string(largest_generated) + ", not " + std::to_string(request.n));
  }
  if (request.parts < 1) {
    refuse("parts must be at least 1, not " + std::to_string(request.parts));
  }
  if (request.part < 0 || request.part >= request.parts) {
    refuse("part must lie in 0.." + std::to_string(request.parts - 1) + ", not " + std::to_string(request.part));
  }
  if (request.max_degree && *request.max_degree < 0) {
    refuse("the maximum degree must be at least 0, not " + std::to_string(*request.max_degree));
  }
  if (request.min_diameter && *request.min_diameter < 0) {
    refuse("the least diameter must be at least 0, not " + std::to_string(*request.min_diameter));
  }
  if (request.max_diameter && *request.max_diameter < 0) {
    refuse("the greatest diameter must be at least 0, not " + std::to_string(*request.max_diameter));
  }
}

TreeRun generate_trees(const TreeRequest& request, TreeVisitor visit, void* context) {
  check_tree_request(request);
  const std::unique_lock lock(generator_in_use, std::try_to_lock);
  if (!lock.owns_lock()) {
    throw CensusBusy();
  }
  const int n = request.n;
  // What the generator would refuse by ending the process, or make in every part.
  const int least = least_for(n);
  const int most_diameter = std::min(request.max_diameter.value_or(n - 1), n - 1);
  const int least_diameter = std::max(request.min_diameter.value_or(least), least);
  if (request.max_degree.value_or(n - 1) < least || most_diameter < least_diameter || (n <= 3 && request.part != 0)) {
    return {};
  }
  // The generator's command line: -q for no message, -D and -Z for the bounds, n, res/mod.
  std::vector<std::string> arguments = {"gentreeg", "-q"};
  if (request.max_degree) {
    arguments.push_back("-D" + std::to_string(*request.max_degree));
  }
  if (request.min_diameter || request.max_diameter) {
    arguments.push_back("-Z" + std::to_string(least_diameter) + ":" + std::to_string(most_diameter));
  }
  arguments.push_back(std::to_string(n));
  if (request.parts > 1) {
    arguments.push_back(std::to_string(request.part) + "/" + std::to_string(request.parts));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  RunVisitor visitor{visit, context};
  unsigned long long generated = 0;
  const int stopped =
      nolone_generate_trees(static_cast<int>(arguments.size()), argv.data(), hand_on, &visitor, &generated);
  return {static_cast<std::uint64_t>(generated), stopped != 0};
}

}  // namespace nolone
