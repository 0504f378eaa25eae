// The primes exact counts are worked out modulo: those a transform of the case's longest product
// can run under first, then the other primes below 2^31.
// Time: a few strong probable-prime tests per candidate, about 11 candidates per prime found
// among all odd numbers near 2^31; each list is kept and extended for later cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace nolone {

/// The smallest e with 2^e ≥ 2·(degree + 1): the longest transform a product truncated at
/// `degree` can need has 2^e points.
/// @param degree  ≥ 0
int transform_exponent(std::int64_t degree);

/// The bits every list of ExactPrimes::primes can reach, whatever the exponent: every prime between
/// 2^30 and 2^31 (over 5·10^7 of them) lies in it, each worth more than 30 bits.
inline constexpr double REACHABLE_BITS = 30.0 * 50000000;

/// The primes of exact counts, found as far as they have been wanted and kept for later cases:
/// cases of one size class reuse a list, which is only extended.
class ExactPrimes {
 public:
  /// @param friendly_limit  how many transform-friendly primes (p − 1 divisible by 2^exponent)
  ///                        a list holds before it turns to the other primes below 2^31;
  ///                        unlimited but for tests, which lower it to run the primes that follow
  ///                        on small trees
  explicit ExactPrimes(std::size_t friendly_limit = std::numeric_limits<std::size_t>::max());

  /// Distinct primes below 2^31 whose product is at least 2^bits, in the order exact counting uses
  /// them: first the primes p with 2^exponent dividing p − 1, largest first, at most
  /// the friendly limit of them; then the other primes, largest first. A product modulo a
  /// friendly prime takes one number-theoretic transform, modulo another three and a Chinese
  /// remainder step, so friendly primes go first even when they are smaller; within each kind the
  /// largest go first, as each prime's bits save a pass.
  /// @param bits      at most REACHABLE_BITS
  /// @param exponent  ≥ 1, as `transform_exponent` gives it
  /// @return the shortest such list, at least one prime
  std::vector<std::uint32_t> primes(double bits, int exponent);

 private:
  /// The largest value below 2^31, where every list starts.
  static constexpr std::uint32_t LARGEST_CANDIDATE = 2147483647;

  /// The primes for one exponent as far as they have been wanted, and where the search stands.
  struct PrimeList {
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

  void add_prime(PrimeList& list, int exponent);

  std::size_t friendly_limit_;
  /// One list per exponent, made when first wanted.
  std::vector<std::optional<PrimeList>> lists_;
};

}  // namespace nolone
