// What a run does when memory runs out: one message naming the case, built here for every path,
// and the end of the run from inside GMP, which cannot be unwound through.
#pragma once

#include <cstddef>
#include <string>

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

/// Set by the case driver before each case, and cleared when its run ends.
extern CaseInProgress case_in_progress;

/// "<input>: case C: out of memory for N = …, K = …" for `case_in_progress`, with N and K as its
/// header gives them: no one token is at fault. Without the "nolone: " prefix and the newline.
std::string out_of_memory_message();

/// GMP allocations of more than this many bytes fail as if the system had no memory left.
/// Unlimited but for tests, which lower it to run the failure on purpose.
extern std::size_t gmp_allocation_limit;

/// Makes GMP allocate through functions that, when memory runs out, end the run as a case that
/// runs out of memory does: the answers of `case_in_progress.output` flushed, the message of
/// `case_in_progress` on standard error, exit status 1. (GMP's own end is abort().) The
/// functions take and give memory with malloc, realloc and free, as GMP's own do, so integers
/// made before the call may be freed after it.
void install_gmp_allocation();

}  // namespace nolone
