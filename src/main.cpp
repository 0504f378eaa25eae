// nolone: for each tree and K in the given files or standard input, the number of ways to choose
// K vertices so that every chosen vertex has a chosen neighbour.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "case_driver.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: nolone [OPTION]... [FILE]...\n"
    "\n"
    "Reads cases from each FILE in turn, or from standard input when there is none or FILE is\n"
    "'-': each case is a header 'N K' followed by N-1 edges 'u v' joining vertices 0..N\n"
    "(1 <= N <= 2147483646), all as white-space separated integers.\n"
    "For each case prints one line: the number of ways to choose exactly K vertices of the\n"
    "tree holding vertex 1 so that every chosen vertex has a chosen neighbour, modulo 1000000007.\n"
    "Reading a FILE stops at the first header that does not hold two integers; a header token\n"
    "that is not a number is reported as a warning.\n"
    "\n"
    "Options:\n"
    "      --all        print every count for k = 0..min(K, N) on one line, separated by spaces\n"
    "      --modulus M  count modulo M (2 <= M <= 2147483647) instead of 1000000007\n"
    "      --exact      print exact counts\n"
    "  -h, --help       show this text and exit\n"
    "      --version    show the version and exit\n"
    "      --           take every later argument as a FILE\n"
    "\n"
    "Exit status: 0 when every case was answered, 1 on a bad case, a FILE that cannot be\n"
    "opened or read, or a failed write (the answers before it are written), 2 on a bad\n"
    "command line.\n";

constexpr const char* SEE_HELP = " (see 'nolone --help')";

/// What the command line asks for.
struct CommandLine {
  enum class Action { answer, help, version };
  Action action = Action::answer;
  nolone::Options options;
  std::vector<std::string> inputs;  ///< file names, "-" for standard input
};

/// Takes `text` as a modulus: decimal digits only, of a value in 2..2^31−1.
/// @return true with the value in `modulus`, or false
bool parse_modulus(std::string_view text, std::uint32_t& modulus) {
  if (text.empty()) {
    return false;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 2147483647) {
      return false;
    }
  }
  if (value < 2) {
    return false;
  }
  modulus = static_cast<std::uint32_t>(value);
  return true;
}

/// Reads the arguments into `line`; nothing is opened or read.
/// @return an empty string, or what is wrong with the command line (a message without the
///         "nolone: " prefix)
std::string parse_command_line(int argc, char** argv, CommandLine& line) {
  bool options_ended = false;
  bool modulus_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      line.inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help" || argument == "--version") {
      // Help and version stand alone: anything beside them is a mistake worth showing.
      if (argc != 2) {
        return std::string("unexpected argument '") + argv[i == 1 ? 2 : 1] + "'";
      }
      line.action = argument == "--version" ? CommandLine::Action::version : CommandLine::Action::help;
    } else if (argument == "--all") {
      line.options.all = true;
    } else if (argument == "--exact") {
      if (modulus_given) {
        return "--exact and --modulus cannot be used together";
      }
      line.options.exact = true;
    } else if (argument == "--modulus" || argument.starts_with("--modulus=")) {
      std::string_view value;
      if (argument == "--modulus") {
        if (i + 1 == argc) {
          return "option '--modulus' needs a value";
        }
        value = argv[++i];
      } else {
        value = argument.substr(std::string_view("--modulus=").size());
      }
      if (!parse_modulus(value, line.options.modulus)) {
        return "--modulus '" + std::string(value) + "' is not a whole number in 2..2147483647";
      }
      if (line.options.exact) {
        return "--exact and --modulus cannot be used together";
      }
      modulus_given = true;
    } else {
      return "unknown option '" + std::string(argument) + "'";
    }
  }
  if (line.inputs.empty()) {
    line.inputs.emplace_back("-");
  }
  return "";
}

/// Writes `text` to standard output; on failure reports it and returns 1.
int print_and_exit(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "nolone: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

/// Answers the cases of every input in turn on standard output, stopping at the first error.
/// @return the exit status
int answer_inputs(const CommandLine& line) {
  nolone::LineWriter output(STDOUT_FILENO);
  long cases_done = 0;
  for (const std::string& input : line.inputs) {
    const bool standard_input = input == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // The answers so far went out when the last input's cases ended.
      std::fprintf(stderr, "nolone: %s: %s\n", input.c_str(), std::strerror(errno));
      return 1;
    }
    nolone::IntReader reader(fd, standard_input ? "<stdin>" : input);
    reader.flush_before_waiting(&output);
    const nolone::RunResult result = nolone::run_cases(reader, output, line.options, cases_done);
    if (!standard_input) {
      ::close(fd);
    }
    if (!result.message.empty()) {
      // The answers before it have gone out, so it follows them on a terminal too.
      std::fprintf(stderr, "nolone: %s\n", result.message.c_str());
    }
    if (result.exit_status != 0) {
      return 1;
    }
  }
  // Each input's cases were flushed as they ended, a failed write reported as their error.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  const std::string misuse = parse_command_line(argc, argv, line);
  if (!misuse.empty()) {
    std::fprintf(stderr, "nolone: %s%s\n", misuse.c_str(), SEE_HELP);
    return 2;
  }
  switch (line.action) {
    case CommandLine::Action::help:
      return print_and_exit(USAGE);
    case CommandLine::Action::version:
      return print_and_exit("nolone " NOLONE_VERSION "\n");
    case CommandLine::Action::answer:
      break;
  }
  return answer_inputs(line);
}
