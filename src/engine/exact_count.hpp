// Exact counts: the modular counting under enough primes, put together by the Chinese remainder
// theorem into integers of any size.
// Time: one modular count per prime, about (log2 of the largest binomial C(n, k) asked for) / 31
// of them for a tree of n vertices; to combine, each count for k over the primes that C(n, k)
// needs, O(M(B)·log B) for B = log2 C(n, k) bits on a product tree.
#pragma once

#include "cli/text_io.hpp"

namespace nolone {

/// Writes the exact counts for k = first_k..K of the tree `place_tree` has laid out, separated by
/// spaces, on one line. Changes MOD. GMP runs out of memory by ending the run
/// (`install_gmp_allocation`), with `case_in_progress` as it stands.
/// @return true, or false, having counted and written nothing, when the counts are too large to
///         be pinned down by the primes below 2^31 (a tree of over 10^9 vertices)
bool answer_exactly(int first_k, LineWriter& output);

}  // namespace nolone
