// Arithmetic modulo a run-time modulus below 2^31: Barrett reduction of 64-bit sums.
#pragma once

#include <cstdint>

namespace nolone {

/// A stored count, reduced modulo the current modulus: 32 bits hold it, which halves the tables
/// and lets the product multiply two residues per machine instruction.
using Residue = std::uint32_t;

/// The modulus counts are reduced by, with what fast reduction needs.
class Modulus {
 public:
  /// @param value  the modulus, 2 ≤ value < 2^31
  explicit constexpr Modulus(std::uint32_t value)
      : value_(value),
        inverse_(~std::uint64_t{0} / value),
        terms_per_reduction_(terms_for(value)) {}

  constexpr std::uint32_t value() const { return value_; }

  /// How many products of two residues a reduced sum may take before it must be reduced again:
  /// the sum stays below value + terms·(value−1)^2 ≤ 2^64 − 1.
  constexpr int terms_per_reduction() const { return terms_per_reduction_; }

  /// x modulo the modulus, for any 64-bit x. With inverse = ⌊(2^64−1)/m⌋ ≥ (2^64−1−m)/m, the
  /// estimate x·inverse/2^64 exceeds x/m − (1+m)/m·x/2^64 > x/m − 1.5, so its floor falls short
  /// of ⌊x/m⌋ by at most 2, and two subtractions finish the remainder.
  constexpr Residue reduce(std::uint64_t x) const {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * inverse_) >> 64);
    std::uint64_t r = x - q * value_;
    r = r >= value_ ? r - value_ : r;
    r = r >= value_ ? r - value_ : r;
    return static_cast<Residue>(r);
  }

  /// (a + b) mod m for residues a, b; their sum is below 2^32, so it cannot overflow.
  constexpr Residue add(Residue a, Residue b) const {
    const Residue sum = a + b;
    return sum >= value_ ? sum - value_ : sum;
  }

  /// (a − b) mod m for residues a, b.
  constexpr Residue subtract(Residue a, Residue b) const { return a >= b ? a - b : a + (value_ - b); }

 private:
  static constexpr int terms_for(std::uint32_t value) {
    const std::uint64_t largest_term = std::uint64_t{value - 1} * (value - 1);
    if (largest_term == 0) {
      return 1 << 30;  // modulus 2: every term is 0 or 1
    }
    const std::uint64_t terms = (~std::uint64_t{0} - value) / largest_term;
    return terms > (1U << 30) ? 1 << 30 : static_cast<int>(terms);
  }

  std::uint32_t value_;
  std::uint64_t inverse_;
  int terms_per_reduction_;
};

inline constexpr std::uint32_t DEFAULT_MODULUS = 1000000007;

}  // namespace nolone
