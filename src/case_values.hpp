// The values every module shares: the modulus, the fixed table limits and the current case.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nolone {

/// Every count is reduced modulo this prime. It is below 2^30, so the product of two
/// residues is below 2^60 and sixteen such products still fit an unsigned 64-bit sum.
inline constexpr std::int64_t MOD = 1000000007;

/// A stored count, reduced modulo MOD: 32 bits hold it, which halves the tables and lets the
/// product multiply two residues per machine instruction.
using Residue = std::uint32_t;

inline constexpr int VERTEX_SLOTS = 205;  ///< vertex numbers 0..204
inline constexpr int COUNT_SLOTS = 205;   ///< counts of chosen vertices 0..204
inline constexpr int POLY_ENTRIES = 206;  ///< room in every count polynomial buffer

/// The current case: N vertices, choose K of them. Written only by the case driver.
extern int N;
extern int K;

/// The last slot a case's set-up loops clear: N rounded up to a whole block of 8 slots, within the
/// tables. Every case of up to 7 vertices then runs the same number of iterations, and the
/// processor foresees where the loop ends instead of guessing from the random size of each case.
inline int last_setup_slot() { return std::min(N | 7, VERTEX_SLOTS - 1); }

/// The neighbours of one vertex slot, in the order their edges came. A fixed array: a case of
/// tiny trees then costs a store per neighbour, with no capacity to check.
struct Neighbours {
  int count = 0;
  int vertex[VERTEX_SLOTS - 1];  ///< more than any slot can have: a case has at most 203 edges

  const int* begin() const { return vertex; }
  const int* end() const { return vertex + count; }
};

/// Neighbour lists of the current case, slots 0..N. Written only by the case driver.
extern Neighbours sons[VERTEX_SLOTS];

}  // namespace nolone
