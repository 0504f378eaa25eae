// Per-vertex records over a range of vertex numbers, in pages made when first touched: a case
// that names a few vertices of a huge range holds a few pages, not the range.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/huge_pages.hpp"

namespace nolone {

/// A vertex outside vertex 1's tree has no position.
inline constexpr std::int32_t NO_POSITION = -1;

/// What a case keeps per vertex slot, together so that one cache line serves each step at a
/// vertex. Its neighbours are kept as their count and the XOR of their numbers: once all but one
/// are gone, the XOR is the one left, which is all a walk from the leaves inward needs.
struct VertexSlot {
  // The words serve one phase after another; each meaning has a name of its own.
  union {
    std::uint32_t neighbours;           ///< while peeling: how many neighbours it has left
    std::uint32_t next_child_position;  ///< once placed: where its next (light) child's block begins
  };
  union {
    std::uint32_t neighbour_xor;       ///< the XOR of the neighbours left: once it is peeled, its parent
    std::uint32_t waiting_heavy_size;  ///< once placed heavy first: its heavy child's subtree size
                                       ///< until that child is placed, then 0
  };
  std::int32_t size;  ///< vertices in its subtree, once its children are peeled
  union {
    std::int32_t position;            ///< its place in depth-first order within vertex 1's tree
    std::int32_t largest_child_size;  ///< before a layout with heavy children first: its largest
                                      ///< child's subtree size, NO_POSITION without a child
  };
};

/// Vertex slots 0..last, paged. The page directory takes 8 bytes per 131072 slots of the range
/// (128 KiB for the largest range); a page, one large page of 2 MiB, is made only when a vertex
/// in it is touched.
class PagedSlots {
 public:
  static constexpr int PAGE_BITS = 17;
  static constexpr int PAGE_SLOTS = 1 << PAGE_BITS;

  /// Readies slots 0..last for a new case: no neighbours, a subtree of one, no position. Pages
  /// already held are reset up to `last`; the others are made as vertices in them are touched.
  /// Time: O(last / 131072 + the slots reset of pages held).
  void reset(int last) {
    const auto page_count = static_cast<std::size_t>(last >> PAGE_BITS) + 1;
    if (pages_.size() < page_count) {
      pages_.resize(page_count);
    }
    for (std::size_t page = 0; page < page_count; ++page) {
      if (pages_[page]) {
        const int count = page + 1 < page_count ? PAGE_SLOTS : (last & (PAGE_SLOTS - 1)) + 1;
        std::fill_n(pages_[page].get(), count, EMPTY);
      }
    }
  }

  /// The slot of v, making its page first if need be. Assumes 0 ≤ v ≤ the last slot reset.
  VertexSlot& touch(int v) {
    Page& page = pages_[static_cast<std::size_t>(v >> PAGE_BITS)];
    if (!page) [[unlikely]] {
      page.reset(static_cast<VertexSlot*>(map_huge(PAGE_BYTES)));
      std::fill_n(page.get(), PAGE_SLOTS, EMPTY);
    }
    return page[static_cast<std::size_t>(v & (PAGE_SLOTS - 1))];
  }

  /// The slots of page `page`, or null when no vertex in it has been touched.
  VertexSlot* page(std::size_t page) const { return page < pages_.size() ? pages_[page].get() : nullptr; }

  /// The slot of v, whose page has been made.
  VertexSlot& operator[](int v) {
    return pages_[static_cast<std::size_t>(v >> PAGE_BITS)][static_cast<std::size_t>(v & (PAGE_SLOTS - 1))];
  }

 private:
  static constexpr VertexSlot EMPTY = {{0}, {0}, 1, {NO_POSITION}};
  static constexpr std::size_t PAGE_BYTES = sizeof(VertexSlot) << PAGE_BITS;
  static_assert(PAGE_BYTES == HUGE_PAGE_BYTES);

  struct Unmap {
    void operator()(VertexSlot* page) const { unmap_huge(page, PAGE_BYTES); }
  };
  using Page = std::unique_ptr<VertexSlot[], Unmap>;
  std::vector<Page> pages_;
};

}  // namespace nolone
