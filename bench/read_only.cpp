// The floor for the per-case overhead: reads the same integers as nolone, with the same reader,
// and writes one line per case, but builds and counts nothing.
#include "text_io.hpp"

int main() {
  nolone::IntReader input(0, "<stdin>");
  nolone::LineWriter output(1);
  int n = 0;
  int k = 0;
  while (input.next(n) == nolone::Token::number && input.next(k) == nolone::Token::number) {
    int vertex = 0;
    for (int i = 0; i < 2 * (n - 1); ++i) {
      input.next(vertex);
    }
    output.write_line(static_cast<std::uint64_t>(k > n ? 0 : n));
  }
  return output.flush() ? 0 : 1;
}
