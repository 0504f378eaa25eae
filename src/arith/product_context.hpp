// What products modulo one modulus need and reuse: the switches that choose how each product is
// made, the primes its transforms run modulo with their roots of unity, and scratch kept from one
// product to the next. Each counting engine owns one; nothing here is shared between threads.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arith/carrier_combination.hpp"
#include "arith/cpu_features.hpp"
#include "arith/modular.hpp"
#include "arith/number_transform.hpp"
#include "arith/polynomial.hpp"
#include "arith/row_product.hpp"
#include "memory/huge_pages.hpp"

namespace nolone {

/// How products are made. The defaults are what the tool runs with; tests lower the thresholds
/// and the reach to run the transforms and the pieces on small operands, and switch the AVX2
/// kernels off to check the plain ones.
struct ProductOptions {
  /// Products whose shorter operand has fewer coefficients than this are made term by term;
  /// longer ones through a transform modulo the modulus itself, where it is a prime that allows
  /// one. Where the AVX2 product term by term and the transforms take the same time on whole
  /// products of two operands of equal length (docs/performance.md).
  int transform_threshold = 96;
  /// As transform_threshold, where the modulus allows no transform of its own and a product
  /// takes three, modulo the carrier primes: they pay off only on longer operands.
  int carrier_transform_threshold = 700;
  /// As transform_threshold and carrier_transform_threshold, for the products of a matrix
  /// product of more than one: each entry's transform there serves every product the entry is
  /// in, and the sums of products share their inverse transforms, so transforms pay off on
  /// shorter operands (BM_MatrixProductWays: a whole 3×3 by 3×3 product through the carriers
  /// is the faster way from about 120 coefficients on). Modulo a transform prime, lower
  /// thresholds gain nothing measurable, so it is that of single products (docs/performance.md).
  int shared_transform_threshold = 96;
  int shared_carrier_transform_threshold = 120;
  /// The longest transform a product may use, a power of two; 2^27, the most a prime below 2^31
  /// allows (2013265921 = 15·2^27 + 1). Longer products are made from pieces within reach.
  std::size_t longest_transform = std::size_t{1} << 27;
  /// Whether the term-by-term product and the passes that add or shift rows run their AVX2
  /// builds.
  bool avx2_rows = cpu_has_avx2();
  /// Whether the transforms and the carriers' recovery run their AVX2 builds.
  bool avx2_transforms = cpu_has_avx2();

  /// Sets every threshold to `threshold`: products of operands that short or longer go through
  /// transforms, wherever they are made.
  void set_every_threshold(int threshold) {
    transform_threshold = threshold;
    carrier_transform_threshold = threshold;
    shared_transform_threshold = threshold;
    shared_carrier_transform_threshold = threshold;
  }
};

/// A transform's buffer, in 2 MiB pages from 2 MiB on: a transform's butterflies step through it
/// at strides that, in 4 KiB pages, miss the address cache (docs/performance.md).
using TransformBuffer = HugeVector<std::uint32_t>;

/// The transforms' buffers and the carriers' residues, kept from one product to the next: in
/// fresh memory, page faults and clearing cost more than the transforms (docs/performance.md).
/// They keep the most and the longest used.
struct TransformScratch {
  std::vector<TransformBuffer> left;
  std::vector<TransformBuffer> right;
  std::vector<TransformBuffer> sums;
  /// Each entry's residues modulo each carrier prime.
  std::array<std::vector<TransformBuffer>, 3> carrier_residues;
  /// The term-by-term products added into matrix entries.
  Polynomial short_product;
};

/// The work products have done, counted so that tests can bound it on fixed inputs: a change that
/// makes the counting asymptotically slower then fails on any machine, however fast.
struct WorkCount {
  std::uint64_t multiply_adds = 0;        ///< of products made term by term, (m + 1)·(n + 1) for degrees m, n
  std::uint64_t butterflies = 0;          ///< of transforms, (L/2)·log2 L for each of length L
  std::uint64_t row_coefficients = 0;     ///< of rows built or stepped up vertex by vertex
  std::uint64_t carrier_butterflies = 0;  ///< those of `butterflies` made modulo the carrier primes

  /// Adds `more`, the work of another context.
  WorkCount& operator+=(const WorkCount& more) {
    multiply_adds += more.multiply_adds;
    butterflies += more.butterflies;
    row_coefficients += more.row_coefficients;
    carrier_butterflies += more.carrier_butterflies;
    return *this;
  }

