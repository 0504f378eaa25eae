// The values every module shares: the modulus, the fixed table limits and the current case.
#pragma once

#include <cstdint>
#include <vector>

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

/// Neighbour lists of the current case, slots 0..N. Written only by the case driver.
extern std::vector<int> sons[VERTEX_SLOTS];

}  // namespace nolone
