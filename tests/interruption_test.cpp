// The real executable stopped by SIGINT, SIGTERM or SIGHUP: at seeded random moments, on every
// number of threads, reading a file or a slow pipe, writing to a file or a pipe, it writes the
// answers of a run left alone up to the case it names, never part of a line, and dies of the
// signal; blocked in a read, it writes every answer finished; and a read that fails in mid-input
// keeps the answers before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

using Clock = std::chrono::steady_clock;

/// `count` random trees of 1 to 8 vertices with random K, then `large` random trees of `n`
/// vertices, each vertex joined to one of the 50 before it, with K = 1000.
std::string tiny_then_large(int count, int large, int n, std::mt19937& rng) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int vertices = static_cast<int>(rng() % 8) + 1;
    text += std::to_string(vertices) + " " + std::to_string(rng() % (vertices + 1)) + "\n";
    for (int v = 2; v <= vertices; ++v) {
      text += std::to_string(rng() % (v - 1) + 1) + " " + std::to_string(v) + "\n";
    }
  }
  for (int i = 0; i < large; ++i) {
    text += std::to_string(n) + " 1000\n";
    for (int v = 2; v <= n; ++v) {
      const int nearest = std::max(1, v - 50);
      text += std::to_string(nearest + static_cast<int>(rng() % static_cast<unsigned>(v - nearest))) + " " +
              std::to_string(v) + "\n";
    }
  }
  return text;
}

