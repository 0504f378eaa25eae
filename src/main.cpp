// nolone: for each tree and K on standard input, the number of ways to choose K vertices so
// that every chosen vertex has a chosen neighbour, modulo 1000000007.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "case_driver.hpp"

namespace {

constexpr const char* USAGE =
    "Usage: nolone < cases\n"
    "\n"
    "Reads cases from standard input: each is a header 'N K' followed by N-1 edges 'u v'\n"
    "joining vertices 0..N (1 <= N <= 204), all as white-space separated integers.\n"
    "For each case prints one line: the number of ways to choose exactly K vertices of the\n"
    "tree holding vertex 1 so that every chosen vertex has a chosen neighbour, modulo 1000000007.\n"
    "Reading stops at the first header that does not hold two integers.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every case was answered, 1 on a bad case or a failed read or write\n"
    "(the answers before it are written), 2 on a bad command line.\n";

/// Writes `text` to standard output; on failure reports it and returns 1.
int print_and_exit(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "nolone: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      return print_and_exit(USAGE);
    }
    if (argc == 2 && option == "--version") {
      return print_and_exit("nolone " NOLONE_VERSION "\n");
    }
    const bool known = option == "--help" || option == "-h" || option == "--version";
    std::fprintf(stderr, "nolone: %s '%s' (see 'nolone --help')\n",
                 known ? "unexpected argument" : "unknown option", argv[known ? 2 : 1]);
    return 2;
  }
  nolone::IntReader input(0);
  nolone::LineWriter output(1);
  const nolone::RunResult result = nolone::run_cases(input, output);
  if (result.exit_status != 0) {
    std::fprintf(stderr, "nolone: %s\n", result.message.c_str());
  }
  return result.exit_status;
}
