// What a run does when memory runs out: one message naming the case, built here for every path,
// and the end of the run from inside GMP, which cannot be unwound through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/progress.hpp"
#include "cli/text_io.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

/// The case being answered, for whoever must report it without a caller to return to.
struct CaseInProgress {
  const std::string* input_name = nullptr;  ///< as messages name the input
  long number = 0;                          ///< the case's number over the whole run
  int n = 0;                                ///< N as its header gives it, or a graph's n (0 until known)
  int k = 0;                                ///< K as its header gives it, not as counted
  LineWriter* output = nullptr;             ///< holds the answers of the cases before it
  /// A graph's line, and the column its first byte stands at, as every message on a graph names
  /// it; 0 for a case of a header and edges.
  std::uint64_t graph_line = 0;
  std::uint64_t graph_column = 0;
};

/// The case each counter of a run counts, for memory running out inside GMP to name, on whichever
/// thread it runs out: the counter's own, or one that runs a piece of its count. A counter's case
/// is written only by the thread that counts on it, before each count, and read on the threads
/// that work for that count, which the count's start orders after the write.
class CasesCounted {
 public:
  /// Room for `counters` counters, which is never outgrown.
  explicit CasesCounted(std::size_t counters);

  /// The case of `counter`'s counts, to be written before each; made the first time, from one
  /// thread at a time. Assumes fewer counters than room.
  CaseInProgress& of(const Counter& counter);

  /// The case of the counter whose count the calling thread works for, or null.
  const CaseInProgress* current() const;

 private:
  std::vector<std::pair<const Counter*, CaseInProgress>> slots_;
  /// slots_ made: read by any thread, written under mutex_.
  std::atomic<std::size_t> made_ = 0;
  std::mutex mutex_;
};

/// "<input>: case C: out of memory for N = …, K = …" for `current`, with N and K as its header
/// gives them: no one token is at fault; for a graph "<input>:LINE:COLUMN: out of memory for a
/// graph of n vertices", at the start of its line, or "... out of memory reading the graph" while
/// n is not known. Without the "nolone: " prefix and the newline.
std::string out_of_memory_message(const CaseInProgress& current);

/// Makes GMP allocate through functions that, when memory runs out, end the run as a case that
/// runs out of memory does: the answers before it flushed where its output is told, the progress
/// line erased, the message of the case counted (`cases->current()`) on standard error, exit
/// status 1. (GMP's own end is abort().) The functions take and give memory with malloc,
/// realloc and free, as GMP's own do, so integers made before the call may be freed after it.
/// For the tool's start-up: GMP's allocation functions belong to the whole process, and `cases`
/// and `progress` must outlive it.
/// @param progress          the progress line to erase first, or null
/// @param allocation_limit  GMP allocations of more than this many bytes fail as if the system
///                          had no memory left; unlimited but for tests, which lower it to run
///                          the failure on purpose
void install_gmp_allocation(const CasesCounted* cases, RunProgress* progress,
                            std::size_t allocation_limit = std::numeric_limits<std::size_t>::max());

}  // namespace nolone
