// Exact counts: the modular counting under enough primes, put together by the Chinese remainder
// theorem into integers of any size.
// Time: one modular count per prime, ⌈(log2 of the largest binomial C(n, k) asked for + 8) / 30⌉
// primes for a tree of n vertices, and O(primes²) word operations per count to combine.
#pragma once

#include <cstdint>
#include <vector>

#include "text_io.hpp"

namespace nolone {

/// The first `count` primes below 2^31, largest first.
const std::vector<std::uint32_t>& primes_below_2_31(std::size_t count);

/// Writes the current case's exact answer: the count for K, or with `all` the counts for
/// k = 0..min(K, N) separated by spaces. Changes MOD, and K when `all`.
/// @param slot_0_alone  whether no edge of the case names slot 0
/// @return true, or false, having written nothing, when the counts are too large to be pinned
///         down by primes above 2^30 (a tree of over 10^9 vertices)
/// Assumes the case's forest is peeled.
bool answer_exactly(bool all, bool slot_0_alone, LineWriter& output);

}  // namespace nolone
