// The values every module shares: the modulus and the current case with its neighbour lists.
#pragma once

#include <cstdint>
#include <vector>

#include "modular.hpp"
#include "paged_slots.hpp"

namespace nolone {

/// Every count is reduced modulo this. Set by the case driver for a run (or, for exact counts,
/// for each pass over a case).
extern Modulus MOD;

/// The current case: N vertices, choose K of them. Written only by the case driver.
extern int N;
extern int K;

/// One end of an edge: the vertex it reaches, and the next end in the same neighbour list.
struct EdgeEnd {
  int vertex;
  std::uint32_t next;
};

/// The neighbour lists of the current case, slots 0..N: each slot's list is a chain of edge ends,
/// newest first. Edge i (from 0) has its ends at 2i (reaching its second vertex, in the first
/// vertex's list) and 2i + 1. Written only by the case driver.
struct Neighbours {
  PagedSlots slots;
  std::vector<EdgeEnd> ends;
};
extern Neighbours sons;

}  // namespace nolone
