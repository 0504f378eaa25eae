// Per-vertex records over a range of vertex numbers, in pages made when first touched: a case
// that names a few vertices of a huge range holds a few pages, not the range.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace nolone {

/// No edge end: ends a neighbour list.
inline constexpr std::uint32_t NO_END = 0xFFFFFFFF;

/// What a case keeps per vertex slot: its link in the disjoint sets that see an edge close a
/// cycle, and the first end of its neighbour list. Together, so one cache line serves both.
struct VertexSlot {
  int forest_link;
  std::uint32_t first_end;
};

/// Vertex slots 0..last, paged. The page directory takes 8 bytes per 4096 slots of the range
/// (4 MiB for the largest range); a page, 32 KiB, is made only when a vertex in it is touched.
class PagedSlots {
 public:
  static constexpr int PAGE_BITS = 12;
  static constexpr int PAGE_SLOTS = 1 << PAGE_BITS;

  /// Readies slots 0..last for a new case: each slot alone in its set, with no neighbours. Pages
  /// already held are reset up to `last`; the others are made as vertices in them are touched.
  /// Time: O(last / 4096 + the slots reset of pages held).
  void reset(int last) {
    const auto page_count = static_cast<std::size_t>(last >> PAGE_BITS) + 1;
    if (pages_.size() < page_count) {
      pages_.resize(page_count);
    }
    for (std::size_t page = 0; page < page_count; ++page) {
      if (pages_[page]) {
        const int first = static_cast<int>(page) << PAGE_BITS;
        const int count = page + 1 < page_count ? PAGE_SLOTS : (last & (PAGE_SLOTS - 1)) + 1;
        fill(pages_[page].get(), first, count);
      }
    }
  }

  /// The slot of v, making its page first if need be. Assumes 0 ≤ v ≤ the last slot reset.
  VertexSlot& touch(int v) {
    std::unique_ptr<VertexSlot[]>& page = pages_[static_cast<std::size_t>(v >> PAGE_BITS)];
    if (!page) [[unlikely]] {
      page = make_page(v >> PAGE_BITS);
    }
    return page[static_cast<std::size_t>(v & (PAGE_SLOTS - 1))];
  }

  /// The slot of v, whose page has been made.
  VertexSlot& operator[](int v) {
    return pages_[static_cast<std::size_t>(v >> PAGE_BITS)][static_cast<std::size_t>(v & (PAGE_SLOTS - 1))];
  }

 private:
  static void fill(VertexSlot* slots, int first, int count) {
    for (int i = 0; i < count; ++i) {
      slots[i] = {first + i, NO_END};
    }
  }

  static std::unique_ptr<VertexSlot[]> make_page(int page) {
    auto slots = std::make_unique_for_overwrite<VertexSlot[]>(PAGE_SLOTS);
    fill(slots.get(), page << PAGE_BITS, PAGE_SLOTS);
    return slots;
  }

  std::vector<std::unique_ptr<VertexSlot[]>> pages_;
};

}  // namespace nolone
