// Per-vertex records over a range of vertex numbers, in pages made when first touched: a case
// that names a few vertices of a huge range holds a few pages, not the range.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "memory/huge_pages.hpp"

namespace nolone {

/// A vertex outside vertex 1's tree has no position.
inline constexpr std::int32_t NO_POSITION = -1;

/// What a case keeps per vertex slot, in 16 bytes so that one cache line serves each step at a
/// vertex (docs/performance.md). Its neighbours are kept as their count and the XOR of their
/// numbers: once all but one are gone, the XOR is the one left, which is all a walk from the
/// leaves inward needs. Three of its four words serve one phase after another; each meaning has
/// an accessor of its own, over a plain word, so no phase reads what another wrote by another name
/// without saying so.
class VertexSlot {
 public:
  /// While peeling: how many neighbours it has left (0 once it is peeled, and for the last
  /// vertex of each tree).
  std::uint32_t& neighbours() { return first_; }
  /// Once placed: where its next light child's block begins, always past its own position.
  std::uint32_t& next_child_position() { return first_; }
  /// Whether it was placed, read in the middle of a layout: a placed vertex's next child
  /// position is past its own, so at least 1, while a vertex left unplaced still holds its
  /// count of neighbours, spent to 0 by the peeling.
  bool placed_during_layout() const { return first_ != 0; }
  std::uint32_t neighbours() const { return first_; }

  /// While peeling: the XOR of the neighbours left; once it is peeled, its parent.
  std::uint32_t& neighbour_xor() { return second_; }
  std::uint32_t neighbour_xor() const { return second_; }
  /// Once placed heavy first: its heavy child's subtree size until that child is placed, then 0.
  std::uint32_t& waiting_heavy_size() { return second_; }

  /// Vertices in its subtree, once its children are peeled.
  std::int32_t& size() { return size_; }
  std::int32_t size() const { return size_; }

  /// Its place in depth-first order within the counted tree, or NO_POSITION.
  std::int32_t& position() { return fourth_; }
  std::int32_t position() const { return fourth_; }
  /// Before a layout with heavy children first: its largest child's subtree size, NO_POSITION
  /// without a child.
  std::int32_t& largest_child_size() { return fourth_; }

  /// A slot with no neighbours, a subtree of one, and no position.
  static constexpr VertexSlot empty() { return VertexSlot(); }

 private:
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
  std::int32_t size_ = 1;
  std::int32_t fourth_ = NO_POSITION;
};
static_assert(sizeof(VertexSlot) == 16);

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
    last_ = last;
    const auto page_count = static_cast<std::size_t>(last >> PAGE_BITS) + 1;
    if (pages_.size() < page_count) {
      pages_.resize(page_count);
    }
    for (std::size_t page = 0; page < page_count; ++page) {
      if (pages_[page]) {
        const int count = page + 1 < page_count ? PAGE_SLOTS : (last & (PAGE_SLOTS - 1)) + 1;
        std::fill_n(pages_[page].get(), count, VertexSlot::empty());
      }
    }
  }

  /// The slot of v, making its page first if need be. Assumes 0 ≤ v ≤ the last slot reset.
  /// A new page is readied up to that slot only, and is mapped in large pages only when a case
  /// uses FEW_SLOTS of it or more: a small case touches a few of its 131072 slots, and mapping,
  /// clearing and unmapping a whole large page would cost it far more than its count
  /// (docs/performance.md).
  VertexSlot& touch(int v) {
    const auto page_index = static_cast<std::size_t>(v >> PAGE_BITS);
    Page& page = pages_[page_index];
    if (!page) [[unlikely]] {
      const auto first = static_cast<std::int64_t>(page_index) << PAGE_BITS;
      const auto count = std::min<std::int64_t>(PAGE_SLOTS, last_ - first + 1);
      if (count >= FEW_SLOTS) {
        page = Page(static_cast<VertexSlot*>(map_huge(PAGE_BYTES)), Release{true});
      } else {
        // From the heap, which keeps and reuses it from case to case and engine to engine.
        void* const memory = std::malloc(PAGE_BYTES);
        if (memory == nullptr) {
          throw std::bad_alloc();
        }
        page = Page(static_cast<VertexSlot*>(memory), Release{false});
      }
      std::fill_n(page.get(), count, VertexSlot::empty());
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
  static constexpr std::size_t PAGE_BYTES = sizeof(VertexSlot) << PAGE_BITS;
  /// From this many slots a case's page is marked for large pages: an eighth of a page.
  static constexpr std::int64_t FEW_SLOTS = PAGE_SLOTS / 8;
  static_assert(PAGE_BYTES == HUGE_PAGE_BYTES);

  /// Gives a page back where it came from: mapped in large pages, or the heap's.
  struct Release {
    bool mapped = true;
    void operator()(VertexSlot* page) const {
      if (mapped) {
        unmap_huge(page, PAGE_BYTES);
      } else {
        std::free(page);
      }
    }
  };
  using Page = std::unique_ptr<VertexSlot[], Release>;
  std::vector<Page> pages_;
  int last_ = 0;  ///< the last slot of the current case
};

}  // namespace nolone
