// The product as first written: every coefficient 0..degree, one remainder per term.
// Kept as the oracle for the tool's own product. Time: (degree+1)(degree+2)/2 steps.
#pragma once

#include <cstdint>
#include <vector>

namespace nolone::testing {

/// `lhs` × `rhs` truncated at `degree` and reduced modulo `modulus` (2..2^31−1); both hold
/// degree+1 residues. A term is below 2^62, so a term added to a remainder fits 63 bits.
inline std::vector<std::int64_t> straightforward_product(const std::vector<std::int64_t>& lhs,
                                                         const std::vector<std::int64_t>& rhs, int degree,
                                                         std::int64_t modulus) {
  std::vector<std::int64_t> result(lhs.size(), 0);
  for (int i = 0; i <= degree; ++i) {
    std::int64_t sum = 0;
    for (int q = 0; q <= i; ++q) {
      sum = (sum + lhs[static_cast<std::size_t>(q)] * rhs[static_cast<std::size_t>(i - q)]) % modulus;
    }
    result[static_cast<std::size_t>(i)] = sum;
  }
  return result;
}

}  // namespace nolone::testing