/// A scratch directory, removed with the object.
class Scratch {
 public:
  Scratch() : dir_(std::filesystem::temp_directory_path() / ("nolone-interruption-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

/// Whether process `pid` has a handler for `signal_number`, as /proc tells: before, a signal
/// would end it with nothing said.
bool catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigCgt:")) {
      const std::uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

/// Where the tool reads from and writes to.
enum class Feed { file, slow_pipe };
enum class Sink { file, pipe };

struct Outcome {
  std::string out;
  std::string err;
  int status = 0;  ///< as waitpid gives it
};

/// Runs the tool with `arguments` on `input`, from a file or through a pipe fed 1 KiB every
/// millisecond, to a file or a pipe, and sends it `signal_number` `delay` after its handler is
/// in place; 0 sends none, and closes the pipe once all is fed.
Outcome run_and_signal(const Scratch& scratch, const std::vector<std::string>& arguments, const std::string& input,
                       Feed feed, Sink sink, int signal_number, std::chrono::microseconds delay) {
  const std::string in_path = scratch.path("in");
  const std::string out_path = scratch.path("out");
  const std::string err_path = scratch.path("err");
  if (feed == Feed::file) {
    std::ofstream(in_path, std::ios::binary) << input;
  }
  int to_tool[2] = {-1, -1};
  int from_tool[2] = {-1, -1};
  if (feed == Feed::slow_pipe && ::pipe2(to_tool, O_CLOEXEC) != 0) {
    return {};
  }
  if (sink == Sink::pipe && ::pipe2(from_tool, O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t tool = ::fork();
  if (tool == 0) {
    // A foreground run: none of the three signals ignored or blocked, whatever the test's are.
    for (const int stopping : {SIGINT, SIGTERM, SIGHUP}) {
      ::signal(stopping, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(feed == Feed::file ? ::open(in_path.c_str(), O_RDONLY) : to_tool[0], STDIN_FILENO);
    ::dup2(sink == Sink::file ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : from_tool[1],
           STDOUT_FILENO);
    ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>("nolone")};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(NOLONE_EXE, argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  std::atomic<bool> ended = false;
  std::thread feeder;
  std::thread drain;
  if (feed == Feed::slow_pipe) {
    ::close(to_tool[0]);
    feeder = std::thread([&] {
      constexpr std::size_t CHUNK = 1024;
      for (std::size_t at = 0; at < input.size() && !ended; at += CHUNK) {
        const std::size_t size = std::min(CHUNK, input.size() - at);
        if (::write(to_tool[1], input.data() + at, size) != static_cast<ssize_t>(size)) {
          break;  // the tool has ended
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Held open until the signal has ended the tool, which then always comes while it runs.
      while (signal_number != 0 && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::close(to_tool[1]);
    });
  }
  if (sink == Sink::pipe) {
    ::close(from_tool[1]);
    drain = std::thread([&] {
      char bytes[65536];
      for (ssize_t got; (got = ::read(from_tool[0], bytes, sizeof bytes)) > 0;) {
        outcome.out.append(bytes, static_cast<std::size_t>(got));
      }
      ::close(from_tool[0]);
    });
  }
  if (signal_number != 0) {
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    while (!catches(tool, signal_number) && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(delay);
    ::kill(tool, signal_number);
  }
  ::waitpid(tool, &outcome.status, 0);
  ended = true;
  if (feeder.joinable()) {
    feeder.join();
  }
  if (drain.joinable()) {
    drain.join();
  }
  if (sink == Sink::file) {
    outcome.out = read_file(out_path);
  }
  outcome.err = read_file(err_path);
  return outcome;
}

/// A test's process with SIGPIPE ignored: a tool that dies must fail a test, not end it.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before_);
  }
  ~SigpipeIgnored() { ::sigaction(SIGPIPE, &before_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction before_ {};
};

std::string signal_abbreviation(int signal_number) {
  return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

/// Checks that `outcome`, of a run stopped by `signal_number`, wrote a prefix of `whole` made of
/// whole lines, the answers of every case before the one its message names, and died of it;
/// or, where the run had ended before the signal came, wrote `whole`.
void expect_stopped_after_answers(const Outcome& outcome, const std::string& whole, int signal_number,
                                  const std::string& trial) {
  if (WIFEXITED(outcome.status)) {
    // Ended before the signal.
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << trial;
    EXPECT_EQ(outcome.out, whole) << trial;
    EXPECT_EQ(outcome.err, "") << trial;
    return;
  }
  ASSERT_TRUE(WIFSIGNALED(outcome.status)) << trial << ": status " << outcome.status;
  EXPECT_EQ(WTERMSIG(outcome.status), signal_number) << trial;
  ASSERT_LE(outcome.out.size(), whole.size()) << trial;
  EXPECT_TRUE(whole.starts_with(outcome.out)) << trial;
  EXPECT_TRUE(outcome.out.empty() || outcome.out.back() == '\n') << trial << ": part of a line";
  const auto answered = std::count(outcome.out.begin(), outcome.out.end(), '\n');
  EXPECT_EQ(outcome.err, "nolone: <stdin>: case " + std::to_string(answered + 1) + ": stopped by " +
                             signal_abbreviation(signal_number) + "\n")
      << trial;
}

// A run stopped at a random moment writes a prefix of the answers of one left alone, every
// answer before the case it names, on every number of threads, from a file or a slow pipe, to a
// file or a pipe. The moments fall over the whole run, in the tiny cases, between them and
// inside the large trees, which the threads count.
TEST(Interruption, StopsAtRandomMomentsAfterEveryAnswerFinished) {
  const SigpipeIgnored sigpipe_ignored;
  const Scratch scratch;
  std::mt19937 rng(20261218);
  struct Input {
    Feed feed;
    std::string text;
    std::string whole;   ///< the answers of a run left alone
    double seconds = 0;  ///< how long that run took
  };
  Input inputs[] = {
      {Feed::file, tiny_then_large(1000, 6, 40000, rng), "", 0},
      {Feed::slow_pipe, tiny_then_large(300, 3, 5000, rng), "", 0},
  };
  for (Input& input : inputs) {
    const Clock::time_point start = Clock::now();
    const Outcome whole = run_and_signal(scratch, {"-j1"}, input.text, input.feed, Sink::file, 0, {});
    input.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.err;
    ASSERT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), input.feed == Feed::file ? 1006 : 303);
    input.whole = whole.out;
  }
  const std::vector<std::string> jobs[] = {{"-j1"}, {"-j2"}, {}};
  constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
  for (int trial = 0; trial < 12; ++trial) {
    const Input& input = inputs[trial % 2];
    const std::vector<std::string>& arguments = jobs[trial / 2 % 3];
    const Sink sink = trial / 6 % 2 == 0 ? Sink::file : Sink::pipe;
    const int signal_number = SIGNALS[rng() % 3];
    // Squared, so that the tiny cases at the start, done in a few milliseconds, get their share.
    const double share = std::uniform_real_distribution<double>(0, 1)(rng);
    const auto delay = std::chrono::microseconds(static_cast<std::int64_t>(share * share * input.seconds * 1e6));
    const std::string name = "trial " + std::to_string(trial) + ": " +
                             (arguments.empty() ? "default jobs" : arguments.front()) +
                             (input.feed == Feed::file ? ", from a file" : ", from a slow pipe") +
                             (sink == Sink::file ? " to a file" : " to a pipe") + ", " +
                             signal_abbreviation(signal_number) + " after " + std::to_string(delay.count()) + " us";
    const Outcome outcome = run_and_signal(scratch, arguments, input.text, input.feed, sink, signal_number, delay);
    expect_stopped_after_answers(outcome, input.whole, signal_number, name);
  }
}

/// The tool started with `arguments`, standard input from `input_fd`, output to a pipe and
/// standard error to a file, with signal `ignored` ignored, as in a background job (0: none);
/// `input_fd` is closed here.
class Started {
 public:
  Started(const Scratch& scratch, const std::vector<std::string>& arguments, int input_fd, int ignored = 0)
      : err_path_(scratch.path("err")) {
    int from_tool[2];
    if (::pipe2(from_tool, O_CLOEXEC) != 0) {
      return;
    }
    tool_ = ::fork();
    if (tool_ == 0) {
      for (const int stopping : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(stopping, stopping == ignored ? SIG_IGN : SIG_DFL);
      }
      ::dup2(input_fd, STDIN_FILENO);
      ::dup2(from_tool[1], STDOUT_FILENO);
      ::dup2(::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>("nolone")};
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(NOLONE_EXE, argv.data());
      ::_exit(127);
    }
    ::close(input_fd);
    ::close(from_tool[1]);
    from_tool_ = from_tool[0];
  }
  ~Started() {
    if (tool_ > 0) {
      ::kill(tool_, SIGKILL);  // a tool still running has failed the test: it must not hang it
      ::waitpid(tool_, nullptr, 0);
    }
    ::close(from_tool_);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t tool() const { return tool_; }
  int output() const { return from_tool_; }

  /// Waits for the tool to end. @return the status, as waitpid gives it, and standard error
  std::pair<int, std::string> wait() {
    int status = -1;
    ::waitpid(tool_, &status, 0);
    tool_ = -1;
    return {status, read_file(err_path_)};
  }

 private:
  std::string err_path_;
  pid_t tool_ = -1;
  int from_tool_ = -1;
};

// Blocked in a read of a pipe, the tool has written every answer finished; a signal then ends it
// at once, with nothing more written, naming the case it waited for.
TEST(Interruption, BlockedInAReadEndsAtOnceNamingTheCaseItWaitsFor) {
  const SigpipeIgnored sigpipe_ignored;
  const Scratch scratch;
  std::mt19937 rng(7);
  // Tiny cases, then a tree that the threads count, then part of a case.
  const std::string cases = tiny_then_large(20, 1, 6000, rng);
  const ToolRun whole = run_tool(NOLONE_EXE, cases);
  ASSERT_EQ(whole.status, 0);
  for (const char* jobs : {"-j1", "-j2"}) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string name = std::string(jobs) + ", " + signal_abbreviation(signal_number);
      int to_tool[2];
      ASSERT_EQ(::pipe2(to_tool, O_CLOEXEC), 0);
      Started started(scratch, {jobs}, to_tool[0]);
      ASSERT_GT(started.tool(), 0);
      const std::string fed = cases + "5 2\n1 2\n";
      ASSERT_EQ(::write(to_tool[1], fed.data(), fed.size()), static_cast<ssize_t>(fed.size())) << name;
      EXPECT_EQ(read_with_timeout(started.output(), whole.out.size(), 10000), whole.out) << name;
      ASSERT_EQ(::kill(started.tool(), signal_number), 0) << name;
      const auto [status, err] = started.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << name << ": status " << status;
      EXPECT_EQ(read_with_timeout(started.output(), 1, 10000), "") << name;
      EXPECT_EQ(err, "nolone: <stdin>: case 22: stopped by " + signal_abbreviation(signal_number) + "\n") << name;
      ::close(to_tool[1]);
    }
  }
}

// A signal ignored when the tool starts, as SIGINT in a background job, stays ignored; and a
// second signal ends the tool at once, by its default action, with nothing said: here SIGTERM,
// pending with SIGINT while the tool is stopped, comes as SIGINT's handler returns.
TEST(Interruption, AnIgnoredSignalStaysIgnoredAndASecondEndsAtOnce) {
  const Scratch scratch;
  for (const char* jobs : {"-j1", "-j2"}) {
    int to_tool[2];
    ASSERT_EQ(::pipe2(to_tool, O_CLOEXEC), 0);
    Started ignoring(scratch, {jobs}, to_tool[0], SIGINT);
    ASSERT_GT(ignoring.tool(), 0);
    const std::string fed = "2 2\n1 2\n3 2\n";
    ASSERT_EQ(::write(to_tool[1], fed.data(), fed.size()), static_cast<ssize_t>(fed.size())) << jobs;
    EXPECT_EQ(read_with_timeout(ignoring.output(), 2, 10000), "1\n") << jobs;
    ASSERT_EQ(::kill(ignoring.tool(), SIGINT), 0) << jobs;
    // Still reading: the case goes on, and its answer comes.
    const std::string rest = "1 2\n2 3\n";
    ASSERT_EQ(::write(to_tool[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size())) << jobs;
    EXPECT_EQ(read_with_timeout(ignoring.output(), 2, 10000), "2\n") << jobs;
    ASSERT_EQ(::kill(ignoring.tool(), SIGTERM), 0) << jobs;
    const auto [status, err] = ignoring.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << jobs << ": status " << status;
    EXPECT_EQ(err, "nolone: <stdin>: case 3: stopped by SIGTERM\n") << jobs;
    ::close(to_tool[1]);

    ASSERT_EQ(::pipe2(to_tool, O_CLOEXEC), 0);
    Started twice(scratch, {jobs}, to_tool[0]);
    ASSERT_GT(twice.tool(), 0);
    ASSERT_EQ(::write(to_tool[1], fed.data(), fed.size()), static_cast<ssize_t>(fed.size())) << jobs;
    EXPECT_EQ(read_with_timeout(twice.output(), 2, 10000), "1\n") << jobs;
    ASSERT_EQ(::kill(twice.tool(), SIGSTOP), 0) << jobs;
    ASSERT_EQ(::kill(twice.tool(), SIGTERM), 0) << jobs;
    ASSERT_EQ(::kill(twice.tool(), SIGINT), 0) << jobs;
    ASSERT_EQ(::kill(twice.tool(), SIGCONT), 0) << jobs;
    const auto [twice_status, twice_err] = twice.wait();
    EXPECT_TRUE(WIFSIGNALED(twice_status) && WTERMSIG(twice_status) == SIGTERM) << jobs << ": status " << twice_status;
    EXPECT_EQ(twice_err, "") << jobs;
    ::close(to_tool[1]);
  }
}

// A socket whose other end is closed with bytes it never read fails the next read
// (ECONNRESET): the answers before it are written, and the message names the input and the case
// the read cut.
TEST(Interruption, AReadThatFailsInMidInputKeepsTheAnswersBefore) {
  const Scratch scratch;
  for (const char* jobs : {"-j1", "-j2"}) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(::write(ends[1], "x", 1), 1);  // left unread at ends[0]
    Started started(scratch, {jobs}, ends[1]);
    ASSERT_GT(started.tool(), 0);
    const std::string fed = "2 2\n1 2\n3 2\n1 2\n2 3\n4 9\n1 2\n";
    ASSERT_EQ(::write(ends[0], fed.data(), fed.size()), static_cast<ssize_t>(fed.size())) << jobs;
    EXPECT_EQ(read_with_timeout(started.output(), 4, 10000), "1\n2\n") << jobs;
    ::close(ends[0]);
    const auto [status, err] = started.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << jobs << ": status " << status;
    EXPECT_EQ(read_with_timeout(started.output(), 1, 10000), "") << jobs;
    EXPECT_EQ(err, "nolone: <stdin>: case 3: Connection reset by peer\n") << jobs;
  }
}

}  // namespace
}  // namespace nolone::testing
