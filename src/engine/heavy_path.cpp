// Counting a heavy path at once.
//
// In the basis (out, in, none), where none is the row with no child chosen and alone = in − none,
// a vertex's rows are linear in its heavy child h's:
//     out  = A·(out_h + x·alone_h) = A·out_h + x·A·in_h − x·A·none_h
//     in   = B·(out_h + x·in_h)    = B·out_h + x·B·in_h
//     none = C·out_h
// with A, B and C the products of its light children's factors for an unchosen parent, for a
// chosen one, and with no child chosen. So the rows of a path's top are the product of its
// vertices' matrices [A xA −xA; B xB 0; C 0 0], top first, applied to the bottom leaf's (1, 1, 1).
// The product is split where the path's weight (each vertex 1 + its light subtrees' sizes) is
// halved, so every level of the split multiplies polynomials of total length about W, and there
// are O(log W) levels; short stretches are applied one vertex at a time. A stretch of vertices
// with no child but the heavy one has one matrix repeated: its product is a power, made by
// squaring (the whole polynomial of a path of a million vertices took half the time).
#include "engine/heavy_path.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "arith/number_transform.hpp"
#include "arith/polynomial.hpp"
#include "arith/product.hpp"
#include "engine/subtree_count.hpp"
#include "engine/tree_order.hpp"

