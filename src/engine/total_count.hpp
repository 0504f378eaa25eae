// The number of choices of any size with nobody alone, exactly: a bound on the count for each
// size, far below the largest binomial coefficient for most trees.
// Time: one sweep over vertex 1's tree in GMP integers of up to n bits: a sum per child, and a
// product per child after the first; O(n²/64) word operations at most.
#pragma once

#include <gmp.h>

#include <span>

namespace nolone {

/// Sets `total` to the number of ways to choose any number of the vertices of a laid-out tree
/// (TreeLayout::subtree_size_at) so that no chosen vertex is alone: the sum of the counts for
/// k = 0..n.
void count_every_size(std::span<const int> subtree_size_at, mpz_ptr total);

}  // namespace nolone
