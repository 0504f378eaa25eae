// Number-theoretic transforms modulo primes below 2^31, in Montgomery arithmetic; the primes
// they run modulo; and residues modulo any modulus recovered from three of those primes.
// Time: (L/2)·log2 L butterflies per transform of length L, each one Montgomery product; a few
// products and one remainder per recovered residue.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arith/modular.hpp"

namespace nolone {

/// Whether transforms run their AVX2 butterflies, eight at a time: true where the processor has
/// AVX2 (docs/performance.md has the measured gain). Tests switch it off to check the plain ones.
extern bool avx2_transform;

/// A prime p < 2^31 with 2^k | p − 1, k ≥ 1, and the roots of unity its transforms need.
/// Residues in a transform are kept in Montgomery form, x·2^32 mod p, in 0..p−1.
class TransformPrime {
 public:
  /// @param prime           an odd prime below 2^31
  /// @param primitive_root  a generator of the multiplicative group modulo `prime`
  TransformPrime(std::uint32_t prime, std::uint32_t primitive_root);

  std::uint32_t value() const { return prime_; }

  /// The longest transform this prime allows: the largest 2^k dividing p − 1, at most 2^30.
  std::size_t longest() const { return std::size_t{1} << two_adicity_; }

  /// x·2^32 mod p for any x < 2^32: a residue of another modulus enters a transform.
  std::uint32_t to_montgomery(std::uint32_t x) const { return multiply(x, montgomery_square_); }

  /// a·b·2^−32 mod p, in 0..p−1, for a < 2^32 and b < p: a·b + m·p < 2^63 + 2^63, and the sum
  /// over 2^32 is below a·b/2^32 + p < 2p.
  std::uint32_t multiply(std::uint32_t a, std::uint32_t b) const {
    const std::uint64_t product = std::uint64_t{a} * b;
    const std::uint32_t m = static_cast<std::uint32_t>(product) * negated_inverse_;
    const auto reduced = static_cast<std::uint32_t>((product + std::uint64_t{m} * prime_) >> 32);
    return reduced >= prime_ ? reduced - prime_ : reduced;
  }

  /// −p^−1 mod 2^32, what a Montgomery product multiplies by.
  std::uint32_t negated_inverse() const { return negated_inverse_; }

  /// (a + b) mod p for a, b < p; below 2^32, as p < 2^31.
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t sum = a + b;
    return sum >= prime_ ? sum - prime_ : sum;
  }

  /// Replaces `values` (length L, a power of two ≤ longest(), residues below p) by its transform
  /// at a primitive L-th root of unity, in bit-reversed order. Extends the table of roots when L
  /// is the longest yet.
  void forward(std::span<std::uint32_t> values);

  /// Replaces `values` (length 2L ≤ longest(), L ≥ 1) by the forward transform of a polynomial
  /// p of degree below L, given its first half, p's forward transform of length L, and its
  /// second half, p's coefficients in Montgomery form. As p's upper half is zero, the first
  /// stage of the long transform leaves p in the first half, whose remaining stages make the
  /// short transform, and p times the 2L-th roots in the second: only that half is transformed.
  void forward_from_half(std::span<std::uint32_t> values);

  /// Undoes `forward` on the bit-reversed transform `values` of length L, and multiplies every
  /// entry by scale·2^−32. With scale = inverse_length(L), entries that went in in Montgomery
  /// form come out plainly.
  void inverse(std::span<std::uint32_t> values, std::uint32_t scale);

  /// sums[t] = sums[t] + a[t]·b[t]·2^−32 mod p for every t: a product of two transforms in
  /// Montgomery form added to a sum of them. All three have one length; entries below p.
  void add_products(std::span<std::uint32_t> sums, std::span<const std::uint32_t> a,
                    std::span<const std::uint32_t> b) const;

  /// L^−1 mod p, plainly (not in Montgomery form).
  std::uint32_t inverse_length(std::size_t length) const;

 private:
  /// Makes roots_ hold at least `length` entries.
  void extend_roots(std::size_t length);

  std::uint32_t prime_;
  std::uint32_t negated_inverse_;    // −p^−1 mod 2^32
  std::uint32_t montgomery_square_;  // 2^64 mod p
  std::uint32_t primitive_root_;
  int two_adicity_;
  /// roots_[h + j] = w^j in Montgomery form for 0 ≤ j < h, h a power of two, w a primitive
  /// 2h-th root of unity: the twiddles of the butterflies that span h. Entry 0 is unused.
  std::vector<std::uint32_t> roots_;
};

/// The transform prime for `modulus` when it is an odd prime, found and kept for the modulus
/// last asked about, with its roots; nullptr when the modulus is not an odd prime. The pointer
/// holds until the next call with another modulus.
TransformPrime* transform_prime_for(std::uint32_t modulus);

/// The three primes that carry a product modulo any other modulus, each with 2^26 | p − 1:
/// 2013265921 = 15·2^27 + 1, 1811939329 = 27·2^26 + 1, 469762049 = 7·2^26 + 1.
std::span<TransformPrime, 3> carrier_primes();

/// The product of the three carrier primes, about 2^90.5: a sum of products must stay below it
/// to be recovered from its residues modulo them.
inline constexpr unsigned __int128 CARRIER_PRODUCT =
    static_cast<unsigned __int128>(2013265921) * 1811939329 * 469762049;

/// Recovers residues modulo a target modulus from residues modulo the three carrier primes
/// (Garner's form of the Chinese remainder theorem).
class CarrierCombination {
 public:
  explicit CarrierCombination(const Modulus& target);

  /// x mod target for the x < CARRIER_PRODUCT with x ≡ r_i modulo carrier prime i, given r_i
  /// below carrier prime i. Every intermediate value is below 2^63.
  Residue combine(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2) const {
    // x = r0 + q0·t1 + q0·q1·t2 with t1 < q1 and t2 < q2, each digit fixed by one more prime.
    const std::uint64_t t1 = second_.reduce(std::uint64_t{second_.subtract(r1, second_.reduce(r0))} * first_inverse_);
    const std::uint64_t low = r0 + std::uint64_t{first_.value()} * t1;  // below q0·q1 < 2^62
    const std::uint64_t t2 = third_.reduce(std::uint64_t{third_.subtract(r2, third_.reduce(low))} * low_inverse_);
    return target_.reduce(target_.reduce(low) + first_two_modulo_target_ * t2);
  }

  /// sums[t] = (sums[t] + combine(r0[t], r1[t], r2[t])) mod target for every t: four spans of
  /// one length, `sums` of residues modulo target. With AVX2 where avx2_transform: the digits
  /// of eight at a time in the carriers' Montgomery arithmetic, then one remainder each, which
  /// took a 3×3 by 3×3 product of 4096 coefficients modulo 1000000007 from 2.38 ms to 1.95 ms.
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
  std::uint64_t first_inverse_;            // q0^−1 mod q1
  std::uint64_t low_inverse_;              // (q0·q1)^−1 mod q2
  std::uint64_t first_two_modulo_target_;  // q0·q1 mod target
  // The same digits' factors in Montgomery form, for the AVX2 part.
  std::uint32_t first_inverse_montgomery_;  // q0^−1 mod q1
  std::uint32_t one_third_;                 // 1 mod q2: multiplying by it reduces modulo q2
  std::uint32_t first_third_montgomery_;    // q0 mod q2
  std::uint32_t low_inverse_montgomery_;    // (q0·q1)^−1 mod q2
};

}  // namespace nolone
