// Exact counts: the modular counting under enough primes, put together by the Chinese remainder
// theorem into integers of any size.
// Time: one modular count per prime, ⌈(log2 of the largest binomial C(n, k) asked for + 8) / 30⌉
// primes for a tree of n vertices, and O(primes²) word operations per count to combine.
#pragma once

#include "text_io.hpp"

namespace nolone {

/// Writes the exact counts for k = first_k..K of the tree `place_tree` has laid out, separated by
/// spaces, on one line. Changes MOD.
/// @return true, or false, having written nothing, when the counts are too large to be pinned
///         down by primes above 2^30 (a tree of over 10^9 vertices)
bool answer_exactly(int first_k, LineWriter& output);

}  // namespace nolone
