// nolone: for each tree and K in the given files or standard input, the number of ways to choose
// K vertices so that every chosen vertex has a chosen neighbour.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/case_driver.hpp"
#include "cli/case_messages.hpp"
#include "cli/census_command.hpp"
#include "cli/command_line.hpp"
#include "cli/out_of_memory.hpp"
#include "cli/progress.hpp"
#include "cli/shell_quote.hpp"
#include "cli/stop_signals.hpp"

namespace {

constexpr const char* SEE_HELP = " (see 'nolone --help')";

/// Writes `text` to standard output; on failure reports it and returns 1.
int print_and_exit(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "nolone: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

/// Whether standard output and standard error are the same terminal, where answers written while
/// the progress line is shown must clear it first.
bool answers_share_the_terminal() {
  struct stat error_terminal {};
  struct stat output {};
  return ::isatty(STDOUT_FILENO) != 0 && ::fstat(STDERR_FILENO, &error_terminal) == 0 &&
         ::fstat(STDOUT_FILENO, &output) == 0 && output.st_rdev == error_terminal.st_rdev;
}

/// Writes a message on standard error, on a line of its own even while progress is shown.
void report(nolone::RunProgress& progress, const std::string& message) {
  progress.erase();
  std::fprintf(stderr, "nolone: %s\n", message.c_str());
}

/// Answers the cases of every input in turn on standard output, stopping at the first error, or
/// with keep_going going on past each bad case and each input that cannot be opened or read.
/// A signal that stops the run (see StopSignals) ends it once the answers finished are written
/// and where it stopped is told: the input and the first case not answered.
/// @return the exit status
int answer_inputs(const nolone::CommandLine& line) {
  nolone::RunProgress progress(!line.quiet && ::isatty(STDERR_FILENO) != 0);
  nolone::StopSignals signals(progress.drawn_columns());
  // The process is the tool's own: its heap kept from case to case, in large pages. Set up once
  // a signal can stop the run, as it takes a moment.
  nolone::tune_process_heap();
  nolone::LineWriter output(STDOUT_FILENO);
  if (answers_share_the_terminal()) {
    // The line is drawn again at the next checkpoint, below the answers.
    output.before_each_write([&progress] { progress.erase(); });
  }
  // Someone watches a terminal: each answer goes out as it is known, not a block at a time.
  output.flush_every_line(::isatty(STDOUT_FILENO) != 0);
  nolone::CaseRun run(line.options, &progress, &signals);
  run.report_bad_cases_to([&progress](const std::string& message) { report(progress, message); });
  nolone::install_gmp_allocation(&run.cases_counted(), &progress);
  int status = 0;
  // The input read last, or to be read next once a signal has come: where the run stopped.
  std::string input_name;
  for (const std::string& input : line.inputs) {
    const bool standard_input = input == "-";
    input_name = standard_input ? "<stdin>" : nolone::quoted_if_needed(input);
    if (signals.caught() != 0) {
      break;
    }
    // Opening a FIFO waits for a writer, and a signal interrupts it.
    const int fd = standard_input ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && signals.caught() != 0) {
      break;
    }
    if (fd < 0) {
      // The answers so far went out when the last input's cases ended.
      report(progress, input_name + ": " + std::strerror(errno));
      status = 1;
      if (!line.options.keep_going) {
        break;
      }
      continue;
    }
    nolone::IntReader reader(fd, input_name);
    reader.flush_before_waiting(&output);
    reader.stop_on(&signals);
    const nolone::RunResult result = run.answer_input(reader, output, standard_input ? "-" : input_name);
    if (!standard_input) {
      ::close(fd);
    }
    if (!result.message.empty()) {
      // The answers before it have gone out, so it follows them on a terminal too.
      report(progress, result.message);
    }
    if (signals.caught() != 0) {
      break;
    }
    if (result.exit_status != 0) {
      status = 1;
      // Nothing more can be written after a failed write, whatever keep_going asks.
      if (!line.options.keep_going || output.failed()) {
        break;
      }
    }
  }
  if (signals.caught() != 0) {
    // Each input's answers were flushed as its cases ended, up to the case stopped in.
    report(progress, input_name + ": " + nolone::case_prefix(run.cases_done() + 1) + "stopped by " +
                         nolone::signal_name(signals.caught()));
    signals.end_by_signal();
  }
  // Each input's cases were flushed as they ended, a failed write reported as their error.
  progress.erase();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  nolone::CommandLine line;
  const std::string misuse = nolone::parse_command_line(argc, argv, line);
  if (!misuse.empty()) {
    std::fprintf(stderr, "nolone: %s%s\n", misuse.c_str(), SEE_HELP);
    return 2;
  }
  switch (line.action) {
    case nolone::CommandLine::Action::help:
      return print_and_exit(nolone::USAGE);
    case nolone::CommandLine::Action::version:
      return print_and_exit(nolone::VERSION_TEXT);
    case nolone::CommandLine::Action::census:
      return nolone::run_census(line);
    case nolone::CommandLine::Action::answer:
      break;
  }
  return answer_inputs(line);
}
