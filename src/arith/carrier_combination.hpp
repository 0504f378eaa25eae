// Residues modulo any modulus recovered from residues modulo three primes that carry a product
// through their transforms when the modulus allows no transform of its own.
// Time: a few Montgomery products and one remainder per recovered residue.
#pragma once

#include <cstdint>
#include <span>

#include "arith/modular.hpp"

namespace nolone {

/// The three primes that carry a product modulo any other modulus, each below 2^30 so that
/// their transforms run the radix-4 kernel, each with 2^23 | p − 1: 469762049 = 7·2^26 + 1,
/// 998244353 = 119·2^23 + 1, 167772161 = 5·2^25 + 1. The first is below twice the second, which
/// the recovery's AVX2 part needs.
inline constexpr std::uint32_t CARRIER_PRIMES[3] = {469762049, 998244353, 167772161};
static_assert(CARRIER_PRIMES[0] < 2 * CARRIER_PRIMES[1]);

/// The longest transform the carrier primes allow: 2^23 divides each of them less one.
inline constexpr std::size_t CARRIER_LONGEST = std::size_t{1} << 23;

/// The product of the three carrier primes, about 2^86.02: a sum of products must stay below it
/// to be recovered from its residues modulo them.
inline constexpr unsigned __int128 CARRIER_PRODUCT =
    static_cast<unsigned __int128>(CARRIER_PRIMES[0]) * CARRIER_PRIMES[1] * CARRIER_PRIMES[2];

/// Recovers residues modulo a target modulus from residues modulo the three carrier primes
/// (Garner's form of the Chinese remainder theorem).
class CarrierCombination {
 public:
  /// @param avx2  whether add_combined runs its AVX2 part
  CarrierCombination(const Modulus& target, bool avx2);

  /// x mod target for the x < CARRIER_PRODUCT with x ≡ r_i modulo carrier prime i, given r_i
  /// below carrier prime i. Every intermediate value is below 2^63.
  Residue combine(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2) const {
    // x = r0 + q0·t1 + q0·q1·t2 with t1 < q1 and t2 < q2, each digit fixed by one more prime.
    const std::uint64_t t1 = second_.reduce(std::uint64_t{second_.subtract(r1, second_.reduce(r0))} * first_inverse_);
    const std::uint64_t low = r0 + std::uint64_t{first_.value()} * t1;  // below q0·q1 < 2^59
    const std::uint64_t t2 = third_.reduce(std::uint64_t{third_.subtract(r2, third_.reduce(low))} * low_inverse_);
    return target_.reduce(target_.reduce(low) + first_two_modulo_target_ * t2);
  }

  /// sums[t] = (sums[t] + combine(r0[t], r1[t], r2[t])) mod target for every t: four spans of
  /// one length, `sums` of residues modulo target. With AVX2: the digits of eight at a time in
  /// the carriers' Montgomery arithmetic, then one remainder each (docs/performance.md).
  void add_combined(std::span<const std::uint32_t> r0, std::span<const std::uint32_t> r1,
                    std::span<const std::uint32_t> r2, std::span<Residue> sums) const;

 private:
  /// add_combined's AVX2 part, on the first `count` entries, a multiple of 8.
  [[gnu::target("avx2")]] void add_combined_avx2(const std::uint32_t* r0, const std::uint32_t* r1,
                                                 const std::uint32_t* r2, Residue* sums, std::size_t count) const;

  Modulus target_;
  Modulus first_;
  Modulus second_;
  Modulus third_;
  bool avx2_;
  std::uint64_t first_inverse_;            // q0^−1 mod q1
  std::uint64_t low_inverse_;              // (q0·q1)^−1 mod q2
  std::uint64_t first_two_modulo_target_;  // q0·q1 mod target
  // The same digits' factors in Montgomery form, for the AVX2 part, with what Montgomery
  // products modulo q1 and q2 need.
  std::uint32_t second_negated_inverse_;    // −q1^−1 mod 2^32
  std::uint32_t third_negated_inverse_;     // −q2^−1 mod 2^32
  std::uint32_t first_inverse_montgomery_;  // q0^−1 mod q1
  std::uint32_t one_third_;                 // 1 mod q2: multiplying by it reduces modulo q2
  std::uint32_t first_third_montgomery_;    // q0 mod q2
  std::uint32_t low_inverse_montgomery_;    // (q0·q1)^−1 mod q2
};

}  // namespace nolone
