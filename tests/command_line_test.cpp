// The real executable's command line: FILE operands and standard input in turn, options, and the
// mistakes that stop it before anything is read; and answers that reach a pipe while it waits,
// and a terminal as soon as they are known.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/shell_quote.hpp"
#include "support/run_tool.hpp"

namespace nolone::testing {
namespace {

// Cases whose answers are known: a single edge with K = 2 has one choice, a path of three with
// K = 2 has two.
const std::string ONE_EDGE = "2 2\n1 2\n";
const std::string PATH_OF_THREE = "3 2\n1 2\n2 3\n";
// The path 1-2-3-4 for every K: 1 0 3 2 1.
const std::string PATH_OF_FOUR = "4 9\n1 2\n2 3\n3 4\n";

/// A scratch directory holding input files, removed with the object.
class ScratchFiles {
 public:
  ScratchFiles()
      : dir_(std::filesystem::temp_directory_path() / ("nolone-command-line-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFiles() { std::filesystem::remove_all(dir_); }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  /// Writes `text` to the file `name` in the directory; returns its full path.
  std::string add(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return path(name);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

TEST(CommandLine, ReadsFilesAndStandardInputInTurn) {
  const ScratchFiles files;
  const std::string first = files.add("first.txt", ONE_EDGE);
  const std::string second = files.add("second.txt", PATH_OF_THREE);
  files.add("-x", PATH_OF_THREE + ONE_EDGE);
  const std::string four = files.add("four.txt", PATH_OF_FOUR);
  files.add("bad case.txt", "2 2\n1 1\n");
  const std::string word_after = files.add("word-after.txt", ONE_EDGE + "END\n");
  const std::string bad_then_good = files.add("bad-then-good.txt", "2 2\n1 1\n" + PATH_OF_THREE);
  const std::string missing = files.path("missing.txt");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected_out;
    std::string expected_err;
    int expected_status;
  };
  const Case cases[] = {
      {"standard input without operands", {}, "1\n", "", 0},
      {"two files in order", {first, second}, "1\n2\n", "", 0},
      {"'-' reads standard input between files", {second, "-", first}, "2\n1\n1\n", "", 0},
      {"a file named twice is read twice", {first, first}, "1\n1\n", "", 0},
      {"'--' makes a file of an option-like name", {"--", "-x"}, "2\n1\n", "", 0},
      {"'-' after '--' is still standard input", {"--", "-", "-x"}, "1\n2\n1\n", "", 0},
      {"an option after files", {first, "--modulus", "1000000007", second}, "1\n2\n", "", 0},
      {"an option after a file", {first, "--exact"}, "1\n", "", 0},
      {"smallest and largest modulus", {"--modulus=2", "--modulus", "2147483647"}, "1\n", "", 0},
      {"a missing file after a good one",
       {first, missing, second},
       "1\n",
       "nolone: " + missing + ": No such file or directory\n",
       1},
      {"a missing file first", {missing, first}, "", "nolone: " + missing + ": No such file or directory\n", 1},
      {"unique prefixes of --all and --modulus", {"--al", "--mod", "2", four}, "1 0 1 0 1\n", "", 0},
      {"a prefix with its value after '='", {"--a", "--mo=3", four}, "1 0 0 2 1\n", "", 0},
      {"unique prefixes of --exact and --all", {"--ex", "--a", four}, "1 0 3 2 1\n", "", 0},
      {"a modulus with a plus sign, as the input takes it", {"--all", "--modulus", "+2", four}, "1 0 1 0 1\n", "", 0},
      {"--modulus=+2", {"--all", "--modulus=+2", four}, "1 0 1 0 1\n", "", 0},
      {"-a, and -m with its value apart", {"-a", "-m", "2", four}, "1 0 1 0 1\n", "", 0},
      {"-m with its value joined", {"-a", "-m3", four}, "1 0 0 2 1\n", "", 0},
      {"-m ending a group takes the next argument", {"-am", "2", four}, "1 0 1 0 1\n", "", 0},
      {"-m in a group takes the rest of it", {"-qam+3", four}, "1 0 0 2 1\n", "", 0},
      {"-e grouped with -a", {"-ea", four}, "1 0 3 2 1\n", "", 0},
      {"--whole whatever K says", {"--whole", second}, "1 0 2 1\n", "", 0},
      {"-w, and prefixes of --whole", {"-w", "--wh", "--who", second}, "1 0 2 1\n", "", 0},
      {"--whole with --all", {"-aw", second}, "1 0 2 1\n", "", 0},
      {"--whole with a modulus", {"-wm2", four}, "1 0 1 0 1\n", "", 0},
      {"every name of quiet, and a prefix", {"-q", "--quiet", "--silent", "--qu", "--sil", first}, "1\n", "", 0},
      {"--strict and a prefix of it on whole cases", {"--strict", "--str", first}, "1\n", "", 0},
      {"a word after the cases warns",
       {word_after},
       "1\n",
       "nolone: " + word_after + ":3:1: warning: stopped at 'END', which is not a number; 1 case answered\n",
       0},
      {"a word after the cases is an error when strict",
       {"--strict", word_after},
       "1\n",
       "nolone: " + word_after + ":3:1: case 2: header: 'END' is not a number\n",
       1},
      {"an empty file name", {""}, "", "nolone: '': No such file or directory\n", 1},
      {"a file name with a space", {"my file"}, "", "nolone: 'my file': No such file or directory\n", 1},
      {"a file name with a colon", {"a:b"}, "", "nolone: 'a:b': No such file or directory\n", 1},
      {"a file name with a line break", {"a\nb"}, "", "nolone: $'a\\nb': No such file or directory\n", 1},
      {"a file name with a control byte",
       {"\x01\x7f.txt"},
       "",
       "nolone: $'\\x01\\x7f.txt': No such file or directory\n",
       1},
      {"a file name with a byte outside UTF-8", {"a\xff"}, "", "nolone: $'a\\xff': No such file or directory\n", 1},
      {"a file name in UTF-8 stays plain",
       {"donn\xc3\xa9"
        "es.txt"},
       "",
       "nolone: donn\xc3\xa9"
       "es.txt: No such file or directory\n",
       1},
      {"a plain name with dots, dashes and digits stays plain",
       {"./trees-2_a.txt"},
       "",
       "nolone: ./trees-2_a.txt: No such file or directory\n",
       1},
      {"a case's message quotes its file's name",
       {"bad case.txt"},
       "",
       "nolone: 'bad case.txt':2:1: case 1: edge 1: joins vertex 1 to itself\n",
       1},
      // Every case has its line, an empty one when it is bad; a FILE that cannot be opened or
      // read has no cases, so no lines.
      {"-k goes on past a missing file, a bad case and a directory",
       {"-k", first, missing, bad_then_good, files.dir(), second},
       "1\n\n2\n2\n",
       "nolone: " + missing + ": No such file or directory\nnolone: " + bad_then_good +
           ":2:1: case 2: edge 1: joins vertex 1 to itself\nnolone: " + files.dir() + ": Is a directory\n",
       1},
      {"-k reads standard input after a missing file",
       {"--keep-going", missing, "-"},
       "1\n",
       "nolone: " + missing + ": No such file or directory\n",
       1},
      {"-k with nothing wrong", {"--keep", first, second}, "1\n2\n", "", 0},
      {"-H names files as messages do, and standard input '-'",
       {"-H", first, "-", word_after},
       first + ":1:1\n-:1:1\n" + word_after + ":1:1\n",
       "nolone: " + word_after + ":3:1: warning: stopped at 'END', which is not a number; 3 cases answered\n",
       0},
      {"-kH: a bad case's line keeps its start",
       {"-kH", "bad case.txt", second},
       "'bad case.txt':1:\n" + second + ":1:2\n",
       "nolone: 'bad case.txt':2:1: case 1: edge 1: joins vertex 1 to itself\n",
       1},
      {"--with-case", {"--with-case", "--all", four}, four + ":1:1 0 3 2 1\n", "", 0},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, ONE_EDGE, c.arguments, "", "", files.dir());
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(run.status, c.expected_status) << c.name;
  }
}

TEST(CommandLine, OptionsEndAtTheFirstFileUnderPosixlyCorrect) {
  const ScratchFiles files;
  const std::string first = files.add("first.txt", ONE_EDGE);
  const std::string four = files.add("four.txt", PATH_OF_FOUR);
  struct Case {
    const char* name;
    std::string setting;  // of the environment
    std::vector<std::string> arguments;
    std::string expected_out;
    std::string expected_err;
    int expected_status;
  };
  const Case cases[] = {
      {"options before the first FILE", "POSIXLY_CORRECT=1", {"-a", "--modulus", "2", four}, "1 0 1 0 1\n", "", 0},
      {"an option after a FILE is a FILE",
       "POSIXLY_CORRECT=1",
       {first, "--all", four},
       "1\n",
       "nolone: --all: No such file or directory\n",
       1},
      {"an empty value counts too",
       "POSIXLY_CORRECT=",
       {first, "-a"},
       "1\n",
       "nolone: -a: No such file or directory\n",
       1},
      {"'-' is the first operand",
       "POSIXLY_CORRECT=1",
       {"-", "-a"},
       "1\n",
       "nolone: -a: No such file or directory\n",
       1},
      {"'--' after a FILE is a FILE",
       "POSIXLY_CORRECT=1",
       {first, "--"},
       "1\n",
       "nolone: --: No such file or directory\n",
       1},
      {"--version after a FILE is a FILE",
       "POSIXLY_CORRECT=1",
       {first, "--version"},
       "1\n",
       "nolone: --version: No such file or directory\n",
       1},
      {"a mistake before the first FILE",
       "POSIXLY_CORRECT=1",
       {"-x", first},
       "",
       "nolone: unknown option '-x' (see 'nolone --help')\n",
       2},
      {"without it an option after a FILE is an option", "LC_ALL=C", {first, "-a"}, "1 0 1\n", "", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{c.setting, NOLONE_EXE};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = run_tool("env", ONE_EDGE, arguments, "", "", files.dir());
    EXPECT_EQ(run.out, c.expected_out) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(run.status, c.expected_status) << c.name;
  }
}

TEST(CommandLine, QuotesNamesAsAShellReadsThemBack) {
  // Names a shell cannot pass through run_tool's single quotes, and the bytes around UTF-8.
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"it's", "\"it's\""},
      {"it's $HOME", "'it'\\''s $HOME'"},
      {"a\\b", "'a\\b'"},
      {"a'\tb\\", "$'a\\'\\tb\\\\'"},
      {"\x1b[31mred", "$'\\x1b[31mred'"},
      {"#1", "'#1'"},
      {"~/x", "'~/x'"},
      {"a=b", "'a=b'"},
      {"caf\xc3\xa9 \xf0\x9f\x8c\xb3", "'caf\xc3\xa9 \xf0\x9f\x8c\xb3'"},
      {"\xc2\x85", "$'\\xc2\\x85'"},                    // U+0085, a C1 control character
      {"\xc0\xaf", "$'\\xc0\\xaf'"},                    // an overlong '/'
      {"\xed\xa0\x80", "$'\\xed\\xa0\\x80'"},           // a surrogate
      {"\xe2\x82", "$'\\xe2\\x82'"},                    // cut short
      {"\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'"},  // past U+10FFFF
      // Characters that show nothing, break the line or reorder the text around them.
      {"a\xe2\x80\xae"
       "b.txt",
       "$'a\\xe2\\x80\\xaeb.txt'"},                        // U+202E overrides the direction
      {"\xe2\x80\x8e", "$'\\xe2\\x80\\x8e'"},              // U+200E marks a direction
      {"a\xe2\x80\xa8", "$'a\\xe2\\x80\\xa8'"},            // U+2028 separates lines
      {"\xef\xbb\xbf", "$'\\xef\\xbb\\xbf'"},              // U+FEFF, the byte-order mark
      {"my\xc2\xa0name", "$'my\\xc2\\xa0name'"},           // U+00A0 would read as a plain space
      {"my\xe2\x80\x89name", "$'my\\xe2\\x80\\x89name'"},  // U+2009, the thin space
      {"\xe2\x80\xa7", "\xe2\x80\xa7"},                    // U+2027 shows as a dot
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"},  // joined by U+200D
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoted_if_needed(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(quoted("trees.txt"), "'trees.txt'") << "always quoted";
  EXPECT_EQ(quoted("a\nb"), "$'a\\nb'");
}

TEST(CommandLine, CountsCasesAcrossFiles) {
  const ScratchFiles files;
  const std::string good = files.add("good.txt", ONE_EDGE + ONE_EDGE);
  const std::string bad = files.add("bad.txt", "\n2 2\n  1 1\n");
  const ToolRun run = run_tool(NOLONE_EXE, "", {good, bad});
  EXPECT_EQ(run.out, "1\n1\n");
  EXPECT_EQ(run.err, "nolone: " + bad + ":3:3: case 3: edge 1: joins vertex 1 to itself\n");
  EXPECT_EQ(run.status, 1);
  // A warning names the file too, and counts the cases of every file before it.
  const std::string stopped = files.add("stopped.txt", ONE_EDGE + "END\n");
  const ToolRun warned = run_tool(NOLONE_EXE, "", {good, stopped});
  EXPECT_EQ(warned.out, "1\n1\n1\n");
  EXPECT_EQ(warned.err,
            "nolone: " + stopped + ":3:1: warning: stopped at 'END', which is not a number; 3 cases answered\n");
  EXPECT_EQ(warned.status, 0);
}

TEST(CommandLine, RejectsABadCommandLineBeforeReading) {
  const ScratchFiles files;
  const std::string first = files.add("first.txt", ONE_EDGE);
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_err;
  };
  const std::string see_help = " (see 'nolone --help')\n";
  const Case cases[] = {
      {{"--frobnicate"}, "nolone: unknown option '--frobnicate'" + see_help},
      {{first, "--frobnicate"}, "nolone: unknown option '--frobnicate'" + see_help},
      {{"-x"}, "nolone: unknown option '-x'" + see_help},
      {{"--frobnicate=1"}, "nolone: unknown option '--frobnicate=1'" + see_help},
      {{"-qx"}, "nolone: unknown option '-x'" + see_help},
      {{"-m"}, "nolone: option '-m' needs a value" + see_help},
      {{"-qm"}, "nolone: option '-m' needs a value" + see_help},
      {{"-ma"}, "nolone: --modulus 'a' is not a whole number in 2..2147483647" + see_help},
      {{"-mh"}, "nolone: --modulus 'h' is not a whole number in 2..2147483647" + see_help},
      {{"-e", "-m7"}, "nolone: --exact and --modulus cannot be used together" + see_help},
      {{"-am", "7", "-e"}, "nolone: --exact and --modulus cannot be used together" + see_help},
      {{"--\x1b[2J"}, "nolone: unknown option $'--\\x1b[2J'" + see_help},
      {{"--=1"}, "nolone: unknown option '--=1'" + see_help},
      {{"--s"}, "nolone: option '--s' is ambiguous; possibilities: '--silent' '--strict'" + see_help},
      {{first, "--s=1"}, "nolone: option '--s=1' is ambiguous; possibilities: '--silent' '--strict'" + see_help},
      {{"--all=1"}, "nolone: option '--all' takes no argument" + see_help},
      {{"--al="}, "nolone: option '--all' takes no argument" + see_help},
      {{"--strict=yes"}, "nolone: option '--strict' takes no argument" + see_help},
      {{"--q=1"}, "nolone: option '--quiet' takes no argument" + see_help},
      {{"--wh=1"}, "nolone: option '--whole' takes no argument" + see_help},
      {{"--w"}, "nolone: option '--w' is ambiguous; possibilities: '--whole' '--with-case'" + see_help},
      {{"--keep-going=yes"}, "nolone: option '--keep-going' takes no argument" + see_help},
      {{"--with=1"}, "nolone: option '--with-case' takes no argument" + see_help},
      {{"-kHx"}, "nolone: unknown option '-x'" + see_help},
      {{"--mod"}, "nolone: option '--modulus' needs a value" + see_help},
      {{"--modulus", "+"}, "nolone: --modulus '+' is not a whole number in 2..2147483647" + see_help},
      {{"--modulus", "++7"}, "nolone: --modulus '++7' is not a whole number in 2..2147483647" + see_help},
      {{"--modulus", "+1"}, "nolone: --modulus '+1' is out of range 2..2147483647" + see_help},
      {{"--modulus"}, "nolone: option '--modulus' needs a value" + see_help},
      {{first, "--modulus"}, "nolone: option '--modulus' needs a value" + see_help},
      {{"--modulus", "1x"}, "nolone: --modulus '1x' is not a whole number in 2..2147483647" + see_help},
      {{"--modulus=1x"}, "nolone: --modulus '1x' is not a whole number in 2..2147483647" + see_help},
      {{"--modulus="}, "nolone: --modulus '' is not a whole number in 2..2147483647" + see_help},
      {{"--modulus", "1"}, "nolone: --modulus '1' is out of range 2..2147483647" + see_help},
      {{"--modulus", "-5"}, "nolone: --modulus '-5' is out of range 2..2147483647" + see_help},
      {{"--modulus", "2147483648"}, "nolone: --modulus '2147483648' is out of range 2..2147483647" + see_help},
      {{"--modulus", "99999999999999999999999"},
       "nolone: --modulus '99999999999999999999999' is out of range 2..2147483647" + see_help},
      {{"--modulus=0"}, "nolone: --modulus '0' is out of range 2..2147483647" + see_help},
      {{"-m-0"}, "nolone: --modulus '-0' is out of range 2..2147483647" + see_help},
      {{"-m", "-2147483649"}, "nolone: --modulus '-2147483649' is out of range 2..2147483647" + see_help},
      {{"-m", "-"}, "nolone: --modulus '-' is not a whole number in 2..2147483647" + see_help},
      {{"-m", "+-5"}, "nolone: --modulus '+-5' is not a whole number in 2..2147483647" + see_help},
      {{"-m", "99999999999999999999999x"},
       "nolone: --modulus '99999999999999999999999x' is not a whole number in 2..2147483647" + see_help},
      {{"--exact", "--modulus", "7"}, "nolone: --exact and --modulus cannot be used together" + see_help},
      {{"--e", "--m", "7"}, "nolone: --exact and --modulus cannot be used together" + see_help},
      {{"--modulus=7", first, "--exact"}, "nolone: --exact and --modulus cannot be used together" + see_help},
      {{"--frobnicate", "--s", "--all=1"}, "nolone: unknown option '--frobnicate'" + see_help},
      {{"-j"}, "nolone: option '-j' needs a value" + see_help},
      {{"--jobs", "1025"}, "nolone: --jobs '1025' is out of range 0..1024" + see_help},
      {{"--jobs=-2"}, "nolone: --jobs '-2' is out of range 0..1024" + see_help},
      {{"-j", "two"}, "nolone: --jobs 'two' is not a whole number in 0..1024" + see_help},
      {{"--j=1.5"}, "nolone: --jobs '1.5' is not a whole number in 0..1024" + see_help},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, ONE_EDGE, c.arguments);
    EXPECT_EQ(run.err, c.expected_err);
    EXPECT_EQ(run.out, "") << run.err;
    EXPECT_EQ(run.status, 2) << run.err;
  }
}

TEST(CommandLine, HelpAndVersion) {
  const ToolRun help = run_tool(NOLONE_EXE, ONE_EDGE, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: nolone [OPTION]... [FILE]...\n", 0), 0u) << help.out;
  for (const char* option : {"-a, --all", "-w, --whole", "-m, --modulus=M", "-e, --exact", "--strict",
                             "-k, --keep-going", "-H, --with-case", "-q, --quiet, --silent", "--version",
                             "printf '4 2\\n1 2\\n2 3\\n4 3\\n1 2\\n1 3\\n1 4\\n' | nolone --strict -H"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }

  const ToolRun version = run_tool(NOLONE_EXE, ONE_EDGE, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  const std::string version_line = "nolone " NOLONE_VERSION "\n";
  EXPECT_EQ(version.out, version_line +
                             "Copyright (C) 2026 the nolone authors.\n"
                             "License MIT: <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");

  // The first of help and version wins over everything else on the line, mistakes included,
  // unless it is a value or follows "--".
  struct Case {
    std::vector<std::string> arguments;
    std::string expected_out;
  };
  const Case cases[] = {
      {{"-h"}, help.out},
      {{"--he"}, help.out},
      {{"--help", "extra"}, help.out},
      {{"missing.txt", "--version"}, version.out},
      {{"--frobnicate", "--help"}, help.out},
      {{"--all=1", "--s", "-x", "--modulus=1", "--exact", "-h"}, help.out},
      {{"-qh"}, help.out},
      {{"-kHh"}, help.out},
      {{"--modulus", "x", "--vers"}, version.out},
      {{"--version", "--help"}, version.out},
      {{"--help", "--version"}, help.out},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(NOLONE_EXE, ONE_EDGE, c.arguments);
    EXPECT_EQ(run.out, c.expected_out) << c.arguments.front();
    EXPECT_EQ(run.err, "") << c.arguments.front();
    EXPECT_EQ(run.status, 0) << c.arguments.front();
  }
  const ToolRun taken_as_value = run_tool(NOLONE_EXE, ONE_EDGE, {"--modulus", "--help"});
  EXPECT_EQ(taken_as_value.err,
            "nolone: --modulus '--help' is not a whole number in 2..2147483647 (see 'nolone --help')\n");
  EXPECT_EQ(taken_as_value.status, 2);
  const ToolRun taken_as_file = run_tool(NOLONE_EXE, ONE_EDGE, {"--", "--help"});
  EXPECT_EQ(taken_as_file.err, "nolone: --help: No such file or directory\n");
  EXPECT_EQ(taken_as_file.status, 1);
}

/// The columns `line` takes on a terminal: the sum of its characters' widths, read as UTF-8 (a
/// wide character takes two); -1 when it holds a byte that is not well-formed UTF-8 or a
/// character with no width, such as a tab.
int display_width(const std::string& line) {
  // The test's own copy of a UTF-8 locale, whatever the environment's is.
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) {
    ADD_FAILURE() << "no C.UTF-8 locale";
    return -1;
  }
  const locale_t before = ::uselocale(utf8);
  int width = 0;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < line.size() && width >= 0;) {
    wchar_t c = 0;
    const std::size_t length = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
    // 0 for a NUL byte, (size_t)-1 or -2 for bytes that are not a whole UTF-8 character.
    const int columns = length == 0 || length > line.size() - at ? -1 : ::wcwidth(c);
    width = columns < 0 ? -1 : width + columns;
    at += length;
  }
  ::uselocale(before);
  ::freelocale(utf8);
  return width;
}

TEST(CommandLine, HelpFitsEightyColumns) {
  EXPECT_EQ(display_width("caf\xc3\xa9"), 4) << "a character of two bytes takes one column";
  EXPECT_EQ(display_width("\xe6\xa8\xb9"), 2) << "a wide character takes two";
  EXPECT_EQ(display_width("a\tb"), -1);
  EXPECT_EQ(display_width("\xff"), -1);
  const ToolRun help = run_tool(NOLONE_EXE, "", {"--help"});
  ASSERT_EQ(help.status, 0);
  std::size_t line_start = 0;
  for (std::size_t line_end = 0; (line_end = help.out.find('\n', line_start)) != std::string::npos;
       line_start = line_end + 1) {
    const std::string line = help.out.substr(line_start, line_end - line_start);
    const int width = display_width(line);
    EXPECT_GE(width, 0) << line;
    EXPECT_LE(width, 80) << line;
  }
  EXPECT_EQ(line_start, help.out.size()) << "the text ends in a line break";
}

TEST(CommandLine, AnswersACaseBeforeTheInputIsClosed) {
  // A case small enough for the reader to answer itself, one large enough for another thread,
  // and a small one again.
  std::string path_of_100 = "100 2\n";
  for (int v = 1; v < 100; ++v) {
    path_of_100 += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
  }
  const std::pair<std::string, std::string> fed[] = {{PATH_OF_THREE, "2\n"}, {path_of_100, "99\n"}, {ONE_EDGE, "1\n"}};
  for (const char* jobs : {"-j1", "-j4"}) {
    int to_tool[2];
    int from_tool[2];
    ASSERT_EQ(::pipe2(to_tool, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_tool, O_CLOEXEC), 0);
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      ::dup2(to_tool[0], STDIN_FILENO);
      ::dup2(from_tool[1], STDOUT_FILENO);
      ::execl(NOLONE_EXE, "nolone", jobs, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_tool[0]);
    ::close(from_tool[1]);
    bool answered = true;
    for (const auto& [input, answer] : fed) {
      ASSERT_EQ(::write(to_tool[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
      // The tool holds the input open and waits for the next case; its answer must come out now.
      const std::string received = read_with_timeout(from_tool[0], answer.size(), 10000);
      EXPECT_EQ(received, answer) << jobs;
      answered = answered && received == answer;
    }
    ::close(to_tool[1]);
    EXPECT_EQ(read_with_timeout(from_tool[0], 1, 10000), "") << "nothing more after the input ends " << jobs;
    int status = 0;
    if (!answered) {
      ::kill(tool, SIGKILL);  // it may still be waiting; do not hang on it
    }
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ' ' << jobs;
    ::close(from_tool[0]);
  }
}

// On a terminal each answer goes out as soon as it is known, also while the tool reads on
// without waiting for input: here its input is a file whose last token is a tebibyte of NUL bytes
// (a sparse file, which takes no room), which takes minutes to read through, and the answers
// before it must come at once.
TEST(CommandLine, AnswersReachATerminalAsSoonAsKnown) {
  const ScratchFiles files;
  // A line written without counting, one counted, and one put together as text.
  const std::string endless = files.add("endless.txt", ONE_EDGE + PATH_OF_THREE + "2 2\n1 ");
  ASSERT_EQ(::truncate(endless.c_str(), off_t{1} << 40), 0) << std::strerror(errno);
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "1\n2\n"},
      {{"--exact"}, "1\n2\n"},
      {{"-H"}, endless + ":1:1\n" + endless + ":3:2\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.arguments.empty() ? "no option" : c.arguments.front();
    termios raw{};
    ::cfmakeraw(&raw);
    int terminal = -1;
    int tool_side = -1;
    ASSERT_EQ(::openpty(&terminal, &tool_side, nullptr, &raw, nullptr), 0) << name;
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0) << name;
    if (tool == 0) {
      ::close(terminal);
      ::dup2(tool_side, STDOUT_FILENO);
      ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>("nolone")};
      for (const std::string& argument : c.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(const_cast<char*>(endless.c_str()));
      argv.push_back(nullptr);
      ::execv(NOLONE_EXE, argv.data());
      ::_exit(127);
    }
    ::close(tool_side);
    EXPECT_EQ(read_with_timeout(terminal, c.expected.size(), 10000), c.expected) << name;
    // Still reading the NUL bytes: it is stopped here.
    ::kill(tool, SIGKILL);
    ::waitpid(tool, nullptr, 0);
    ::close(terminal);
  }
}

/// The tool on cases fed through a pipe in two halves a pause apart, with standard error a
/// pseudo-terminal or a pipe.
class PausedRun {
 public:
  /// Where the tool's standard error and output go.
  enum class Streams { error_on_terminal, both_on_terminal, error_on_pipe };

  /// Starts the tool with `arguments`, its standard output thrown away unless it shares the
  /// terminal.
  PausedRun(const std::vector<std::string>& arguments, Streams streams) {
    int from_tool[2] = {-1, -1};
    if (streams == Streams::error_on_pipe) {
      started_ = ::pipe2(from_tool, O_CLOEXEC) == 0;
    } else {
      // Raw, so that the terminal passes on exactly the bytes written to it.
      termios raw{};
      ::cfmakeraw(&raw);
      started_ = ::openpty(&from_tool[0], &from_tool[1], nullptr, &raw, nullptr) == 0 &&
                 ::fcntl(from_tool[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(from_tool[1], F_SETFD, FD_CLOEXEC) == 0;
    }
    int to_tool[2] = {-1, -1};
    started_ = started_ && ::pipe2(to_tool, O_CLOEXEC) == 0;
    if (!started_) {
      return;
    }
    tool_ = ::fork();
    if (tool_ == 0) {
      ::dup2(to_tool[0], STDIN_FILENO);
      const int output = streams == Streams::both_on_terminal ? from_tool[1] : ::open("/dev/null", O_WRONLY);
      ::dup2(output, STDOUT_FILENO);
      ::dup2(from_tool[1], STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>("nolone")};
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(NOLONE_EXE, argv.data());
      ::_exit(127);
    }
    ::close(to_tool[0]);
    ::close(from_tool[1]);
    to_tool_ = to_tool[1];
    from_tool_ = from_tool[0];
    started_ = tool_ > 0;
  }
  ~PausedRun() {
    ::close(to_tool_);
    ::close(from_tool_);
  }
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  bool started() const { return started_; }

  /// Writes `input` to the tool's standard input.
  bool feed(const std::string& input) const {
    return ::write(to_tool_, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  }

  /// Ends the input and waits for the tool to end.
  /// @return what reached the terminal or the pipe, and the exit status
  ToolRun finish() {
    ::close(to_tool_);
    to_tool_ = -1;
    ToolRun run;
    // The terminal reports an error, not an end, once the tool has closed its side.
    run.err = read_with_timeout(from_tool_, std::string::npos, 20000);
    int status = 0;
    if (::waitpid(tool_, &status, 0) == tool_ && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    return run;
  }

 private:
  bool started_ = false;
  pid_t tool_ = -1;
  int to_tool_ = -1;
  int from_tool_ = -1;
};

/// Splits `text` that begins with a progress line drawn and erased, "\r" line "\r" spaces over it
/// "\r", into the line and what follows.
/// @return false when it does not begin so
bool split_drawn_line(const std::string& text, std::string& line, std::string& after) {
  const std::size_t line_end = text.find('\r', 1);
  if (!text.starts_with('\r') || line_end == std::string::npos) {
    return false;
  }
  line = text.substr(1, line_end - 1);
  const std::size_t erasure_end = line_end + 1 + line.size();
  if (text.compare(line_end + 1, line.size(), std::string(line.size(), ' ')) != 0 || erasure_end >= text.size() ||
      text[erasure_end] != '\r') {
    return false;
  }
  after = text.substr(erasure_end + 1);
  return true;
}

TEST(CommandLine, ProgressOnlyOnATerminalAfterASecondErasedBeforeAMessage) {
  // The clock is looked at every 4096 cases: 8191 cases, then the 8192nd begins well after a
  // second, and draws a line. Whole cases in the first half, so the pause comes between cases.
  std::string half;
  for (int i = 0; i < 4096; ++i) {
    half += ONE_EDGE;
  }
  const std::string bad_case = "2 2\n1 1\n";
  std::string answers_before_the_line;
  for (int i = 1; i < 8192; ++i) {
    answers_before_the_line += "1\n";
  }
  const std::string message = "nolone: <stdin>:16386:1: case 8193: edge 1: joins vertex 1 to itself\n";
  using Streams = PausedRun::Streams;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Streams streams;
    std::string after_second_half;
    std::string before_line;
    bool line_drawn;
    std::string after_erasing;
    int expected_status;
  };
  const Case cases[] = {
      {"a terminal: drawn, then erased at the end", {}, Streams::error_on_terminal, "", "", true, "", 0},
      {"a terminal: erased before a message", {}, Streams::error_on_terminal, bad_case, "", true, message, 1},
      {"-q", {"-q"}, Streams::error_on_terminal, "", "", false, "", 0},
      {"--quiet", {"--quiet"}, Streams::error_on_terminal, bad_case, "", false, message, 1},
      {"a pipe", {}, Streams::error_on_pipe, "", "", false, "", 0},
      // Answers on a terminal go out one by one, so the line is drawn below the first 8191, and
      // erased before the last. On one thread: with more, the line may come before or after an
      // answer that is written as it is drawn.
      {"answers on the same terminal", {"-j1"}, Streams::both_on_terminal, "", answers_before_the_line, true, "1\n",
       0},
  };
  // Every run pauses at once, so the test waits for one pause only.
  std::vector<std::unique_ptr<PausedRun>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::make_unique<PausedRun>(c.arguments, c.streams));
    ASSERT_TRUE(runs.back()->started()) << c.name;
    ASSERT_TRUE(runs.back()->feed(half)) << c.name;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(runs[i]->feed(half + c.after_second_half)) << c.name;
    const ToolRun run = runs[i]->finish();
    EXPECT_EQ(run.status, c.expected_status) << c.name;
    ASSERT_TRUE(run.err.starts_with(c.before_line)) << c.name;
    std::string after_line = run.err.substr(c.before_line.size());
    if (c.line_drawn) {
      std::string line;
      ASSERT_TRUE(split_drawn_line(std::string(after_line), line, after_line)) << c.name << ": " << run.err;
      EXPECT_TRUE(line.starts_with("nolone: <stdin>: case 8192: ") && line.ends_with(" s")) << c.name << ": " << line;
      const double seconds = std::atof(line.c_str() + line.rfind(' ', line.size() - 3));
      EXPECT_TRUE(seconds >= 1 && seconds < 60) << c.name << ": " << line;
    }
    // The answers on the terminal are 16 KiB: a failure shows where the text differs.
    const auto [differs, expected_there] =
        std::mismatch(after_line.begin(), after_line.end(), c.after_erasing.begin(), c.after_erasing.end());
    EXPECT_TRUE(after_line == c.after_erasing)
        << c.name << ": from byte " << differs - after_line.begin() << ", "
        << std::string(differs, after_line.end()).substr(0, 80) << " where "
        << std::string(expected_there, c.after_erasing.end()).substr(0, 80) << " was expected";
  }
}

}  // namespace
}  // namespace nolone::testing
