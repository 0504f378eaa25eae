// The process's heap as counting wants it, kept and in large pages: set up where the program asks.
#include "engine/heap_setup.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace nolone {

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t{1} << 21;
/// Allocations from this size on are mapped on their own; below it they come from the heap.
constexpr int MAP_ON_ITS_OWN_FROM = 1 << 30;
/// The heap's reserved start, below MAP_ON_ITS_OWN_FROM so that it comes from the heap, and
/// below the trim threshold (the same) so that freeing it keeps it.
constexpr std::size_t RESERVED = std::size_t{768} << 20;

/// Whether a sanitizer's allocator stands in for the C library's: GCC says so by macros, clang
/// by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
constexpr bool SANITIZED = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool SANITIZED = false;
#endif

}  // namespace

void set_up_heap() {
  if constexpr (SANITIZED) {
    // The sanitizers' allocators take none of this, and end the run on an allocation they
    // refuse; an address sanitizer would also fill the whole reservation as it is freed.
    return;
  }
  mallopt(M_MMAP_THRESHOLD, MAP_ON_ITS_OWN_FROM);
  mallopt(M_TRIM_THRESHOLD, MAP_ON_ITS_OWN_FROM);
  mallopt(M_ARENA_MAX, 1);
  // Under a limit of address space or data (ulimit -v, ulimit -d), the reservation would take
  // room that the per-case arrays, mapped on their own, need: a path of 10^6 vertices that
  // fitted in 800 000 KiB ran out of memory.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) {
      return;
    }
  }
  // One block that extends the heap by the reservation, its pages untouched, marked and freed
  // again: it stays as the heap's free top, from which later allocations are cut. Where the
  // system refuses either step, the heap is as it would have been.
  void* const block = std::malloc(RESERVED);
  if (block == nullptr) {
    return;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t last = (start + RESERVED) & ~(LARGE_PAGE - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace nolone
