// Prints the counts of the path on 4 vertices, then of a star with 60 leaves exactly at k = 31.
#include <cstdio>

#include <nolone/nolone.hpp>

int main() {
  const nolone::Forest path(4, {{0, 1}, {1, 2}, {2, 3}});
  for (const std::uint32_t count : nolone::count_polynomial(path, 4)) {
    std::printf("%u ", count);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> leaves;
  for (std::int64_t leaf = 1; leaf <= 60; ++leaf) {
    leaves.emplace_back(0, leaf);
  }
  const nolone::Forest star(61, leaves);
  std::printf("%s %s\n", nolone::count_polynomial_exact(star, 31).back().c_str(), nolone::version());
}
