// The truncated product of count polynomials.
#include "product.hpp"

namespace nolone {

std::int64_t prev_all[POLY_ENTRIES];

void multiply(std::int64_t* values, const std::int64_t* rhs) {
  for (int i = 0; i <= K; ++i) {
    prev_all[i] = values[i];
  }
  for (int i = 0; i <= K; ++i) {
    std::int64_t sum = 0;
    for (int q = 0; q <= i; ++q) {
      // Both factors are below MOD < 2^30, so the product is below 2^60.
      sum += prev_all[q] * rhs[i - q] % MOD;
      if (sum >= MOD) {
        sum -= MOD;
      }
    }
    values[i] = sum;
  }
}

}  // namespace nolone
