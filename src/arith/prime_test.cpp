// Primality and powers modulo numbers below 2^32.
#include "arith/prime_test.hpp"

#include <initializer_list>

namespace nolone {

// Computes powers by repeated squaring and builds a strong probable-prime test on them: is_prime
// removes small factors, splits n − 1 into odd_part·2^twos, and looks for n − 1 among the repeated
// squares of base^odd_part.
std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
  // Gives 0 for modulus 1, even when the exponent is 0.
  std::uint64_t result = 1 % modulus;
  base %= modulus;
  for (; exponent > 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      result = result * base % modulus;
    }
    base = base * base % modulus;
  }
  return result;
}

bool is_prime(std::uint32_t n) {
  if (n < 2) {
    return false;
  }
  // The bases themselves, and small factors, which most candidates have.
  for (const std::uint32_t small : {2U, 3U, 5U, 7U, 11U, 13U, 61U}) {
    if (n % small == 0) {
      return n == small;
    }
  }
  std::uint32_t odd_part = n - 1;
  int twos = 0;
  while ((odd_part & 1) == 0) {
    odd_part >>= 1;
    ++twos;
  }
  for (const std::uint64_t base : {std::uint64_t{2}, std::uint64_t{7}, std::uint64_t{61}}) {
    std::uint64_t x = power_mod(base, odd_part, n);
    if (x == 1 || x == n - 1) {
      continue;
    }
    bool witness = true;
    // For n = 97, n − 1 = 3·2^5: base 2 gives 8, then 64, 22 and 96 = n − 1, so it passes.
    for (int i = 1; i < twos && witness; ++i) {
      x = x * x % n;
      witness = x != n - 1;
    }
    if (witness) {
      return false;
    }
  }
  return true;
}

}  // namespace nolone