  /// The work done since `before`, a count of the same context taken earlier.
  WorkCount since(const WorkCount& before) const {
    return {multiply_adds - before.multiply_adds, butterflies - before.butterflies,
            row_coefficients - before.row_coefficients, carrier_butterflies - before.carrier_butterflies};
  }
};

/// Runs two pieces of work, perhaps at once on another thread, and returns when both are done;
/// rethrows either's exception. Empty: one after the other.
using RunBoth = std::function<void(const std::function<void()>& first, const std::function<void()>& second)>;

/// Products modulo one modulus, which may change between counts: what they need and reuse.
class ProductContext {
 public:
  /// @param modulus  2 ≤ modulus < 2^31
  explicit ProductContext(ProductOptions options = {}, std::uint32_t modulus = DEFAULT_MODULUS);

  /// Products from now on are reduced modulo `modulus`, 2 ≤ modulus < 2^31, through transforms
  /// of its own when it is an odd prime; its primitive root is found once per modulus.
  void set_modulus(std::uint32_t modulus);

  const Modulus& modulus() const { return modulus_; }
  const ProductOptions& options() const { return options_; }

  /// The longest transform modulo the modulus itself: 2^k for the largest 2^k dividing
  /// modulus − 1 when it is an odd prime, at most options().longest_transform; 0 when the
  /// modulus allows no transform of its own.
  std::size_t own_reach() const { return own_reach_; }

  /// What own_reach() would be modulo the odd prime `prime`: 2^k for the largest 2^k dividing
  /// prime − 1, at most options().longest_transform. For estimates of counts under other primes.
  std::size_t own_reach_of(std::uint32_t prime) const {
    return std::min(std::size_t{1} << std::countr_zero(prime - 1), options_.longest_transform);
  }

  /// The modulus as a transform prime, made with its primitive root when first asked for.
  /// Assumes own_reach() > 0.
  TransformPrime& own_prime();

  /// The longest transform the carrier primes may use.
  std::size_t carrier_reach() const { return std::min(CARRIER_LONGEST, options_.longest_transform); }

  /// The three carrier primes, made with their roots when first asked for.
  std::span<TransformPrime, 3> carriers();

  /// Recovery from the carriers to the modulus.
  const CarrierCombination& combination();

  /// Whether a product of operands of `a_size` and `b_size` coefficients (both ≥ 1) goes through
  /// transforms: the shorter reaches the threshold of the transforms that would make it, modulo
  /// the modulus itself when its reach covers the product, else through the three carriers;
  /// the thresholds of a product made alone, or with others of one matrix product (`shared`).
  bool is_long(std::size_t a_size, std::size_t b_size, bool shared = false) const {
    const std::size_t shorter = std::min(a_size, b_size);
    // Most products are short by every threshold, and need not look further.
    if (shorter < shortest_long_) {
      return false;
    }
    const bool own_reaches = std::bit_ceil(a_size + b_size - 1) <= own_reach_;
    int threshold = 0;
    if (shared) {
      threshold = own_reaches ? options_.shared_transform_threshold : options_.shared_carrier_transform_threshold;
    } else {
      threshold = own_reaches ? options_.transform_threshold : options_.carrier_transform_threshold;
    }
    return shorter >= threshold_of(threshold);
  }

  /// The work done so far, by every prime's transforms included.
  WorkCount work() const;

  /// Adds to the work products made term by term and rows built: their callers count them.
  void count_multiply_adds(std::uint64_t count) { multiply_adds_ += count; }
  void count_row_coefficients(std::uint64_t count) { row_coefficients_ += count; }

  RowScratch rows;
  TransformScratch transforms;
  /// How long products run their transforms at once: each transform of a product on its own
  /// buffer, half of them on another thread. Empty: on the calling thread.
  RunBoth run_both;

 private:
  static std::size_t threshold_of(int threshold) { return static_cast<std::size_t>(std::max(threshold, 1)); }

  ProductOptions options_;
  Modulus modulus_;
  std::size_t shortest_long_;
  std::size_t own_reach_ = 0;
  bool own_checked_ = false;  ///< own_reach_ is the modulus's
  std::optional<TransformPrime> own_prime_;
  /// Each modulus met, with its primitive root, or 0 when it is not an odd prime: exact counts
  /// go through several primes a case. Only the last prime's roots of unity are kept, as they
  /// may take as much room as a product.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> primitive_roots_;
  std::optional<std::array<TransformPrime, 3>> carriers_;
  std::optional<CarrierCombination> combination_;
  std::uint64_t multiply_adds_ = 0;
  std::uint64_t row_coefficients_ = 0;
  /// The butterflies of own primes given up for another modulus.
  std::uint64_t retired_butterflies_ = 0;
};

}  // namespace nolone
