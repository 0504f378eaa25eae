// What one thread building rows needs of its own: products modulo the count's modulus, and the
// scratch rows of the vertex being built.
#pragma once

#include <cstddef>
#include <vector>

#include "arith/modular.hpp"
#include "arith/product_context.hpp"
#include "memory/huge_pages.hpp"

namespace nolone {

/// The products and scratch rows of one piece of a count. An engine keeps its own, and one for
/// each piece that ran at once with another, for reuse: their transform buffers are costly to
/// fault in afresh.
struct CountScratch {
  explicit CountScratch(const ProductOptions& options) : products(options) {}

  /// Makes each scratch row at least `entries` long: K + 2 for a vertex whose rows reach K.
  void ready_rows(std::size_t entries) {
    for (HugeVector<Residue>* row : {&out_product, &in_product, &alone_row, &unchosen_factor, &chosen_factor}) {
      if (row->size() < entries) {
        row->resize(entries);
      }
    }
  }

  ProductContext products;
  /// The vertex's out and in products, its none product turned alone row, and one child's two
  /// factors: K + 2 residues each, in large pages from 2 MiB on, so that a whole polynomial's
  /// rows are not faulted in 4 KiB at a time.
  HugeVector<Residue> out_product;
  HugeVector<Residue> in_product;
  HugeVector<Residue> alone_row;
  HugeVector<Residue> unchosen_factor;
  HugeVector<Residue> chosen_factor;
  /// A state table of its own, for an exact count's pass that runs at once with others.
  HugeVector<Residue> table;
};

}  // namespace nolone
