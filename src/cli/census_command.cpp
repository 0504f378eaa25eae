// The tool's census, on the public library's census.
#include "cli/census_command.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "cli/progress.hpp"
#include "cli/stop_signals.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

namespace {

/// `label` and the numbers apart by blanks.
template <typename Numbers>
std::string numbers_line(const std::string& label, const Numbers& numbers) {
  std::string line = label;
  for (const auto& number : numbers) {
    line += ' ';
    // The branch is chosen at compile time, since std::to_string takes no std::string: a plain if
    // would fail to compile for a range of strings. The decay strips the const and the reference
    // that auto& puts on the element type.
    if constexpr (std::is_same_v<std::decay_t<decltype(number)>, std::string>) {
      line += number;
    } else {
      line += std::to_string(number);
    }
  }
  return line;
}

}  // namespace

std::vector<std::string> census_lines(const CensusSummary& summary) {
  std::vector<std::string> lines = {
      "trees " + std::to_string(summary.trees),
      numbers_line("sums", summary.sums),
      "not-unimodal " + std::to_string(summary.not_unimodal),
      "not-log-concave " + std::to_string(summary.not_log_concave),
      numbers_line("modes", summary.modes),
  };
  for (const auto& tree : summary.not_unimodal_trees) {
    lines.push_back(numbers_line("tree not-unimodal", tree));
  }
  for (const auto& tree : summary.not_log_concave_trees) {
    lines.push_back(numbers_line("tree not-log-concave", tree));
  }
  return lines;
}

int run_census(const CommandLine& line) {
  RunProgress progress(!line.quiet && ::isatty(STDERR_FILENO) != 0);
  StopSignals signals(progress.drawn_columns());
  const std::string name = "census of " + std::to_string(line.census.n) + " vertices";
  progress.case_begins(1, name);
  Control control;
  control.threads = line.options.jobs;
  // Held by reference, so `signals` has to outlive the census call, which it does by being
  // declared before it in the same function.
  control.stop = [&signals] { return signals.caught() != 0; };
  if (progress.shown()) {
    control.progress = [&progress](const Progress& report) { progress.count_progress(report); };
  }
  CensusSummary summary;
  try {
    summary = census(line.census, control);
  } catch (const Cancelled&) {
    // A census has no answer before its end: nothing is written but where it stopped.
    progress.erase();
    std::fprintf(stderr, "nolone: %s: stopped by %s\n", name.c_str(), signal_name(signals.caught()).c_str());
    // Control must not come back from this call: past the handlers, the summary, still as it was
    // constructed, would be written and 0 returned.
    signals.end_by_signal();
  } catch (const std::bad_alloc&) {
    // This handler stands before the one for std::exception, from which std::bad_alloc derives.
    // The progress line is erased first so that the message does not land on the same terminal
    // line.
    progress.erase();
    std::fprintf(stderr, "nolone: %s: out of memory\n", name.c_str());
    return 1;
  } catch (const std::exception& error) {
    progress.erase();
    std::fprintf(stderr, "nolone: %s: %s\n", name.c_str(), error.what());
    return 1;
  }
  progress.erase();
  std::string text;
  for (const std::string& written : census_lines(summary)) {
    text += written;
    text += '\n';
  }
  // A short fwrite is caught by its count, but text still held in stdio's buffer can fail only
  // when flushed, so both are checked before 0 is returned.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "nolone: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace nolone
