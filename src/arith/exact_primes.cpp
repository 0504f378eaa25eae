// The primes of exact counting, transform-friendly ones first.
#include "arith/exact_primes.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "arith/prime_test.hpp"

namespace nolone {

std::size_t friendly_prime_limit = std::numeric_limits<std::size_t>::max();

namespace {

/// The largest value below 2^31, where every list starts.
constexpr std::uint32_t LARGEST_CANDIDATE = 2147483647;

/// The primes for one exponent as far as they have been wanted, and where the search stands.
struct PrimeList {
  std::size_t limit = 0;  ///< the friendly_prime_limit the list was made under
  std::vector<std::uint32_t> primes;
  std::vector<double> bits;  ///< bits[i]: log2 of the product of primes[0..i]
  /// The next multiplier c to try for a friendly prime c·2^exponent + 1; 0 once they ran out
  /// or the limit was reached.
  std::uint64_t next_multiplier = 0;
  std::size_t friendly_count = 0;
  /// The smallest friendly prime taken; the other primes skip the friendly ones at or above it,
  /// which are in the list already.
  std::uint64_t smallest_friendly = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t next_other = LARGEST_CANDIDATE;
};

/// Adds one prime to `list`: the next friendly one while there is one and the limit allows,
/// then the next of the others.
void add_prime(PrimeList& list, int exponent) {
  const std::uint64_t step = std::uint64_t{1} << exponent;
  std::uint64_t prime = 0;
  while (list.next_multiplier > 0 && list.friendly_count < list.limit && prime == 0) {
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

}  // namespace

int transform_exponent(std::int64_t degree) {
  int exponent = 0;
  while ((std::int64_t{1} << exponent) < 2 * (degree + 1)) {
    ++exponent;
  }
  return exponent;
}

std::vector<std::uint32_t> exact_primes(double bits, int exponent) {
  // One list per exponent, kept: cases of one size class reuse it, and it is only extended.
  static std::array<PrimeList, 64> lists;
  PrimeList& list = lists[static_cast<std::size_t>(exponent)];
  if (list.primes.empty() || list.limit != friendly_prime_limit) {
    list = PrimeList{};
    list.limit = friendly_prime_limit;
    // Friendly primes below 2^31 exist only for exponents below 31.
    list.next_multiplier = exponent < 31 ? (LARGEST_CANDIDATE - 1) >> exponent : 0;
  }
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
