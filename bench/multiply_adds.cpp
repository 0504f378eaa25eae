// Counts the multiply-adds that degree-bounded products make on each case of a workload, to turn
// a CPU time into multiply-adds per second. Time: O(N) per case.
// Usage: multiply_adds < cases   (one count per case; trusts its input)
//
// The counting rule. Rooted at vertex 1, a vertex has three rows (v not chosen; v and its parent
// chosen; v chosen and its parent not), each the product of one factor per child. A child c whose
// subtree has s vertices gives two factors of degree min(s, K) and one, for v not chosen, of
// degree min(s − 1, K). The first child's factors start the three accumulators; each further
// child makes three products, accumulator times factor, and an accumulator's degree is the sum
// of its factors' degrees, at most K. A product of degrees a and b truncated at K makes one
// multiply-add per pair (i, j) with i ≤ a, j ≤ b and i + j ≤ K. Children are taken in the order
// their edges appear in the input. Shifts, sums and remainders are not counted.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

/// The pairs (i, j) with 0 ≤ i ≤ a, 0 ≤ j ≤ b, i + j ≤ limit, for 0 ≤ a, b ≤ limit.
std::uint64_t truncated_pairs(std::int64_t a, std::int64_t b, std::int64_t limit) {
  const std::int64_t over = std::max<std::int64_t>(0, a + b - limit);
  return static_cast<std::uint64_t>((a + 1) * (b + 1) - over * (over + 1) / 2);
}

/// The multiply-adds of one case under the rule above; `limit` = min(K, N) ≥ 0.
std::uint64_t count_case(int n, std::int64_t limit, const std::vector<std::vector<int>>& adjacent) {
  std::vector<int> parent(static_cast<std::size_t>(n) + 1, -1);
  std::vector<int> order{1};
  for (std::size_t next = 0; next < order.size(); ++next) {
    const int v = order[next];
    for (const int w : adjacent[static_cast<std::size_t>(v)]) {
      if (w != parent[static_cast<std::size_t>(v)]) {
        parent[static_cast<std::size_t>(w)] = v;
        order.push_back(w);
      }
    }
  }
  std::vector<std::int64_t> size(static_cast<std::size_t>(n) + 1, 1);
  std::uint64_t total = 0;
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const auto v = static_cast<std::size_t>(*at);
    bool first = true;
    std::int64_t with_child = 0;  // degree of the two accumulators whose factors have degree min(s, K)
    std::int64_t without = 0;     // degree of the accumulator whose factors have degree min(s − 1, K)
    for (const int w : adjacent[v]) {
      if (w == parent[v]) {
        continue;
      }
      const std::int64_t s = size[static_cast<std::size_t>(w)];
      size[v] += s;
      const std::int64_t factor = std::min(s, limit);
      const std::int64_t none_factor = std::min(s - 1, limit);
      if (!first) {
        total += 2 * truncated_pairs(with_child, factor, limit) + truncated_pairs(without, none_factor, limit);
      }
      with_child = std::min(with_child + factor, limit);
      without = std::min(without + none_factor, limit);
      first = false;
    }
  }
  return total;
}

}  // namespace

int main() {
  int n = 0;
  int k = 0;
  while (std::scanf("%d %d", &n, &k) == 2) {
    std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n) + 1);
    for (int edge = 1; edge < n; ++edge) {
      int u = 0;
      int v = 0;
      if (std::scanf("%d %d", &u, &v) != 2) {
        return 1;
      }
      adjacent[static_cast<std::size_t>(u)].push_back(v);
      adjacent[static_cast<std::size_t>(v)].push_back(u);
    }
    const std::uint64_t count = k < 0 ? 0 : count_case(n, std::min(k, n), adjacent);
    std::printf("%llu\n", static_cast<unsigned long long>(count));
  }
  return 0;
}
