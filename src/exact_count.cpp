// Exact counts from the modular counting under several primes.
#include "exact_count.hpp"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "case_values.hpp"
#include "progress.hpp"
#include "subtree_count.hpp"
#include "tree_order.hpp"

namespace nolone {

namespace {

/// How many primes lie between 2^30 and 2^31, at least: each is worth 30 bits of a count, and a
/// count that needs more is far beyond any tree that could be counted (N > 10^9).
constexpr std::size_t PRIMES_ABOVE_2_30 = 50000000;

/// (base^exponent) mod modulus, for modulus < 2^32.
std::uint64_t power_mod(std::uint64_t base, std::uint64_t exponent, std::uint64_t modulus) {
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

/// Whether odd n > 61 is prime: the strong probable-prime tests to the bases 2, 7 and 61 admit no
/// composite below 4 759 123 141.
bool is_prime(std::uint32_t n) {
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

/// An upper bound on log2 C(n, k), 0 ≤ k ≤ n, with room for the rounding of lgamma.
double binomial_bits(double n, double k) {
  return (std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)) / std::log(2.0) + 8;
}

/// Owns a GMP integer.
class BigInteger {
 public:
  BigInteger() { mpz_init(value_); }
  ~BigInteger() { mpz_clear(value_); }
  BigInteger(const BigInteger&) = delete;
  BigInteger& operator=(const BigInteger&) = delete;
  mpz_t& get() { return value_; }

 private:
  mpz_t value_;
};

/// Appends to `line` the integer x with x ≡ residues[i] (mod primes[i]) for every i,
/// 0 ≤ x < Π primes.
/// `inverses[i]` is (primes[0]·…·primes[i−1])^−1 mod primes[i].
void append_combined(const std::vector<Residue>& residues, const std::vector<std::uint32_t>& primes,
                     const std::vector<std::uint64_t>& inverses, BigInteger& x, BigInteger& product,
                     std::string& digits, std::string& line) {
  mpz_set_ui(x.get(), residues[0]);
  mpz_set_ui(product.get(), primes[0]);
  for (std::size_t i = 1; i < residues.size(); ++i) {
    // x + product·t ≡ residues[i] (mod primes[i]) for t = (residues[i] − x)·product^−1.
    const std::uint64_t prime = primes[i];
    const std::uint64_t x_mod = mpz_fdiv_ui(x.get(), prime);
    const std::uint64_t t = (residues[i] + prime - x_mod) % prime * inverses[i] % prime;
    mpz_addmul_ui(x.get(), product.get(), t);
    mpz_mul_ui(product.get(), product.get(), prime);
  }
  digits.resize(mpz_sizeinbase(x.get(), 10) + 2);
  mpz_get_str(digits.data(), 10, x.get());
  line += digits.c_str();
}

/// The first `count` primes below 2^31, largest first.
const std::vector<std::uint32_t>& primes_below_2_31(std::size_t count) {
  static std::vector<std::uint32_t> primes;
  std::uint32_t candidate = primes.empty() ? 2147483647 : primes.back() - 2;
  for (; primes.size() < count; candidate -= 2) {
    if (is_prime(candidate)) {
      primes.push_back(candidate);
    }
  }
  return primes;
}

}  // namespace

bool answer_exactly(int first_k, LineWriter& output) {
  const auto k_count = static_cast<std::size_t>(K - first_k) + 1;
  // residues[k − first_k][i]: the count for k modulo the i-th prime.
  std::vector<std::vector<Residue>> residues(k_count);
  const auto count_modulo = [&](std::uint32_t prime) {
    MOD = Modulus(prime);
    count_tree();
    for (std::size_t i = 0; i < k_count; ++i) {
      residues[i].push_back(root_count(first_k + static_cast<std::int64_t>(i)));
    }
  };
  count_modulo(primes_below_2_31(1)[0]);
  // A count of k of the tree's n vertices is at most C(n, k), largest at k = n/2, and a product
  // of primes above 2^30 that exceeds the largest of them asked for pins every count down.
  const double n = subtree_size_at[0];
  const double widest_k = std::clamp(std::floor(n / 2), static_cast<double>(first_k), static_cast<double>(K));
  const double bits = widest_k > n ? 0 : binomial_bits(n, widest_k);
  const std::size_t prime_count = static_cast<std::size_t>(bits / 30) + 1;
  if (prime_count > PRIMES_ABOVE_2_30) {
    return false;
  }
  const std::vector<std::uint32_t>& primes = primes_below_2_31(prime_count);
  for (std::size_t i = 1; i < prime_count; ++i) {
    progress::primes_counted(i, prime_count);
    count_modulo(primes[i]);
  }

  std::vector<std::uint64_t> inverses(prime_count, 1);
  for (std::size_t i = 1; i < prime_count; ++i) {
    std::uint64_t product = 1;
    for (std::size_t j = 0; j < i; ++j) {
      product = product * primes[j] % primes[i];
    }
    inverses[i] = power_mod(product, primes[i] - 2, primes[i]);
  }
  // The line is made whole before any of it is written: a case that runs out of memory on the
  // way writes nothing.
  BigInteger x;
  BigInteger product;
  std::string digits;
  std::string line;
  for (std::size_t i = 0; i < k_count; ++i) {
    if (i > 0) {
      line += ' ';
    }
    append_combined(residues[i], primes, inverses, x, product, digits, line);
  }
  line += '\n';
  output.put_text(line);
  return true;
}

}  // namespace nolone
