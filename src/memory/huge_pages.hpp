// Memory for the large per-case arrays, in 2 MiB pages where the system offers them, and apart
// from the heap: a large case's lists never sit amid the heap its count then works in.
// A tree of a million vertices spreads its steps over tens of MiB at random: with 4 KiB pages
// nearly every step also misses the address cache, and each page costs a fault
// (docs/performance.md).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace nolone {

/// The size of a large page, and what an allocation must reach to be given large pages.
inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

/// Maps `bytes`, rounded up to whole large pages, aligned to a large page and marked for large
/// pages (a hint: without them the memory is ordinary). Untouched memory costs nothing.
/// @return the start; throws std::bad_alloc when the system has no memory to map
inline void* map_huge(std::size_t bytes) {
  const std::size_t size = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  // Mapped one large page more than asked, to cut an aligned part out of it.
  const std::size_t mapped = size + HUGE_PAGE_BYTES;
  void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) {
    throw std::bad_alloc();
  }
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = (address + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  if (aligned > address) {
    munmap(start, aligned - address);
  }
  if (const std::uintptr_t tail = address + mapped - (aligned + size); tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  }
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

/// Gives back what map_huge(bytes) returned.
inline void unmap_huge(void* start, std::size_t bytes) {
  munmap(start, (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1));
}

/// An allocator for std::vector: large pages for arrays of at least one large page, the usual
/// heap for the rest.
template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  explicit HugePageAllocator(const HugePageAllocator<U>& /*other*/) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < HUGE_PAGE_BYTES) {
      return std::allocator<T>().allocate(count);
    }
    return static_cast<T*>(map_huge(bytes));
  }

  void deallocate(T* start, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < HUGE_PAGE_BYTES) {
      std::allocator<T>().deallocate(start, count);
    } else {
      unmap_huge(start, bytes);
    }
  }

  friend bool operator==(const HugePageAllocator& /*a*/, const HugePageAllocator& /*b*/) { return true; }
};

/// A growable array in large pages.
template <class T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace nolone
