// Writes one of the benchmark workloads to standard output.
// Usage: make_workload random|path|star|tiny [cases] [seed]
//        make_workload big-random|big-path|big-caterpillar|big-binary|big-star CASES SEED N K
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workloads.hpp"

// Turns the command line into one text of cases and writes it to standard output. A kind starting
// with big- needs all its arguments and goes to large_workload; any other goes to workload, with
// cases and seed optional. Both generators return an empty text for an unknown kind, which ends
// here with status 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_workload random|path|star|tiny [cases] [seed]\n"
                 "       make_workload big-random|big-path|big-caterpillar|big-binary|big-star CASES SEED N K\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  if (kind.starts_with("big-")) {
    if (argc != 6 || std::atol(argv[4]) < 1) {
      std::fprintf(stderr,
                   "usage: make_workload big-random|big-path|big-caterpillar|big-binary|big-star CASES SEED N K"
                   "  (N ≥ 1)\n");
      return 2;
    }
    const std::string text = nolone::bench::large_workload(
        kind, std::atol(argv[2]), static_cast<unsigned>(std::atol(argv[3])), std::atoi(argv[4]), std::atoi(argv[5]));
    // With a case count of 0 an empty text is a valid result, so it signals an unknown kind just
    // for positive counts.
    if (text.empty() && std::atol(argv[2]) > 0) {
      std::fprintf(stderr, "make_workload: unknown workload '%s'\n", argv[1]);
      return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // The defaults for cases and seed match the arguments of BM_Workload, so the text is the same.
  const long cases = argc > 2 ? std::atol(argv[2]) : (kind == "tiny" ? 300000 : 200);
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1;
  const std::string text = nolone::bench::workload(kind, cases, seed);
  if (text.empty() && cases > 0) {
    std::fprintf(stderr, "make_workload: unknown workload '%s'\n", argv[1]);
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
