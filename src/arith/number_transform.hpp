// Number-theoretic transforms modulo primes below 2^31, in Montgomery arithmetic.
// Time: (L/2)·log2 L butterflies per transform of length L, each one Montgomery product.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "arith/modular.hpp"

namespace nolone {

/// A prime p < 2^31 with 2^k | p − 1, k ≥ 1, and the roots of unity its transforms need.
/// Residues in a transform are kept in Montgomery form, x·2^32 mod p, in 0..p−1.
class TransformPrime {
 public:
  /// @param prime           an odd prime below 2^31
  /// @param primitive_root  a generator of the multiplicative group modulo `prime`
  /// @param avx2            whether to run the AVX2 butterflies, eight at a time
  ///                        (docs/performance.md has the measured gain), radix 4 for primes
  ///                        below 2^30
  TransformPrime(std::uint32_t prime, std::uint32_t primitive_root, bool avx2);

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

  /// Writes x·2^32 mod p for each x of `from` (each below 2^32) into the first from.size()
  /// entries of `to`, and zeros into the rest: an operand enters a transform in one pass, eight
  /// residues at a time with AVX2. Assumes to.size() ≥ from.size().
  void load_padded(std::span<const std::uint32_t> from, std::span<std::uint32_t> to) const;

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

  /// Readies the roots that transforms up to `length` need, so that transforms of up to that
  /// length change nothing but the butterflies' count, and several may run at once.
  void prepare(std::size_t length) { extend_roots(length); }

  /// L^−1 mod p, plainly (not in Montgomery form).
  std::uint32_t inverse_length(std::size_t length) const;

  /// The butterflies this prime's transforms have made, (L/2)·log2 L for each of length L: the
  /// work that guards against slow regressions count.
  std::uint64_t butterflies() const { return butterflies_; }

 private:
  /// Makes roots_ hold at least `length` entries.
  void extend_roots(std::size_t length);

  std::uint32_t prime_;
  std::uint32_t negated_inverse_;    // −p^−1 mod 2^32
  std::uint32_t montgomery_square_;  // 2^64 mod p
  std::uint32_t primitive_root_;
  int two_adicity_;
  bool avx2_;
  /// Whether transforms of 16 or more run the radix-4 kernel (radix4_transform.hpp): with AVX2,
  /// for primes below 2^30, whose lazily reduced sums fit in 32 bits.
  bool radix4_;
  std::uint64_t butterflies_ = 0;
  /// roots_[h + j] = w^j in Montgomery form for 0 ≤ j < h, h a power of two, w a primitive
  /// 2h-th root of unity: the twiddles of the butterflies that span h. Entry 0 is unused.
  std::vector<std::uint32_t> roots_;
};

/// The smallest generator of the multiplicative group modulo the odd prime `prime`.
/// Time: a trial division of prime − 1, at most 46 341 steps, and a few powers.
std::uint32_t find_primitive_root(std::uint32_t prime);

}  // namespace nolone
