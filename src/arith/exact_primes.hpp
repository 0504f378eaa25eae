// The primes exact counts are worked out modulo: those a transform of the case's longest product
// can run under first, then the other primes below 2^31.
// Time: a few strong probable-prime tests per candidate, about 11 candidates per prime found
// among all odd numbers near 2^31; each list is kept and extended for later cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nolone {

/// The smallest e with 2^e ≥ 2·(degree + 1): the longest transform a product truncated at
/// `degree` can need has 2^e points.
/// @param degree  ≥ 0
int transform_exponent(std::int64_t degree);

/// How many transform-friendly primes (p − 1 divisible by 2^exponent) `exact_primes` hands out
/// before it turns to the other primes below 2^31. Unlimited but for tests, which lower it to run
/// the primes that follow on small trees.
extern std::size_t friendly_prime_limit;

/// The bits every list of `exact_primes` can reach, whatever the exponent: every prime between
/// 2^30 and 2^31 (over 5·10^7 of them) lies in it, each worth more than 30 bits.
inline constexpr double REACHABLE_BITS = 30.0 * 50000000;

/// Distinct primes below 2^31 whose product is at least 2^bits, in the order exact counting uses
/// them: first the primes p with 2^exponent dividing p − 1, largest first, at most
/// `friendly_prime_limit` of them; then the other primes, largest first. A product modulo a
/// friendly prime takes one number-theoretic transform, modulo another three and a Chinese
/// remainder step, so friendly primes go first even when they are smaller; within each kind the
/// largest go first, as each prime's bits save a pass.
/// @param bits      at most REACHABLE_BITS
/// @param exponent  ≥ 1, as `transform_exponent` gives it
/// @return the shortest such list, at least one prime
std::vector<std::uint32_t> exact_primes(double bits, int exponent);

}  // namespace nolone
