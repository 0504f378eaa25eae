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
        fold_multiplier_((std::uint64_t{1} << 32) % value),
        terms_per_fold_(terms_for(value, fold_multiplier_)) {}

  constexpr std::uint32_t value() const { return value_; }

  /// How many products of two residues a folded sum may take before it must be folded again:
  /// it stays below fold_bound + terms·(value−1)^2 ≤ 2^64 − 1. At least 1 for every modulus, as
  /// fold_bound < 2^63 and (value−1)^2 < 2^62; 17 for 1000000007.
  constexpr int terms_per_fold() const { return terms_per_fold_; }

  /// A number below 2^64 made smaller but congruent: its high half times 2^32 mod m, plus its low
  /// half. The result is at most fold_bound = (2^32−1)·(2^32 mod m) + 2^32 − 1. Plain shifts,
  /// masks and one 32-by-32-bit product, so a loop of folds runs on vector units.
  constexpr std::uint64_t fold(std::uint64_t x) const { return (x >> 32) * fold_multiplier_ + (x & 0xFFFFFFFF); }

  /// 2^32 mod m: what a fold multiplies the high half by.
  constexpr std::uint64_t fold_multiplier() const { return fold_multiplier_; }

  /// x modulo the modulus, for any 64-bit x.
  /// The quotient estimate q = ⌊x·inverse/2^64⌋ falls short of ⌊x/m⌋ by at most 1, so one
  /// subtraction finishes the remainder: inverse = ⌊(2^64−1)/m⌋ leaves 2^64−1 − inverse·m ≤ m−1,
  /// so inverse·m ≥ 2^64 − m, and x·inverse/2^64 ≥ x/m − x/2^64 > x/m − 1 as x < 2^64. Nor does
  /// it exceed x/m, so x − q·m lies in 0..2m−1 and does not wrap.
  constexpr Residue reduce(std::uint64_t x) const {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * inverse_) >> 64);
    const std::uint64_t r = x - q * value_;
    return static_cast<Residue>(r >= value_ ? r - value_ : r);
  }

  /// (a + b) mod m for residues a, b; their sum is below 2^32, so it cannot overflow.
  constexpr Residue add(Residue a, Residue b) const {
    const Residue sum = a + b;
    return sum >= value_ ? sum - value_ : sum;
  }

  /// (a − b) mod m for residues a, b.
  constexpr Residue subtract(Residue a, Residue b) const { return a >= b ? a - b : a + (value_ - b); }

 private:
  static constexpr int terms_for(std::uint32_t value, std::uint64_t fold_multiplier) {
    const std::uint64_t largest_term = std::uint64_t{value - 1} * (value - 1);
    const std::uint64_t fold_bound = 0xFFFFFFFF * fold_multiplier + 0xFFFFFFFF;
    const std::uint64_t terms = (~std::uint64_t{0} - fold_bound) / largest_term;
    return terms > (1U << 30) ? 1 << 30 : static_cast<int>(terms);
  }

  std::uint32_t value_;
  std::uint64_t inverse_;
  std::uint64_t fold_multiplier_;
  int terms_per_fold_;
};

inline constexpr std::uint32_t DEFAULT_MODULUS = 1000000007;

}  // namespace nolone
