// nolone: interim command line (being replaced).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "case_driver.hpp"

int main(int argc, char** argv) {
  nolone::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--all") options.all = true;
    else if (a == "--exact") options.exact = true;
    else if (a == "--modulus" && i + 1 < argc) options.modulus = static_cast<std::uint32_t>(std::atol(argv[++i]));
    else { std::fprintf(stderr, "nolone: unknown option '%s'\n", argv[i]); return 2; }
  }
  nolone::IntReader input(0, "<stdin>");
  nolone::LineWriter output(1);
  long done = 0;
  const nolone::RunResult result = nolone::run_cases(input, output, options, done);
  if (!result.message.empty()) std::fprintf(stderr, "nolone: %s\n", result.message.c_str());
  return result.exit_status;
}
