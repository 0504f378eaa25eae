// Counts the first case of a file in the tool's input format through the library, on a given
// number of threads: the benchmark of how a count scales with threads. Prints the number of counts
// and a checksum of them, the same on any number of threads.
// Usage: threads_count FILE THREADS [MODULUS | exact]
#include <malloc.h>

#include <chrono>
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

/// The numbers of `text`, in order.
std::vector<std::int64_t> numbers_of(const std::string& text) {
  std::vector<std::int64_t> numbers;
  const char* at = text.c_str();
  char* end = nullptr;
  for (;;) {
    const long long value = std::strtoll(at, &end, 10);
    if (end == at) {
      return numbers;
    }
    numbers.push_back(value);
    at = end;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: threads_count FILE THREADS [MODULUS | exact]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::int64_t> numbers = numbers_of(text);
  if (numbers.size() < 2 || numbers.size() < 2 + 2 * static_cast<std::size_t>(numbers[0] - 1)) {
    std::fprintf(stderr, "threads_count: %s holds no whole case\n", argv[1]);
    return 2;
  }
  // The tool's vertices 1..N as the library's 0..N−1.
  const std::int64_t n = numbers[0];
  const std::int64_t k = numbers[1];
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    edges.emplace_back(numbers[2 + 2 * static_cast<std::size_t>(i)] - 1, numbers[3 + 2 * static_cast<std::size_t>(i)] - 1);
  }
  // As the tool does: long products' memory is kept by the heap rather than mapped afresh.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const nolone::Forest forest(n, edges);
  nolone::Control control;
  control.threads = std::atoi(argv[2]);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t checksum = 0;
  std::size_t counts = 0;
  if (argc == 4 && std::string(argv[3]) == "exact") {
    for (const std::string& count : nolone::count_polynomial_exact(forest, k, 16, control)) {
      for (const char digit : count) {
        checksum = checksum * 1000003 + static_cast<unsigned char>(digit);
      }
      ++counts;
    }
  } else {
    const auto modulus = argc == 4 ? static_cast<std::uint32_t>(std::atol(argv[3])) : nolone::default_modulus;
    for (const std::uint32_t count : nolone::count_polynomial(forest, k, modulus, control)) {
      checksum = checksum * 1000003 + count;
      ++counts;
    }
  }
  const std::chrono::duration<double> counting = std::chrono::steady_clock::now() - start;
  std::printf("%zu counts, checksum %016llx, counted in %.3f s\n", counts, static_cast<unsigned long long>(checksum),
              counting.count());
  return 0;
}
