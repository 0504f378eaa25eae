// The values every module shares: the modulus and the current case with its neighbours.
#pragma once

#include <cstdint>

#include "arith/modular.hpp"
#include "engine/paged_slots.hpp"

namespace nolone {

/// Every count is reduced modulo this. Set by the case driver for a run (or, for exact counts,
/// for each pass over a case).
extern Modulus MOD;

/// The current case: N vertices, choose K of them. Written only by the case driver.
extern int N;
extern int K;

/// The neighbours of the current case's vertex slots 0..N, as each slot's count of neighbours
/// and XOR of their numbers, with room for what the counting order learns of each vertex.
/// Filled by the case driver from the edges; the order of counting peels it.
extern PagedSlots sons;

}  // namespace nolone
