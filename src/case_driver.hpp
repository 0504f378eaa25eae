// The case loop: reads each case, builds its tree, counts and writes one line per case.
#pragma once

#include <string>

#include "text_io.hpp"

namespace nolone {

/// How a run ended.
struct RunResult {
  int exit_status = 0;  ///< 0 when the input ran out of case headers, 1 on an error
  std::string message;  ///< for an error: what was wrong and where, without the "nolone: " prefix
};

/// Answers every case of `input` on `output`, one line each, until a header does not yield two
/// integers. Every answer written before an error has been flushed when this returns.
RunResult run_cases(IntReader& input, LineWriter& output);

}  // namespace nolone
