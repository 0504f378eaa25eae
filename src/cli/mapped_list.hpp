// Growable lists for a case's edges and their places as read: large ones mapped apart from the
// heap, in 2 MiB pages where the system offers them, and given back whole when freed, so that a
// large case's lists never sit amid the heap its count then works in.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace nolone {

/// An allocator for std::vector: a mapping of its own, marked for 2 MiB pages, from 2 MiB on;
/// the heap below.
template <class T>
struct MappedAllocator {
  using value_type = T;
  static constexpr std::size_t MAPPED_FROM = std::size_t{1} << 21;

  MappedAllocator() = default;
  template <class U>
  explicit MappedAllocator(const MappedAllocator<U>& /*other*/) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < MAPPED_FROM) {
      return std::allocator<T>().allocate(count);
    }
    void* const start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
      throw std::bad_alloc();
    }
    madvise(start, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(start);
  }

  void deallocate(T* start, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < MAPPED_FROM) {
      std::allocator<T>().deallocate(start, count);
    } else {
      munmap(start, bytes);
    }
  }

  friend bool operator==(const MappedAllocator& /*a*/, const MappedAllocator& /*b*/) { return true; }
};

template <class T>
using MappedList = std::vector<T, MappedAllocator<T>>;

}  // namespace nolone
