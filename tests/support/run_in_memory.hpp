// Runs the real case loop on text held in memory.
#pragma once

#include <string>
#include <string_view>

#include "case_driver.hpp"

namespace nolone::testing {

struct Outcome {
  std::string output;
  RunResult result;
};

inline Outcome run_in_memory(std::string_view input) {
  Outcome outcome;
  IntReader reader(input);
  LineWriter writer(outcome.output);
  outcome.result = run_cases(reader, writer);
  return outcome;
}

}  // namespace nolone::testing