namespace nolone {

namespace {

/// The rows (out, in, none) of a vertex, or a column of a path's matrix.
using Column = std::array<Polynomial, 3>;

/// A path's matrix, row by row: entry (i, j) at 3i + j; column j is what it makes of the basis
/// row j below the stretch.
using Matrix = std::array<Polynomial, 9>;

/// A vertex's light children's products, each truncated at K. Leaf children are counted apart:
/// their factors are 1, 1 + x and 1.
struct LightProducts {
  Polynomial unchosen{1};  ///< A: Π (out_c + x·alone_c)
  Polynomial chosen{1};    ///< B: Π (out_c + x·in_c), leaf children left out
  Polynomial none{1};      ///< C: Π out_c
  int leaf_children = 0;   ///< each multiplies B by 1 + x
};

/// Leaf children up to this many are applied as passes that add each coefficient to the one
/// above; more are multiplied in as one power of 1 + x.
constexpr int FEW_LEAVES = 8;

int size_at(int position) { return subtree_size_at[static_cast<std::size_t>(position)]; }

/// The weight of the stretch of positions lo..hi−1 of the path ending at `bottom`: its vertices
/// and their light subtrees, which is the top's subtree less the subtree below the stretch.
std::int64_t weight(int lo, int hi, int bottom) { return size_at(lo) - (hi <= bottom ? size_at(hi) : 0); }

/// Drops zero coefficients from the top of `poly`.
void trim(Polynomial& poly) {
  while (!poly.empty() && poly.back() == 0) {
    poly.pop_back();
  }
}

bool is_one(const Polynomial& poly) { return poly.size() == 1 && poly[0] == 1; }

/// value × factor, truncated at K, into value. Long operands go through the transform of
/// multiply_polynomials; short ones through the in-place kernel, which allocates nothing.
/// Assumes both are trimmed and at most K + 1 long.
void multiply_into(Polynomial& value, const Polynomial& factor) {
  if (value.empty() || factor.empty()) {
    value.clear();
    return;
  }
  if (is_one(factor)) {
    return;
  }
  if (std::min(value.size(), factor.size()) >= static_cast<std::size_t>(transform_threshold)) {
    value = multiply_polynomials(value, factor, K);
    return;
  }
  const int value_degree = static_cast<int>(value.size()) - 1;
  const int factor_degree = static_cast<int>(factor.size()) - 1;
  const int degree = std::min(value_degree + factor_degree, K);
  value.resize(static_cast<std::size_t>(degree) + 1);
  multiply(value.data(), value_degree, factor.data(), factor_degree);
  value.resize(static_cast<std::size_t>(degree) + 1);
  trim(value);
}

/// low + x·high, truncated at K: a vertex left out, or chosen, one vertex more.
Polynomial plus_shifted(const Polynomial& low, const Polynomial& high) {
  const std::size_t length =
      std::min(std::max(low.size(), high.empty() ? 0 : high.size() + 1), static_cast<std::size_t>(K) + 1);
  Polynomial sum(length, 0);
  std::copy_n(low.begin(), std::min(low.size(), length), sum.begin());
  for (std::size_t j = 1; j < length && j - 1 < high.size(); ++j) {
    sum[j] = MOD.add(sum[j], high[j - 1]);
  }
  trim(sum);
  return sum;
}

/// a − b, coefficient by coefficient.
Polynomial difference(const Polynomial& a, const Polynomial& b) {
  Polynomial result(std::max(a.size(), b.size()), 0);
  std::copy(a.begin(), a.end(), result.begin());
  for (std::size_t j = 0; j < b.size(); ++j) {
    result[j] = MOD.subtract(result[j], b[j]);
  }
  trim(result);
  return result;
}

/// Multiplies `poly` by (1 + x)^times, truncated at K, one pass a factor.
void times_one_plus_x(Polynomial& poly, int times) {
  for (int t = 0; t < times && !poly.empty(); ++t) {
    const int degree = static_cast<int>(poly.size()) - 1;
    poly.resize(static_cast<std::size_t>(std::min(degree + 1, K)) + 1);
    multiply_by_one_plus_x(poly.data(), degree, K);
    trim(poly);  // modulo 2, (1 + x)² = 1 + x² loses its middle
  }
}

/// (1 + x)^exponent, truncated at K, by repeated squaring.
Polynomial power_of_one_plus_x(int exponent) {
  Polynomial result{1};
  Polynomial base{1};
  times_one_plus_x(base, 1);
  for (; exponent > 0; exponent >>= 1) {
    if ((exponent & 1) != 0) {
      multiply_into(result, base);
    }
    if (exponent > 1) {
      Polynomial square = base;
      multiply_into(square, base);
      base = std::move(square);
    }
  }
  return result;
}

/// The product of `factors`, the two shortest first each time, so that long products are few;
/// the factors are used up. Returns 1 for no factor.
Polynomial product_smallest_first(std::vector<Polynomial>& factors) {
  if (factors.empty()) {
    return {1};
  }
  const auto longer = [](const Polynomial& a, const Polynomial& b) { return a.size() > b.size(); };
  std::make_heap(factors.begin(), factors.end(), longer);
  while (factors.size() > 1) {
    std::pop_heap(factors.begin(), factors.end(), longer);
    Polynomial shortest = std::move(factors.back());
    factors.pop_back();
    std::pop_heap(factors.begin(), factors.end(), longer);
    multiply_into(factors.back(), shortest);
    std::push_heap(factors.begin(), factors.end(), longer);
  }
  Polynomial product = std::move(factors.front());
  factors.clear();
  return product;
}

/// The light children's products of the vertex at `position` on a path, its heavy child at
/// position + 1 (none at the path's bottom). Reads the children's built rows in DP.
LightProducts light_products(int position) {
  LightProducts products;
  const int end = position + size_at(position);
  if (end == position + 1) {
    return products;  // a leaf
  }
  std::vector<Polynomial> unchosen_factors;
  std::vector<Polynomial> chosen_factors;
  std::vector<Polynomial> none_factors;
  for (int child = position + 1 + size_at(position + 1); child < end; child += size_at(child)) {
    const int child_size = size_at(child);
    if (child_size == 1) {
      ++products.leaf_children;
      continue;
    }
    const auto length = static_cast<std::size_t>(std::min(child_size, K + 1));
    const Residue* const out = DP.data() + 3 * static_cast<std::size_t>(child);
    Polynomial out_row(out, out + length);
    Polynomial in_row(out + length, out + 2 * length);
    Polynomial alone_row(out + 2 * length, out + 3 * length);
    trim(out_row);
    trim(in_row);
    trim(alone_row);
    unchosen_factors.push_back(plus_shifted(out_row, alone_row));
    chosen_factors.push_back(plus_shifted(out_row, in_row));
    none_factors.push_back(std::move(out_row));
  }
  if (products.leaf_children > FEW_LEAVES) {
    chosen_factors.push_back(power_of_one_plus_x(products.leaf_children));
    products.leaf_children = 0;
  }
  products.unchosen = product_smallest_first(unchosen_factors);
  products.chosen = product_smallest_first(chosen_factors);
  products.none = product_smallest_first(none_factors);
  return products;
}

/// One vertex without light children applied to rows (out, in, none), each `length` long and
/// zero-padded: out += x·(in − none), in = out + x·in, none = out, coefficient by coefficient
/// from the top down, so that each reads the old coefficient below it before that is replaced.
/// The top coefficient of the shifted rows, at `length`, is dropped: the caller sizes `length`
/// to keep it unless it falls above K.
[[gnu::always_inline]] inline void step_up(Residue* __restrict out, Residue* __restrict in, Residue* __restrict none,
                                           std::size_t length, Modulus modulus) {
  for (std::size_t j = length; j-- > 1;) {
    const Residue unchosen = out[j];
    const Residue chosen_below = in[j - 1];
    out[j] = modulus.add(unchosen, modulus.subtract(chosen_below, none[j - 1]));
    in[j] = modulus.add(unchosen, chosen_below);
    none[j] = unchosen;
  }
  in[0] = out[0];
  none[0] = out[0];
}

/// step_up compiled for AVX2, eight coefficients an instruction.
[[gnu::target("avx2")]] void step_up_avx2(Residue* out, Residue* in, Residue* none, std::size_t length,
                                          Modulus modulus) {
  step_up(out, in, none, length, modulus);
}

/// Replaces `rows`, a heavy child's (out, in, none) or a column of a stretch below, by those of
/// a parent with no light child. Works in the rows' own storage, which grows only when a row
/// outgrows it.
void step_vertex(Column& rows) {
  Polynomial& out = rows[0];
  Polynomial& in = rows[1];
  Polynomial& none = rows[2];
  // The new rows are as long as out, or one more than in or none, truncated at K.
  const std::size_t shifted_length = std::max(in.size(), none.size());
  const std::size_t length =
      std::min(std::max(out.size(), shifted_length == 0 ? 0 : shifted_length + 1), static_cast<std::size_t>(K) + 1);
  if (length > 0) {
    out.resize(length, 0);
    in.resize(length, 0);
    none.resize(length, 0);
    // The modulus is passed by value: stores into the rows could otherwise change MOD for all
    // the compiler knows, and the loop would read it again at every coefficient.
    if (avx2_product) {
      step_up_avx2(out.data(), in.data(), none.data(), length, MOD);
    } else {
      step_up(out.data(), in.data(), none.data(), length, MOD);
    }
    trim(out);
    trim(in);
    trim(none);
  }
}

/// Replaces `rows`, a heavy child's (out, in, none) or a column of a stretch below, by its
/// parent's, whose light children's products are `light`.
void apply_vertex(const LightProducts& light, Column& rows) {
  step_vertex(rows);
  multiply_into(rows[0], light.unchosen);
  multiply_into(rows[1], light.chosen);
  times_one_plus_x(rows[1], light.leaf_children);
  multiply_into(rows[2], light.none);
}

/// Multiplies row `row` of each of `columns` by `factor`, truncated at K. A long factor goes
/// through one product of a 1×1 by a 1×3 matrix, which transforms it once, not once a column:
/// 17 % fewer instructions for the whole polynomial of a binary tree of 200 000 vertices modulo
/// 998244353 (callgrind), 0.83 times the CPU time at a million (median of 11 pairs).
void multiply_across(const Polynomial& factor, std::array<Column, 3>& columns, std::size_t row) {
  if (factor.size() < static_cast<std::size_t>(transform_threshold)) {
    for (Column& column : columns) {
      multiply_into(column[row], factor);
    }
    return;
  }
  std::array<Polynomial, 3> entries;
  std::array<Polynomial, 3> products;
  for (std::size_t j = 0; j < 3; ++j) {
    entries[j] = std::move(columns[j][row]);
  }
  multiply_matrices(std::span(&factor, 1), entries, products, 1, 1, 3, K);
  for (std::size_t j = 0; j < 3; ++j) {
    columns[j][row] = std::move(products[j]);
  }
}

/// Whether the stretch lo..hi−1 is applied one vertex at a time rather than split: a single
/// vertex, or one too light for transforms to pay.
bool applied_in_turn(int lo, int hi, int bottom) {
  return hi - lo == 1 || weight(lo, hi, bottom) < 2 * static_cast<std::int64_t>(transform_threshold);
}

/// Whether every vertex of the stretch lo..hi−1 of the path ending at `bottom` has its heavy child
/// as its only child: then the stretch weighs as many as it has vertices.
bool bare(int lo, int hi, int bottom) { return weight(lo, hi, bottom) == hi - lo; }

/// Where to split the stretch lo..hi−1 (at least two vertices): the first position m with at
/// least half the stretch's weight in lo..m−1, and at most hi − 1. Sizes fall along a path, so
/// a binary search finds it.
int split_point(int lo, int hi, int bottom) {
  const std::int64_t half = (weight(lo, hi, bottom) + 1) / 2;
  int first = lo + 1;
  int last = hi - 1;
  while (first < last) {
    const int middle = first + (last - first) / 2;
    if (size_at(lo) - size_at(middle) >= half) {
      last = middle;
    } else {
      first = middle + 1;
    }
  }
  return first;
}

/// Replaces `matrix`, that of the stretch below position hi, by that of the stretch from lo:
/// each vertex from hi − 1 up to lo is applied to its columns, its light products made once
/// for all three.
void apply_stretch(int lo, int hi, Matrix& matrix) {
  std::array<Column, 3> columns;
  for (std::size_t j = 0; j < 3; ++j) {
    columns[j] = {std::move(matrix[j]), std::move(matrix[3 + j]), std::move(matrix[6 + j])};
  }
  for (int position = hi; position-- > lo;) {
    const LightProducts light = light_products(position);
    for (Column& column : columns) {
      step_vertex(column);
    }
    multiply_across(light.unchosen, columns, 0);
    multiply_across(light.chosen, columns, 1);
    for (Column& column : columns) {
      times_one_plus_x(column[1], light.leaf_children);
    }
    multiply_across(light.none, columns, 2);
  }
  for (std::size_t j = 0; j < 3; ++j) {
    for (std::size_t i = 0; i < 3; ++i) {
      matrix[3 * i + j] = std::move(columns[j][i]);
    }
  }
}

/// The matrix of the stretch lo..hi−1 of the path ending at `bottom`: its vertices' matrices
/// multiplied, top first. Recursion depth: O(log of the stretch's weight), as each split at
/// least halves the weight of all but one vertex. Where `kept` is given, it receives the
/// transforms of the matrix's entries that the last product made, for the product that takes
/// the matrix as an operand.
Matrix stretch_matrix(int lo, int hi, int bottom, KeptTransforms* kept = nullptr) {
  Matrix matrix;
  if (kept != nullptr) {
    *kept = KeptTransforms{};
  }
  if (applied_in_turn(lo, hi, bottom)) {
    // The identity, taken up through each vertex from the lowest.
    for (std::size_t j = 0; j < 3; ++j) {
      matrix[4 * j] = Polynomial{1};
    }
    apply_stretch(lo, hi, matrix);
    return matrix;
  }
  if (bare(lo, hi, bottom)) {
    // Every vertex's matrix is the same, so the stretch's is a power of it: one product for
    // each halving of the length, where a split by weight makes one for each piece.
    const int half_length = (hi - lo) / 2;
    KeptTransforms half_kept;
    const Matrix half = stretch_matrix(hi - half_length, hi, bottom, &half_kept);
    if ((hi - lo) % 2 == 0) {
      multiply_matrices(half, half, matrix, 3, 3, 3, K, &half_kept, &half_kept, kept);
    } else {
      Matrix longer = half;
      apply_stretch(lo, lo + 1, longer);
      multiply_matrices(longer, half, matrix, 3, 3, 3, K, nullptr, &half_kept, kept);
    }
    return matrix;
  }
  const int middle = split_point(lo, hi, bottom);
  // Both halves' transforms are kept for this product, which then makes about half the forward
  // transforms of their entries; the lower half's are held while the upper one is made.
  const bool upper_in_turn = applied_in_turn(lo, middle, bottom);
  KeptTransforms lower_kept;
  Matrix lower = stretch_matrix(middle, hi, bottom, upper_in_turn ? nullptr : &lower_kept);
  if (upper_in_turn) {
    // A light upper stretch, often one heavy vertex, is applied to the lower one's columns: a
    // third of the products of a matrix product, and the transforms of two operands at a time.
    apply_stretch(lo, middle, lower);
    return lower;
  }
  KeptTransforms upper_kept;
  const Matrix upper = stretch_matrix(lo, middle, bottom, &upper_kept);
  multiply_matrices(upper, lower, matrix, 3, 3, 3, K, &upper_kept, &lower_kept, kept);
  return matrix;
}

/// The rows (out, in, none) of the vertex at `lo`, from the stretch lo..bottom below it. Where
/// `kept` is given, it receives the transforms the last product made, as stretch_matrix's.
Column path_rows(int lo, int bottom, KeptTransforms* kept = nullptr) {
  const int hi = bottom + 1;
  if (kept != nullptr) {
    *kept = KeptTransforms{};
  }
  if (applied_in_turn(lo, hi, bottom)) {
    Column rows = {Polynomial{1}, Polynomial{1}, Polynomial{1}};  // the leaf at the bottom
    for (int position = bottom; position-- > lo;) {
      apply_vertex(light_products(position), rows);
    }
    return rows;
  }
  const int middle = split_point(lo, hi, bottom);
  const bool above_in_turn = applied_in_turn(lo, middle, bottom);
  KeptTransforms below_kept;
  Column below = path_rows(middle, bottom, above_in_turn ? nullptr : &below_kept);
  if (above_in_turn) {
    for (int position = middle; position-- > lo;) {
      apply_vertex(light_products(position), below);
    }
    return below;
  }
  KeptTransforms above_kept;
  const Matrix above = stretch_matrix(lo, middle, bottom, &above_kept);
  Column rows;
  multiply_matrices(above, below, rows, 3, 3, 1, K, &above_kept, &below_kept, kept);
  return rows;
}

// Estimated costs, in nanoseconds on the development machine: building rows one by one costs
// about 0.7 ns per coefficient of a vertex's rows (the path of a million vertices at K = 1000),
// and 0.15 ns per multiply-add of the in-place kernel, three products (out, in, none) for each
// light child; a product through transforms is taken at 2.5 ns per coefficient and halving step
// of a transform, 27 transforms for a product of 3×3 matrices, 12 for a matrix times a column, 3
// for two polynomials. With one product for each light child instead of three, the random tree
// of a million vertices built most heavy paths vertex by vertex and took 4.9 s for the whole
// polynomial, against 2.7 s now.
constexpr double ROW_NS = 0.7;
constexpr double MULTIPLY_ADD_NS = 0.15;
constexpr double TRANSFORM_STEP_NS = 2.5;
// Modulo a prime with transforms of its own, kept transforms and the AVX2 sums of stretches
// applied in turn made divided paths cheaper than the step above says: taken at 1.5 ns, the
// random tree of a million vertices modulo 998244353 took 0.92 times the CPU time for the whole
// polynomial and 0.56 times at K = 20 000, the caterpillar 0.96 (medians of 3 pairs); at 1.0 ns
// the caterpillar took 1.03 times. Through the three carriers 1.0 and 1.5 ns gained nothing.
constexpr double OWN_PRIME_TRANSFORM_STEP_NS = 1.5;

/// The estimated time of a step of a transform of length `size` modulo MOD: of its own where
/// MOD is a prime whose transforms reach that length, else through the carriers.
double transform_step_ns(double size) {
  const TransformPrime* const own = transform_prime_for(MOD.value());
  const bool own_reaches = own != nullptr && size <= static_cast<double>(std::min(own->longest(), longest_transform));
  return own_reaches ? OWN_PRIME_TRANSFORM_STEP_NS : TRANSFORM_STEP_NS;
}

/// The estimated cost of `transforms` products' worth of transforms or, below the threshold,
/// `products` products term by term, of operands of `length` coefficients each.
double product_cost(double length, double products, double transforms) {
  if (length < transform_threshold) {
    return products * length * length * MULTIPLY_ADD_NS;
  }
  const double size = 2 * static_cast<double>(std::bit_ceil(static_cast<std::uint64_t>(length)));
  return transforms * size / 2 * std::log2(size) * transform_step_ns(size);
}

/// The estimated cost of a stretch's matrix, `length` vertices of total `stretch_weight`.
double stretch_cost(double stretch_weight, double length) {
  const double degree = std::min(stretch_weight, static_cast<double>(K));
  if (length <= 1 || stretch_weight < 2.0 * transform_threshold) {
    return 3 * length * degree * ROW_NS;
  }
  const double half = std::min(stretch_weight / 2, static_cast<double>(K));
  return 2 * stretch_cost(stretch_weight / 2, length / 2) + product_cost(half, 27, 27);
}

/// The estimated cost of the rows of a path's top, split as path_rows splits.
double rows_cost(double path_weight, double length) {
  const double degree = std::min(path_weight, static_cast<double>(K));
  if (length <= 1 || path_weight < 2.0 * transform_threshold) {
    return length * degree * ROW_NS;
  }
  const double half = std::min(path_weight / 2, static_cast<double>(K));
  return rows_cost(path_weight / 2, length / 2) + stretch_cost(path_weight / 2, length / 2) + product_cost(half, 9, 12);
}

}  // namespace

bool divide_pays(int top, int bottom) {
  if (path_counting != PathCounting::by_cost) {
    return path_counting == PathCounting::divide_always;
  }
  if (std::min(size_at(top), K) < DIVIDE_MIN_DEGREE) {
    return false;
  }
  double one_by_one = 0;
  double divided = rows_cost(size_at(top), bottom - top + 1);
  for (int position = top; position <= bottom; ++position) {
    const double row_length = std::min(size_at(position), K + 1);
    const double light_weight = std::min(size_at(position) - 1 - (position < bottom ? size_at(position + 1) : 0), K);
    one_by_one += row_length * (ROW_NS + 3 * light_weight * MULTIPLY_ADD_NS);
    if (light_weight > 0) {
      // The light children's three products, taken as products of two halves of their weight.
      divided += 3 * product_cost(light_weight / 2, 1, 3);
    }
  }
  return divided < one_by_one;
}

void count_path_divided(int top, int bottom) {
  // Products allocate and free many long polynomials. Left to itself the allocator maps each
  // long one afresh, and the system clears every page: the whole polynomial of a random tree of
  // a million vertices took 7.0 s of CPU time, 1.2 s of it in the system, and 4.9 s kept on the
  // heap. The peak stays as it was (170 MiB).
  static const bool heap_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
  }();
  static_cast<void>(heap_kept);
  Column rows = path_rows(top, bottom);
  const auto length = static_cast<std::size_t>(std::min(size_at(top), K + 1));
  // The rows count proper descendants and are truncated at K, so none is longer than `length`;
  // the copies are bounded all the same, as they write over the subtree's block of DP.
  Residue* const out = DP.data() + 3 * static_cast<std::size_t>(top);
  Residue* const in = out + length;
  Residue* const alone = in + length;
  const Polynomial alone_row = difference(rows[1], rows[2]);
  for (const auto& [row, target] :
       {std::pair<const Polynomial*, Residue*>{&rows[0], out}, {&rows[1], in}, {&alone_row, alone}}) {
    const std::size_t kept = std::min(row->size(), length);
    std::copy_n(row->begin(), kept, target);
    std::fill(target + kept, target + length, 0);
  }
}

}  // namespace nolone
