// Runs the built executable on given input and arguments, capturing what it writes.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nolone::testing {

struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

/// Runs `executable` with `arguments` (each wrapped in single quotes, so none may hold one),
/// standard input from `input` (or from the file `stdin_source` unless it is empty), standard
/// output to `stdout_target` unless it is empty, in `working_directory` unless it is empty.
/// POSIXLY_CORRECT is taken out of its environment, so that options after FILEs count as options
/// whatever the environment of the tests.
inline ToolRun run_tool(const std::string& executable, const std::string& input,
                        const std::vector<std::string>& arguments = {}, const std::string& stdout_target = "",
                        const std::string& stdin_source = "", const std::string& working_directory = "") {
  const auto dir = std::filesystem::temp_directory_path() / ("nolone-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  std::string command = "unset POSIXLY_CORRECT; ";
  command += working_directory.empty() ? "" : "cd '" + working_directory + "' && ";
  command += "'" + executable + "'";
  for (const std::string& argument : arguments) {
    command += " '" + argument + "'";
  }
  const std::string out_path = stdout_target.empty() ? (dir / "out").string() : stdout_target;
  const std::string in_path = stdin_source.empty() ? (dir / "in").string() : stdin_source;
  command += " < '" + in_path + "' > '" + out_path + "' 2> '" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (stdout_target.empty()) {
    run.out = read_file(dir / "out");
  }
  run.err = read_file(dir / "err");
  std::filesystem::remove_all(dir);
  return run;
}

/// Reads from `fd` until `size` bytes have come, the end, or no byte for `timeout_ms`: what a
/// test of a running tool waits for, bounded.
inline std::string read_with_timeout(int fd, std::size_t size, int timeout_ms) {
  std::string received;
  while (received.size() < size) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) != 1) {
      break;
    }
    char bytes[4096];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got <= 0) {
      break;
    }
    received.append(bytes, static_cast<std::size_t>(got));
  }
  return received;
}

}  // namespace nolone::testing
