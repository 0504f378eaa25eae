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
// squaring, which halves the time of a long path (docs/performance.md).
#include "engine/heavy_path.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "arith/polynomial.hpp"
#include "arith/products.hpp"
#include "engine/path_cost.hpp"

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

/// The rows of a heavy path's top, from its vertices' light children's rows.
class PathCounter {
 public:
  PathCounter(const PathTree& tree, ProductContext& products, const std::function<void()>& checkpoint,
              PathForks* forks)
      : tree_(tree), products_(products), checkpoint_(checkpoint), forks_(forks), K(tree.K) {}

  /// The light children's products of the vertex at `position` on a path, its heavy child at
  /// position + 1 (none at the path's bottom). Reads the children's built rows in DP.
  LightProducts light_products(int position) {
    LightProducts products;
    const int end = position + tree_.size_at(position);
    if (end == position + 1) {
      return products;  // a leaf
    }
    std::vector<Polynomial> unchosen_factors;
    std::vector<Polynomial> chosen_factors;
    std::vector<Polynomial> none_factors;
    for (int child = position + 1 + tree_.size_at(position + 1); child < end; child += tree_.size_at(child)) {
      const int child_size = tree_.size_at(child);
      if (child_size == 1) {
        ++products.leaf_children;
        continue;
      }
      const auto length = static_cast<std::size_t>(std::min(child_size, K + 1));
      const Residue* const out = tree_.DP + 3 * static_cast<std::size_t>(child);
      Polynomial out_row(out, out + length);
      Polynomial in_row(out + length, out + 2 * length);
      Polynomial alone_row(out + 2 * length, out + 3 * length);
      trim(out_row);
      trim(in_row);
      trim(alone_row);
      unchosen_factors.push_back(plus_shifted(out_row, alone_row, K, products_.modulus()));
      chosen_factors.push_back(plus_shifted(out_row, in_row, K, products_.modulus()));
      none_factors.push_back(std::move(out_row));
    }
    if (products.leaf_children > FEW_LEAVES) {
      chosen_factors.push_back(power_of_one_plus_x(products_, products.leaf_children, K));
      products.leaf_children = 0;
    }
    products.unchosen = product_smallest_first(products_, unchosen_factors, K);
    products.chosen = product_smallest_first(products_, chosen_factors, K);
    products.none = product_smallest_first(products_, none_factors, K);
    return products;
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
      products_.count_row_coefficients(3 * length);
      // The modulus is passed by value: stores into the rows could otherwise change it for all
      // the compiler knows, and the loop would read it again at every coefficient.
      if (products_.options().avx2_rows) {
        step_up_avx2(out.data(), in.data(), none.data(), length, products_.modulus());
      } else {
        step_up(out.data(), in.data(), none.data(), length, products_.modulus());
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
    multiply_into(products_, rows[0], light.unchosen, K);
    multiply_into(products_, rows[1], light.chosen, K);
    times_one_plus_x(products_, rows[1], light.leaf_children, K);
    multiply_into(products_, rows[2], light.none, K);
  }

  /// Multiplies row `row` of each of `columns` by `factor`, truncated at K. A long factor goes
  /// through one product of a 1×1 by a 1×3 matrix, which transforms it once, not once a column
  /// (docs/performance.md).
  void multiply_across(const Polynomial& factor, std::array<Column, 3>& columns, std::size_t row) {
    // The matrix product decides pair by pair how each is made; a factor shorter than the
    // threshold makes every pair short, and is applied column by column without it.
    const bool any_long = factor.size() >= static_cast<std::size_t>(products_.options().transform_threshold);
    if (!any_long) {
      for (Column& column : columns) {
        multiply_into(products_, column[row], factor, K);
      }
      return;
    }
    std::array<Polynomial, 3> entries;
    std::array<Polynomial, 3> products;
    for (std::size_t j = 0; j < 3; ++j) {
      entries[j] = std::move(columns[j][row]);
    }
    multiply_matrices(products_, std::span(&factor, 1), entries, products, 1, 1, 3, K);
    for (std::size_t j = 0; j < 3; ++j) {
      columns[j][row] = std::move(products[j]);
    }
  }

  /// Whether the stretch lo..hi−1 is applied one vertex at a time rather than split: a single
  /// vertex, or one too light for transforms to pay.
  bool applied_in_turn(int lo, int hi, int bottom) {
    return hi - lo == 1 ||
           tree_.weight(lo, hi, bottom) < 2 * static_cast<std::int64_t>(products_.options().transform_threshold);
  }

  /// Whether every vertex of the stretch lo..hi−1 of the path ending at `bottom` has its heavy child
  /// as its only child: then the stretch weighs as many as it has vertices.
  bool bare(int lo, int hi, int bottom) { return tree_.weight(lo, hi, bottom) == hi - lo; }

  /// Where to split the stretch lo..hi−1 (at least two vertices): the first position m with at
  /// least half the stretch's weight in lo..m−1, and at most hi − 1. Sizes fall along a path, so
  /// a binary search finds it.
  int split_point(int lo, int hi, int bottom) {
    const std::int64_t half = (tree_.weight(lo, hi, bottom) + 1) / 2;
    int first = lo + 1;
    int last = hi - 1;
    while (first < last) {
      const int middle = first + (last - first) / 2;
      if (tree_.size_at(lo) - tree_.size_at(middle) >= half) {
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
    build_light_subtrees(lo, hi);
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
        times_one_plus_x(products_, column[1], light.leaf_children, K);
      }
      multiply_across(light.none, columns, 2);
    }
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t i = 0; i < 3; ++i) {
        matrix[3 * i + j] = std::move(columns[j][i]);
      }
    }
  }

  /// Runs `lower` here and, at once on a piece of its own, makes the matrix of the stretch
  /// lo..middle−1 of the path ending at `bottom` into `upper`, with its kept transforms.
  void with_upper_at_once(const std::function<void()>& lower, int lo, int middle, int bottom, Matrix& upper,
                          KeptTransforms& upper_kept) {
    forks_->run_both(lower, [&](ProductContext& products, const std::function<void()>& checkpoint) {
      PathCounter counter(tree_, products, checkpoint, forks_);
      upper = counter.stretch_matrix(lo, middle, bottom, &upper_kept);
    });
  }

  /// The matrix of the stretch lo..hi−1 of the path ending at `bottom`: its vertices' matrices
  /// multiplied, top first. Recursion depth: O(log of the stretch's weight), as each split at
  /// least halves the weight of all but one vertex. Where `kept` is given, it receives the
  /// transforms of the matrix's entries that the last product made, for the product that takes
  /// the matrix as an operand.
  Matrix stretch_matrix(int lo, int hi, int bottom, KeptTransforms* kept = nullptr) {
    checkpoint_();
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
        multiply_matrices(products_, half, half, matrix, 3, 3, 3, K, &half_kept, &half_kept, kept);
      } else {
        Matrix longer = half;
        apply_stretch(lo, lo + 1, longer);
        multiply_matrices(products_, longer, half, matrix, 3, 3, 3, K, nullptr, &half_kept, kept);
      }
      checkpoint_();
      return matrix;
    }
    const int middle = split_point(lo, hi, bottom);
    // Both halves' transforms are kept for this product, which then makes about half the forward
    // transforms of their entries; the lower half's are held while the upper one is made.
    const bool upper_in_turn = applied_in_turn(lo, middle, bottom);
    if (!upper_in_turn && halves_at_once(lo, middle, hi, bottom, true)) {
      KeptTransforms lower_kept;
      KeptTransforms upper_kept;
      Matrix lower;
      Matrix upper;
      with_upper_at_once([&] { lower = stretch_matrix(middle, hi, bottom, &lower_kept); }, lo, middle, bottom, upper,
                         upper_kept);
      multiply_matrices(products_, upper, lower, matrix, 3, 3, 3, K, &upper_kept, &lower_kept, kept);
      checkpoint_();
      return matrix;
    }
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
    multiply_matrices(products_, upper, lower, matrix, 3, 3, 3, K, &upper_kept, &lower_kept, kept);
    checkpoint_();
    return matrix;
  }

  /// The rows (out, in, none) of the vertex at `lo`, from the stretch lo..bottom below it. Where
  /// `kept` is given, it receives the transforms the last product made, as stretch_matrix's.
  Column path_rows(int lo, int bottom, KeptTransforms* kept = nullptr) {
    checkpoint_();
    const int hi = bottom + 1;
    if (kept != nullptr) {
      *kept = KeptTransforms{};
    }
    if (applied_in_turn(lo, hi, bottom)) {
      Column rows = {Polynomial{1}, Polynomial{1}, Polynomial{1}};  // the leaf at the bottom
      build_light_subtrees(lo, hi);
      for (int position = bottom; position-- > lo;) {
        apply_vertex(light_products(position), rows);
      }
      return rows;
    }
    const int middle = split_point(lo, hi, bottom);
    const bool above_in_turn = applied_in_turn(lo, middle, bottom);
    if (!above_in_turn && halves_at_once(lo, middle, hi, bottom, false)) {
      KeptTransforms below_kept;
      KeptTransforms above_kept;
      Column below;
      Matrix above;
      with_upper_at_once([&] { below = path_rows(middle, bottom, &below_kept); }, lo, middle, bottom, above,
                         above_kept);
      Column rows;
      multiply_matrices(products_, above, below, rows, 3, 3, 1, K, &above_kept, &below_kept, kept);
      checkpoint_();
      return rows;
    }
    KeptTransforms below_kept;
    Column below = path_rows(middle, bottom, above_in_turn ? nullptr : &below_kept);
    if (above_in_turn) {
      build_light_subtrees(lo, middle);
      for (int position = middle; position-- > lo;) {
        apply_vertex(light_products(position), below);
      }
      return below;
    }
    KeptTransforms above_kept;
    const Matrix above = stretch_matrix(lo, middle, bottom, &above_kept);
    Column rows;
    multiply_matrices(products_, above, below, rows, 3, 3, 1, K, &above_kept, &below_kept, kept);
    checkpoint_();
    return rows;
  }

 private:
  /// Has the light subtrees of the vertices lo..hi−1 built, where forks build them: the positions
  /// from below the heavy child of hi − 1 (hi itself when hi − 1 is the path's bottom, a leaf) to
  /// the end of lo's subtree.
  void build_light_subtrees(int lo, int hi) {
    if (forks_ == nullptr) {
      return;
    }
    const int first = tree_.size_at(hi - 1) == 1 ? hi : hi + tree_.size_at(hi);
    const int end = lo + tree_.size_at(lo);
    if (first < end) {
      forks_->build_light_subtrees(first, end);
    }
  }

  /// Whether the stretches lo..middle−1 and middle..hi−1 are made at once, on forks: there are
  /// forks, and the lighter of the two is estimated worth a piece of its own. `lower_whole`: the
  /// lower one is a stretch's matrix, not the rows of the path's end.
  bool halves_at_once(int lo, int middle, int hi, int bottom, bool lower_whole) const {
    if (forks_ == nullptr) {
      return false;
    }
    const CostModel model(products_);
    const double upper = stretch_estimate(model, K, static_cast<double>(tree_.weight(lo, middle, bottom)), middle - lo);
    const double lower_weight = static_cast<double>(tree_.weight(middle, hi, bottom));
    const double lower = lower_whole ? stretch_estimate(model, K, lower_weight, hi - middle)
                                     : rows_estimate(model, K, lower_weight, hi - middle);
    return forks_->worth_forking(std::min(upper, lower));
  }

  const PathTree& tree_;
  ProductContext& products_;
  const std::function<void()>& checkpoint_;
  PathForks* forks_;
  const int K;
};

}  // namespace

void count_path_divided(const PathTree& tree, ProductContext& products, int top, int bottom,
                        const std::function<void()>& checkpoint, PathForks* forks) {
  PathCounter counter(tree, products, checkpoint, forks);
  Column rows = counter.path_rows(top, bottom);
  const int K = tree.K;
  const auto length = static_cast<std::size_t>(std::min(tree.size_at(top), K + 1));
  // The rows count proper descendants and are truncated at K, so none is longer than `length`;
  // the copies are bounded all the same, as they write over the subtree's block of DP.
  Residue* const out = tree.DP + 3 * static_cast<std::size_t>(top);
  Residue* const in = out + length;
  Residue* const alone = in + length;
  const Polynomial alone_row = difference(rows[1], rows[2], products.modulus());
  for (const auto& [row, target] :
       {std::pair<const Polynomial*, Residue*>{&rows[0], out}, {&rows[1], in}, {&alone_row, alone}}) {
    const std::size_t kept = std::min(row->size(), length);
    std::copy_n(row->begin(), kept, target);
    std::fill(target + kept, target + length, 0);
  }
}

}  // namespace nolone
