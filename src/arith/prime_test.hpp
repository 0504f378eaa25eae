// Primality and powers modulo numbers below 2^32, for the primes transforms and exact counts use.
// Time: O(log exponent) multiplications a power; a few powers a primality test.
#pragma once

#include <cstdint>

namespace nolone {

/// base^exponent mod modulus, for 1 ≤ modulus < 2^32: every product of two remainders fits 64 bits.
std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus);

/// Whether n is prime: trial division by a few small primes, then the strong probable-prime tests
/// to the bases 2, 7 and 61, which admit no composite below 4 759 123 141.
bool is_prime(std::uint32_t n);

}  // namespace nolone
