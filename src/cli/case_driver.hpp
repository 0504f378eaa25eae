// The case loop: reads each case, builds its tree, counts and writes one line per case.
#pragma once

#include <cstdint>
#include <string>

#include "arith/modular.hpp"
#include "cli/text_io.hpp"

namespace nolone {

/// What the command line asks of every case.
struct Options {
  bool all = false;                         ///< every count for k = 0..min(K, N), not only k = K
  bool whole = false;                       ///< every count for k = 0..N, whatever K is
  bool exact = false;                       ///< exact counts instead of residues
  bool strict = false;                      ///< input must be exactly a sequence of whole cases
  std::uint32_t modulus = DEFAULT_MODULUS;  ///< 2..2^31−1; ignored when `exact`
};

/// How a run over one input ended.
struct RunResult {
  int exit_status = 0;  ///< 0 when the input ran out of case headers, 1 on an error
  std::string message;  ///< an error (exit status 1) or a warning (0), without the "nolone: "
                        ///< prefix and without a newline; empty when there is nothing to say
};

/// Answers every case of `input` on `output`, one line each, until a header does not yield two
/// integers. `cases_done` counts the cases answered so far, over every input of the run, and is
/// advanced by this one's. Every answer written has been flushed when this returns; a flush that
/// fails is an error.
RunResult run_cases(IntReader& input, LineWriter& output, const Options& options, long& cases_done);

}  // namespace nolone
