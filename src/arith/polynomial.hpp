// Count polynomials as vectors of residues, and the helpers that need no product.
#pragma once

#include <vector>

#include "arith/modular.hpp"

namespace nolone {

/// A count polynomial: coefficient i at [i], a residue. The highest coefficient kept is not
/// zero; the zero polynomial is empty.
using Polynomial = std::vector<Residue>;

/// The degree of `poly`, whose entries above `degree` are 0, once the zeros at its top are
/// dropped (0 for the zero polynomial). Assumes degree ≥ 0.
inline int trimmed_degree(const Residue* poly, int degree) {
  while (degree > 0 && poly[degree] == 0) {
    --degree;
  }
  return degree;
}

/// Drops zero coefficients from the top of `poly`.
inline void trim(Polynomial& poly) {
  while (!poly.empty() && poly.back() == 0) {
    poly.pop_back();
  }
}

inline bool is_one(const Polynomial& poly) { return poly.size() == 1 && poly[0] == 1; }

/// low + x·high, truncated at degree `limit` ≥ 0, without top zeros.
Polynomial plus_shifted(const Polynomial& low, const Polynomial& high, int limit, Modulus modulus);

/// a − b, coefficient by coefficient, without top zeros.
Polynomial difference(const Polynomial& a, const Polynomial& b, Modulus modulus);

}  // namespace nolone
