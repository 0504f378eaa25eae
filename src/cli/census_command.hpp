// The tool's census: every tree on n vertices counted inside the process, its summary written
// on standard output, progress on standard error while it is a terminal.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace nolone {

/// The summary's lines, each without its line break: "trees T", "sums s_0 … s_n",
/// "not-unimodal U", "not-log-concave L", "modes m_0 … m_n", then each tree listed as
/// "tree KIND P_1 … P_n", its parent array as `nauty-gentreeg -p` writes it and `-f parents`
/// reads it, the not-unimodal ones first.
std::vector<std::string> census_lines(const CensusSummary& summary);

/// Runs the census of `line`, writing its summary on standard output.
/// @return the exit status: 0, or 1 when it could not be made or written (told on standard error)
int run_census(const CommandLine& line);

}  // namespace nolone
