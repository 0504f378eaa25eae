// When counting a heavy path at once pays: an estimate, in nanoseconds on the development machine,
// of building its vertices' rows one by one against dividing it and multiplying matrices.
// Time: O(length of the path) when K is large enough for a division to pay, else O(1).
#pragma once

#include "arith/product_context.hpp"
#include "engine/path_tree.hpp"

namespace nolone {

/// Below this truncation degree no heavy path is counted at once: building the rows vertex by
/// vertex costs O(K) a vertex, which a division only beats when K is large. By the estimate a
/// long path pays from K of about 4000; a random tree of a million vertices took the same time
/// either way at K = 1500 and K = 4000, and the path at K = 1000 took 6 to 15 % longer with the
/// heavy-first layout this needs when the threshold was 512.
inline constexpr int DIVIDE_MIN_DEGREE = 4096;

/// Whether counting the heavy path of positions top..bottom at once (count_path_divided) is
/// estimated to cost less than building its vertices' rows one by one.
bool divide_pays(const PathTree& tree, const ProductContext& products, int top, int bottom);

}  // namespace nolone
