// The truncated product of count polynomials: the inner loop of the whole program.
#pragma once

#include <cstdint>

#include "case_values.hpp"

namespace nolone {

/// Scratch copy of the left operand during a call of `multiply`; meaningless between calls.
extern std::int64_t prev_all[POLY_ENTRIES];

/// Replaces `values` by `values` × `rhs`, truncated at degree K and reduced modulo MOD.
/// @param values left operand, receives the product; entries 0..K are used, higher ones untouched
/// @param rhs    right operand, only read; must not be the same array as `values`
/// Assumes every entry 0..K of both operands is a residue in 0..MOD-1. Does nothing when K < 0.
/// Time: (K+1)(K+2)/2 multiply-and-add steps.
void multiply(std::int64_t* values, const std::int64_t* rhs);

}  // namespace nolone
