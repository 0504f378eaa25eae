// Counts the whole polynomial of the first case of a file in the tool's input format through the
// library, in a process whose heap is left alone or set up as the tool's (tune_process_heap):
// what a library caller pays for leaving the heap alone. Prints the CPU time and the page faults
// of the count, and a checksum of the counts, the same either way. Time the whole process too.
// Usage: library_count FILE THREADS alone|tuned
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "nolone/nolone.hpp"

namespace {

/// This process's CPU time so far, user and system, in seconds, and its minor page faults.
std::pair<double, long> usage() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(used.ru_utime) + seconds(used.ru_stime), used.ru_minflt};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string heap = argc == 4 ? argv[3] : "";
  if (heap != "alone" && heap != "tuned") {
    std::fprintf(stderr, "usage: library_count FILE THREADS alone|tuned\n");
    return 2;
  }
  if (heap == "tuned") {
    nolone::tune_process_heap();
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const char* at = text.c_str();
  char* end = nullptr;
  const auto next = [&] {
    const long long value = std::strtoll(at, &end, 10);
    at = end;
    return static_cast<std::int64_t>(value);
  };
  // The tool's vertices 1..N as the library's 0..N−1.
  const std::int64_t n = next();
  next();  // K: the whole polynomial is counted
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    const std::int64_t u = next();
    edges.emplace_back(u - 1, next() - 1);
  }
  const nolone::Forest forest(n, edges);
  nolone::Control control;
  control.threads = std::atoi(argv[2]);
  const auto [cpu_before, faults_before] = usage();
  std::uint64_t checksum = 0;
  for (const std::uint32_t count : nolone::count_polynomial(forest, n, nolone::default_modulus, control)) {
    checksum = checksum * 1000003 + count;
  }
  const auto [cpu_after, faults_after] = usage();
  std::printf("count: %.3f s of CPU, %ld page faults, checksum %016llx\n", cpu_after - cpu_before,
              faults_after - faults_before, static_cast<unsigned long long>(checksum));
  return 0;
}
