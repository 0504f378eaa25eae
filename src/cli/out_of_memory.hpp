// What a run does when memory runs out: one message naming the case, built here for every path,
// and the end of the run from inside GMP, which cannot be unwound through.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "cli/progress.hpp"
#include "cli/text_io.hpp"

namespace nolone {

/// The case being answered, for whoever must report it without a caller to return to.
struct CaseInProgress {
  const std::string* input_name = nullptr;  ///< as messages name the input
  long number = 0;                          ///< the case's number over the whole run
  int n = 0;                                ///< N as its header gives it
  int k = 0;                                ///< K as its header gives it, not as counted
  LineWriter* output = nullptr;             ///< holds the answers of the cases before it
};

/// "<input>: case C: out of memory for N = …, K = …" for `current`, with N and K as its header
/// gives them: no one token is at fault. Without the "nolone: " prefix and the newline.
std::string out_of_memory_message(const CaseInProgress& current);

/// Makes GMP allocate through functions that, when memory runs out, end the run as a case that
/// runs out of memory does: the answers of `current->output` flushed, the progress line erased,
/// the message of `*current` on standard error, exit status 1. (GMP's own end is abort().) The
/// functions take and give memory with malloc, realloc and free, as GMP's own do, so integers
/// made before the call may be freed after it. For the tool's start-up: GMP's allocation
/// functions belong to the whole process, and `current` and `progress` must outlive it.
/// @param progress          the progress line to erase first, or null
/// @param allocation_limit  GMP allocations of more than this many bytes fail as if the system
///                          had no memory left; unlimited but for tests, which lower it to run
///                          the failure on purpose
void install_gmp_allocation(const CaseInProgress* current, RunProgress* progress,
                            std::size_t allocation_limit = std::numeric_limits<std::size_t>::max());

}  // namespace nolone
