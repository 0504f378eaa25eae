// Sums and differences of count polynomials.
#include "arith/polynomial.hpp"

#include <algorithm>

namespace nolone {

// Both functions start from a vector of zeros sized for the longest possible result, combine
// coefficients modulo the modulus, and trim the zeros left at the top.
Polynomial plus_shifted(const Polynomial& low, const Polynomial& high, int limit, Modulus modulus) {
  // An empty `high` adds no length. Sizes 3 and 3 at limit 2 give min(4, 3) = 3 entries.
  const std::size_t length =
      std::min(std::max(low.size(), high.empty() ? 0 : high.size() + 1), static_cast<std::size_t>(limit) + 1);
  Polynomial sum(length, 0);
  std::copy_n(low.begin(), std::min(low.size(), length), sum.begin());
  for (std::size_t j = 1; j < length && j - 1 < high.size(); ++j) {
    sum[j] = modulus.add(sum[j], high[j - 1]);
  }
  trim(sum);
  return sum;
}

Polynomial difference(const Polynomial& a, const Polynomial& b, Modulus modulus) {
  Polynomial result(std::max(a.size(), b.size()), 0);
  std::copy(a.begin(), a.end(), result.begin());
  for (std::size_t j = 0; j < b.size(); ++j) {
    result[j] = modulus.subtract(result[j], b[j]);
  }
  // Equal leading coefficients cancel, so a − a comes out empty.
  trim(result);
  return result;
}

}  // namespace nolone
