// Runs the real case loop on text held in memory.
#pragma once

#include <string>
#include <string_view>

#include "cli/case_driver.hpp"

namespace nolone::testing {

struct Outcome {
  std::string output;
  RunResult result;
};

/// The case loop over `input`, named "<stdin>" in messages, as one whole run.
inline Outcome run_in_memory(std::string_view input, const Options& options = {}) {
  Outcome outcome;
  IntReader reader(input);
  LineWriter writer(outcome.output);
  outcome.result = run_cases(reader, writer, options);
  writer.flush();
  return outcome;
}

}  // namespace nolone::testing
