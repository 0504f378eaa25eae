// The command line: options taken as GNU tools take them, and FILE operands.
#pragma once

#include <string>
#include <vector>

#include "cli/case_driver.hpp"
#include "nolone/census.hpp"

namespace nolone {

/// The usage text `--help` prints.
extern const char* const USAGE;

/// The text `--version` prints: the version on the first line, as GNU tools print it, then the
/// copyright and the licence.
extern const char* const VERSION_TEXT;

/// What the command line asks for.
struct CommandLine {
  enum class Action { answer, census, help, version };
  Action action = Action::answer;
  Options options;
  /// For --census: the census asked for, its sums exact unless --modulus was given.
  CensusOptions census;
  bool quiet = false;               ///< no progress line
  std::vector<std::string> inputs;  ///< file names, "-" for standard input
};

/// Reads the arguments argv[1..argc−1] into `line`; nothing is opened or read. Options may come
/// before, between and after FILE operands until "--"; with POSIXLY_CORRECT in the environment,
/// as GNU getopt then takes them, only before the first operand ("-" included). A long option may
/// be shortened to a prefix that names only one option, and takes its value as "--modulus=M" or
/// "--modulus M"; short ones may be grouped ("-qh"), and take a value as the rest of the group or
/// the next argument ("-m7", "-am 7"). The first of --help and --version wins over everything
/// else on the line, mistakes included.
/// @return an empty string, or the first mistake on the line (a message without the "nolone: "
///         prefix)
std::string parse_command_line(int argc, const char* const* argv, CommandLine& line);

}  // namespace nolone
