// The Chinese remainder theorem on a product tree.
#include "arith/residue_combination.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace nolone {

namespace {

/// a^−1 mod m, for 0 < a < m < 2^32 with gcd(a, m) = 1, by the extended Euclidean algorithm:
/// the coefficients stay within ±m.
std::uint64_t inverse_mod(std::uint64_t a, std::uint64_t m) {
  auto r0 = static_cast<std::int64_t>(m);
  auto r1 = static_cast<std::int64_t>(a);
  std::int64_t s0 = 0;
  std::int64_t s1 = 1;
  while (r1 != 0) {
    const std::int64_t q = r0 / r1;
    r0 = std::exchange(r1, r0 - q * r1);
    s0 = std::exchange(s1, s0 - q * s1);
  }
  return static_cast<std::uint64_t>(s0 < 0 ? s0 + static_cast<std::int64_t>(m) : s0);
}

static_assert(GMP_NUMB_BITS == 64, "a 128-bit value is written as two limbs");

/// Sets x to value, below 2^128.
void set_from_u128(mpz_ptr x, unsigned __int128 value) {
  mp_limb_t* const limbs = mpz_limbs_write(x, 2);
  limbs[0] = static_cast<mp_limb_t>(value);
  limbs[1] = static_cast<mp_limb_t>(value >> 64);
  // Drops the high limb, or both, when they are 0.
  mpz_limbs_finish(x, 2);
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
  std::vector<BigInteger> groups((count + GROUP - 1) / GROUP);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group group = group_at(g, count);
    set_from_u128(groups[g].get(), static_cast<unsigned __int128>(group.primes[0] * group.primes[1]) *
                                       (group.primes[2] * group.primes[3]));
  }
  constants.levels.push_back(std::move(groups));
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

ResidueCombiner::Group ResidueCombiner::group_at(std::size_t g, std::size_t count) const {
  Group group;
  for (std::size_t j = 0; j < GROUP; ++j) {
    const std::size_t i = GROUP * g + j;
    group.primes[j] = i < count ? primes_[i] : 1;
  }
  return group;
}

void ResidueCombiner::combine(std::span<const Residue> residues, mpz_ptr result) {
  const std::size_t count = residues.size();
  const Constants& constants = constants_for(count);
  const std::size_t groups = constants.levels[0].size();
  if (values_.size() < groups) {
    values_.resize(groups);
  }
  // x = Σ c_i·M/p_i mod M with c_i = r_i·(M/p_i)^−1 mod p_i. A node's value is that sum over its
  // primes with M its product, so a parent's is value(left)·M(right) + value(right)·M(left).
  // Each term is below M, so the root's value is below m·M, and one division finishes x.
  // A group's value is below 4·2^124 (a prime missing from the last group counts as 1 with
  // c = 0), and a pair's below 2·2^62.
  for (std::size_t g = 0; g < groups; ++g) {
    const Group group = group_at(g, count);
    std::array<std::uint64_t, GROUP> c{};
    for (std::size_t j = 0; j < GROUP && GROUP * g + j < count; ++j) {
      const std::size_t i = GROUP * g + j;
      c[j] = residues[i] * constants.leaf_factors[i] % primes_[i];
    }
    const auto& q = group.primes;
    const std::uint64_t low_pair = c[0] * q[1] + c[1] * q[0];
    const std::uint64_t high_pair = c[2] * q[3] + c[3] * q[2];
    set_from_u128(values_[g].get(), static_cast<unsigned __int128>(low_pair) * (q[2] * q[3]) +
                                        static_cast<unsigned __int128>(high_pair) * (q[0] * q[1]));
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
