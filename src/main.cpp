// nolone: for each tree and K on standard input, the number of ways to choose K vertices so
// that every chosen vertex has a chosen neighbour, modulo 1000000007.
#include <cstdio>

#include "case_driver.hpp"

int main() {
  nolone::IntReader input(0);
  nolone::LineWriter output(1);
  const nolone::RunResult result = nolone::run_cases(input, output);
  if (result.exit_status != 0) {
    std::fprintf(stderr, "nolone: %s\n", result.message.c_str());
  }
  return result.exit_status;
}
