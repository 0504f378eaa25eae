// The Chinese remainder theorem on a product tree.
#include "residue_combination.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace nolone {

namespace {

/// a^−1 mod m, for 0 < a < m < 2^32 with gcd(a, m) = 1, by the extended Euclidean algorithm:
/// the coefficients stay within ±m.
std::uint64_t inverse_mod(std::uint64_t a, std::uint64_t m) {
  auto [r0, r1] = std::pair<std::int64_t, std::int64_t>(static_cast<std::int64_t>(m), static_cast<std::int64_t>(a));
  std::int64_t s0 = 0;
  std::int64_t s1 = 1;
  while (r1 != 0) {
    const std::int64_t q = r0 / r1;
    r0 = std::exchange(r1, r0 - q * r1);
    s0 = std::exchange(s1, s0 - q * s1);
  }
  return static_cast<std::uint64_t>(s0 < 0 ? s0 + static_cast<std::int64_t>(m) : s0);
}

}  // namespace

ResidueCombiner::ResidueCombiner(std::vector<std::uint32_t> primes) : primes_(std::move(primes)) {}

std::size_t ResidueCombiner::combined_count(std::size_t needed) const {
  const std::size_t significant = std::bit_width(needed);
  std::size_t rounded = needed;
  if (significant > 4) {
    const std::size_t unit = std::size_t{1} << (significant - 4);
    rounded = (needed + unit - 1) / unit * unit;
  }
  return std::min(rounded, primes_.size());
}

const ResidueCombiner::Constants& ResidueCombiner::constants_for(std::size_t count) {
  const auto found = constants_.find(count);
  if (found != constants_.end()) {
    return found->second;
  }
  Constants constants;
  std::vector<BigInteger> leaves(count);
  for (std::size_t i = 0; i < count; ++i) {
    mpz_set_ui(leaves[i].get(), primes_[i]);
  }
  constants.levels.push_back(std::move(leaves));
  while (constants.levels.back().size() > 1) {
    const std::vector<BigInteger>& below = constants.levels.back();
    std::vector<BigInteger> level((below.size() + 1) / 2);
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (2 * i + 1 < below.size()) {
        mpz_mul(level[i].get(), below[2 * i].get(), below[2 * i + 1].get());
      } else {
        mpz_set(level[i].get(), below[2 * i].get());
      }
    }
    constants.levels.push_back(std::move(level));
  }
  mpz_srcptr product = constants.levels.back()[0].get();
  constants.leaf_factors.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // M ≡ 0 (mod p), so M mod p² is p times (M/p) mod p; p² < 2^62 fits GMP's word.
    const std::uint64_t prime = primes_[i];
    const std::uint64_t cofactor = mpz_fdiv_ui(product, prime * prime) / prime;
    constants.leaf_factors[i] = inverse_mod(cofactor, prime);
  }
  return constants_.emplace(count, std::move(constants)).first->second;
}

void ResidueCombiner::combine(std::span<const Residue> residues, mpz_ptr result) {
  const std::size_t count = residues.size();
  const Constants& constants = constants_for(count);
  if (values_.size() < count) {
    values_.resize(count);
  }
  // x = Σ c_i·M/p_i mod M with c_i = r_i·(M/p_i)^−1 mod p_i. A node's value is that sum over its
  // primes with M its product, so a parent's is value(left)·M(right) + value(right)·M(left).
  // Each term is below M, so the root's value is below m·M, and one division finishes x.
  for (std::size_t i = 0; i < count; ++i) {
    mpz_set_ui(values_[i].get(), residues[i] * constants.leaf_factors[i] % primes_[i]);
  }
  for (std::size_t level = 0; level + 1 < constants.levels.size(); ++level) {
    const std::vector<BigInteger>& moduli = constants.levels[level];
    const std::size_t nodes = moduli.size();
    // Parent i is written over value i, which pair i/2 of this level has already read.
    for (std::size_t i = 0; 2 * i + 1 < nodes; ++i) {
      mpz_mul(term_.get(), values_[2 * i].get(), moduli[2 * i + 1].get());
      mpz_mul(values_[i].get(), values_[2 * i + 1].get(), moduli[2 * i].get());
      mpz_add(values_[i].get(), values_[i].get(), term_.get());
    }
    if (nodes % 2 == 1) {
      mpz_swap(values_[nodes / 2].get(), values_[nodes - 1].get());
    }
  }
  mpz_mod(result, values_[0].get(), constants.levels.back()[0].get());
}

}  // namespace nolone
