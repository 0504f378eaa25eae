// The primes of exact counting, transform-friendly ones first.
#include "arith/exact_primes.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "arith/prime_test.hpp"

namespace nolone {

ExactPrimes::ExactPrimes(std::size_t friendly_limit) : friendly_limit_(friendly_limit) {}

/// Adds one prime to `list`: the next friendly one while there is one and the limit allows,
/// then the next of the others.
void ExactPrimes::add_prime(PrimeList& list, int exponent) {
  const std::uint64_t step = std::uint64_t{1} << exponent;
  std::uint64_t prime = 0;
  while (list.next_multiplier > 0 && list.friendly_count < friendly_limit_ && prime == 0) {
    const std::uint64_t candidate = list.next_multiplier * step + 1;
    --list.next_multiplier;
    if (is_prime(static_cast<std::uint32_t>(candidate))) {
      prime = candidate;
      ++list.friendly_count;
      list.smallest_friendly = candidate;
    }
  }
  for (; prime == 0; list.next_other -= 2) {
    const std::uint64_t candidate = list.next_other;
    const bool taken = (candidate - 1) % step == 0 && candidate >= list.smallest_friendly;
    if (!taken && is_prime(static_cast<std::uint32_t>(candidate))) {
      prime = candidate;
    }
  }
  const double before = list.bits.empty() ? 0 : list.bits.back();
  list.primes.push_back(static_cast<std::uint32_t>(prime));
  list.bits.push_back(before + std::log2(static_cast<double>(prime)));
}

int transform_exponent(std::int64_t degree) {
  int exponent = 0;
  while ((std::int64_t{1} << exponent) < 2 * (degree + 1)) {
    ++exponent;
  }
  return exponent;
}

std::vector<std::uint32_t> ExactPrimes::primes(double bits, int exponent) {
  const auto index = static_cast<std::size_t>(exponent);
  if (lists_.size() <= index) {
    lists_.resize(index + 1);
  }
  if (!lists_[index]) {
    lists_[index].emplace();
    // Friendly primes below 2^31 exist only for exponents below 31.
    lists_[index]->next_multiplier = exponent < 31 ? (LARGEST_CANDIDATE - 1) >> exponent : 0;
  }
  PrimeList& list = *lists_[index];
  std::size_t count = 0;
  // The bits of a prefix are rounded sums of logarithms: the counts' bounds leave room for that.
  while (count == 0 || list.bits[count - 1] < bits) {
    if (count == list.primes.size()) {
      add_prime(list, exponent);
    }
    ++count;
  }
  return {list.primes.begin(), list.primes.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace nolone
