// Integers put together from their residues modulo the first primes of a list, by the Chinese
// remainder theorem on a product tree.
// Time: for m primes, O(M(B)·log m) per integer, B = 31·m bits and M(B) GMP's product of two
// B-bit numbers, against O(m²) word operations for Garner's loop; O(m·B/64) word operations
// more, once, for each number of primes the integers are combined over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "arith/big_integer.hpp"
#include "arith/modular.hpp"

namespace nolone {

/// Combines residues modulo the first m primes of a fixed list, for any m, into the integer
/// 0 ≤ x < p_0·…·p_{m−1} they stand for. What serves all integers of one m is made once and kept.
class ResidueCombiner {
 public:
  /// @param primes  distinct primes below 2^31
  explicit ResidueCombiner(std::vector<std::uint32_t> primes);

  /// How many primes to combine an integer over that needs `needed` of them: `needed` rounded up
  /// to 4 significant bits, at most all of them. Integers combined over the same number share
  /// their constants; the rounding costs each integer at most 1/8 more primes and bounds the
  /// sets of constants by 8 per doubling of the number of primes.
  /// @param needed  1..the number of primes
  std::size_t combined_count(std::size_t needed) const;

  /// Sets `result` to x, 0 ≤ x < p_0·…·p_{m−1}, with x ≡ residues[i] (mod p_i) for every i,
  /// where m = residues.size().
  /// @param residues  1..the number of primes of them, residues[i] < p_i
  void combine(std::span<const Residue> residues, mpz_ptr result);

 private:
  /// How many primes make a leaf of the product tree: their product fits 128 bits, so a leaf's
  /// value is worked out in machine words, fewer instructions than leaves of single primes
  /// (docs/performance.md).
  static constexpr std::size_t GROUP = 4;

  /// The primes of a leaf: the last leaf's missing ones are 1.
  struct Group {
    std::array<std::uint64_t, GROUP> primes;
  };
  Group group_at(std::size_t g, std::size_t count) const;

  /// What the integers combined over the first m primes share.
  struct Constants {
    /// levels[0][g]: the product of the primes of leaf g; levels[j + 1][i]: the product of levels[j][2i] and
    /// levels[j][2i + 1], or levels[j][2i] alone when it is the last. The last level holds the
    /// product of all m primes.
    std::vector<std::vector<BigInteger>> levels;
    /// leaf_factors[i]: (M/p_i)^−1 mod p_i, M the product of all m primes.
    std::vector<std::uint64_t> leaf_factors;
  };

  const Constants& constants_for(std::size_t count);

  std::vector<std::uint32_t> primes_;
  std::map<std::size_t, Constants> constants_;
  /// The values of a level's nodes while an integer is combined, kept for the next.
  std::vector<BigInteger> values_;
  BigInteger term_;
};

}  // namespace nolone
