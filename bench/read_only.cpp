// The floor for the per-case overhead: reads the same integers as nolone, with the same reader,
// and writes one line per case, but builds and counts nothing. Time: O(input size).
#include <cstdint>

#include "cli/text_io.hpp"

int main() {
  nolone::IntReader input(0, "<stdin>");
  nolone::LineWriter output(1);
  int n = 0;
  int k = 0;
  while (input.next(n) == nolone::Token::number && input.next(k) == nolone::Token::number) {
    // 2·(N−1) end points: N may be close to 2^31, so the count is taken in 64 bits.
    const std::int64_t ends = 2 * (std::int64_t{n} - 1);
    int vertex = 0;
    for (std::int64_t i = 0; i < ends; ++i) {
      input.next(vertex);
    }
    output.write_line(static_cast<std::uint64_t>(k > n ? 0 : n));
  }
  return output.flush() ? 0 : 1;
}
