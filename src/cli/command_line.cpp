// The command line: options taken as GNU getopt_long takes them, and FILE operands.
#include "cli/command_line.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/shell_quote.hpp"

namespace nolone {

// The limits are spelled out here as plain text, not taken from the constants: a change to
// MOST_JOBS, largest_modulus, largest_census or the format names has to be made here too.
const char* const USAGE =
    "Usage: nolone [OPTION]... [FILE]...\n"
    "  or:  nolone --census=N [OPTION]...\n"
    "\n"
    "Reads cases from each FILE in turn, or from standard input when there is none\n"
    "or FILE is '-': each case is a header 'N K' followed by N-1 edges 'u v' joining\n"
    "vertices 0..N (1 <= N <= 2147483646), all as white-space separated integers.\n"
    "For each case prints one line: the number of ways to choose exactly K vertices\n"
    "of the tree holding vertex 1 so that every chosen vertex has a chosen\n"
    "neighbour, modulo 1000000007.\n"
    "Reading a FILE stops at the first header that does not hold two integers; a\n"
    "header token that is not a number is reported as a warning.\n"
    "\n"
    "Options:\n"
    "  -a, --all          print every count for k = 0..min(K, N) on one line,\n"
    "                       separated by spaces\n"
    "  -w, --whole        print every count for k = 0..N whatever K is, as --all\n"
    "                       does for K >= N\n"
    "  -m, --modulus=M    count modulo M (2 <= M <= 2147483647) instead of\n"
    "                       1000000007\n"
    "  -e, --exact        print exact counts; not with --modulus\n"
    "  -f, --format=FORMAT  read each input as FORMAT: 'cases', as above; 'graph6'\n"
    "                       or 'sparse6', a graph a line as graph6 and sparse6\n"
    "                       write it (either, each line by its first byte);\n"
    "                       'parents', a tree a line as n parent numbers, 0 for\n"
    "                       the root; 'auto', the default: graph6 or sparse6\n"
    "                       when the input starts as they do, else cases\n"
    "                       A graph is a forest on vertices 0..n-1; its line\n"
    "                       gets every count for k = 0..n, as --whole prints\n"
    "  -j, --jobs=N       count with N threads (0 <= N <= 1024): cases side by\n"
    "                       side, and the pieces of a large case; 0, the\n"
    "                       default, as many as the cores this process may use\n"
    "      --strict       input must be exactly a sequence of whole cases: a header\n"
    "                       token that is not a number, an input ending after one\n"
    "                       header integer, and edges that leave one of the\n"
    "                       vertices 1..N out of vertex 1's tree (a vertex 0 is\n"
    "                       used, or a second tree is left) are errors\n"
    "  -k, --keep-going   go on after a bad case with the next one, and after a FILE\n"
    "                       that cannot be opened or read with the next FILE; a bad\n"
    "                       case's answer line is left empty, and the exit status\n"
    "                       is 1\n"
    "  -H, --with-case    start each answer line with FILE:LINE: of its case's\n"
    "                       header, '-' for standard input\n"
    "  -q, --quiet, --silent\n"
    "                     show no progress line (shown on standard error when it\n"
    "                       is a terminal and a run takes over a second)\n"
    "\n"
    "Every tree on N vertices (nauty's tree generator, built in):\n"
    "      --census=N     count every tree on N vertices (1 <= N <= 64), exactly,\n"
    "                       and print the lines 'trees T', 'sums s_0 .. s_N' (for\n"
    "                       each k the sum over the trees of their counts; modulo\n"
    "                       M with --modulus), 'not-unimodal U' (trees whose counts\n"
    "                       from k = 2 on rise again after falling),\n"
    "                       'not-log-concave L' (c_k^2 < c_k-1 * c_k+1 for some\n"
    "                       3 <= k <= N-1), 'modes m_0 .. m_N' (trees whose largest\n"
    "                       count from k = 2 on is first reached at k), then the\n"
    "                       trees listed, 'tree KIND P_1 .. P_N', as parent arrays\n"
    "                       (0 for the root) that --format=parents reads;\n"
    "                       on --jobs threads, the same on any number\n"
    "      --part=R/M     only part R of M of the generator's trees (0 <= R < M)\n"
    "      --degree=D     only the trees of degree at most D\n"
    "      --diameter=LO:HI  only the trees of diameter LO..HI; LO: or :HI bounds\n"
    "                       one side\n"
    "      --listed=K     list the first K trees of each kind (default 3)\n"
    "      --trees-file=FILE  write every tree of each kind to FILE, gzip-\n"
    "                       compressed, a line each: 'KIND P_1 .. P_N'\n"
    "\n"
    "  -h, --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "      --             take every later argument as a FILE\n"
    "A long option may be shortened to any beginning that names only one option.\n"
    "Short options may be grouped, and -m, -j and -f take their values as -m M or\n"
    "-mM (-am 5).\n"
    "Options may follow FILEs, unless POSIXLY_CORRECT is set in the environment.\n"
    "\n"
    "With -H a missing edge shows in the lines the headers are on. Case 1 here lacks\n"
    "an edge, so case 2's header '4 3' is read as its last edge:\n"
    "  printf '4 2\\n1 2\\n2 3\\n4 3\\n1 2\\n1 3\\n1 4\\n' | nolone --strict -H\n"
    "prints -:1:3, then -:5:0 -:6:0 -:7:0 for the edges taken as headers.\n"
    "\n"
    "Exit status: 0 when every case was answered, 1 on a bad case, a FILE that\n"
    "cannot be opened or read, or output that could not be written (the answers\n"
    "before it are written), 2 on a bad command line.\n";

// NOLONE_VERSION has to be a string literal, since it is joined to its neighbours as adjacent
// literals.
const char* const VERSION_TEXT = "nolone " NOLONE_VERSION
                                 "\n"
                                 "Copyright (C) 2026 the nolone authors.\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                 "This is free software: you are free to change and redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

enum class Option {
  all,
  exact,
  format,
  help,
  jobs,
  modulus,
  quiet,
  strict,
  version,
  whole,
  keep_going,
  with_case,
  census,
  part,
  degree,
  diameter,
  listed,
  trees_file
};

// One spelling of a long option. With takes_value set, take_long may use up the argument after it;
// without it, "--name=value" is a mistake.
struct LongOption {
  std::string_view name;
  Option option;
  bool takes_value;
};

/// In the order ambiguity messages list them. Two names of one option (--quiet, --silent) make
/// no prefix ambiguous.
constexpr LongOption LONG_OPTIONS[] = {
    {"all", Option::all, false},
    {"census", Option::census, true},
    {"degree", Option::degree, true},
    {"diameter", Option::diameter, true},
    {"exact", Option::exact, false},
    {"format", Option::format, true},
    {"help", Option::help, false},
    {"jobs", Option::jobs, true},
    {"keep-going", Option::keep_going, false},
    {"listed", Option::listed, true},
    {"modulus", Option::modulus, true},
    {"part", Option::part, true},
    {"quiet", Option::quiet, false},
    {"silent", Option::quiet, false},
    {"strict", Option::strict, false},
    {"trees-file", Option::trees_file, true},
    {"version", Option::version, false},
    {"whole", Option::whole, false},
    {"with-case", Option::with_case, false},
};

/// The largest value of the census's numbers.
constexpr std::uint64_t largest_int = 2147483647;

/// The most threads --jobs may ask for.
constexpr std::uint64_t MOST_JOBS = 1024;

/// What an option's numeric value turned out to be.
enum class NumberValue { in_range, out_of_range, not_a_number };

/// Takes `text` as a number: an optional sign and decimal digits, as the input takes numbers.
/// @return whether it is a number, and in least..most (most < 2^32); then the value is in `number`
NumberValue parse_number(std::string_view text, std::uint64_t least, std::uint64_t most, std::uint32_t& number) {
  // The sign is only remembered here. A negative number is well formed yet never in range, so "-5"
  // is told as out of range and "-x" as not a number; even "-0" counts as out of range.
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  // Also catches a lone sign, which leaves nothing once the sign is removed, as well as blanks and
  // a second sign.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return NumberValue::not_a_number;
  }
  // With most = 1024, "99999" runs 9, 99, 999, then 9999 is held at 1025, and the last digit
  // leaves it at 1025, which the check below finds too large.
  std::uint64_t value = 0;
  for (const char c : text) {
    // Held at most + 1 once past the range, far from overflowing 64 bits.
    value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), most + 1);
  }
  // Returns before `number` is set, so on any failure the caller's variable keeps the value it
  // had. Callers rely on this by giving it a usable default first.
  if (negative || value < least || value > most) {
    return NumberValue::out_of_range;
  }
  // Loses nothing, as value is at most `most`, which is below 2^32.
  number = static_cast<std::uint32_t>(value);
  return NumberValue::in_range;
}

/// The options with a short form.
struct ShortOption {
  char letter;
  Option option;
  bool takes_value;
};

// Each letter stands here once: take_short_group looks through the whole table and would keep the
// last of two entries with one letter.
constexpr ShortOption SHORT_OPTIONS[] = {
    {'a', Option::all, false},        {'e', Option::exact, false},     {'h', Option::help, false},
    {'m', Option::modulus, true},     {'q', Option::quiet, false},     {'w', Option::whole, false},
    {'k', Option::keep_going, false}, {'H', Option::with_case, false}, {'j', Option::jobs, true},
    {'f', Option::format, true},
};

/// The formats --format names.
struct FormatName {
  std::string_view name;
  InputFormat format;
};

constexpr FormatName FORMAT_NAMES[] = {
    {"auto", InputFormat::automatic}, {"cases", InputFormat::cases},     {"graph6", InputFormat::graph6},
    {"sparse6", InputFormat::sparse6}, {"parents", InputFormat::parents},
};

/// Reads the arguments one by one, keeping the first mistake while looking on for --help and
/// --version, which win over it.
class Parser {
 public:
  // Keeps a reference to `line` and fills it while reading, so after a mistake it holds whatever
  // was taken from the arguments, before and after that mistake.
  Parser(int argc, const char* const* argv, CommandLine& line) : argc_(argc), argv_(argv), line_(line) {}

  std::string parse() {
    // Set to any value, even an empty one, as GNU getopt looks at it.
    const bool options_end_at_an_operand = std::getenv("POSIXLY_CORRECT") != nullptr;
    bool options_ended = false;
    // Starts past the program's name. The index is a member because take_long and take_short_group
    // move it on when an option uses the next argument as its value, which this loop then skips.
    for (index_ = 1; index_ < argc_; ++index_) {
      const std::string_view argument = argv_[index_];
      // A lone "-" and an empty argument are operands. The test for empty has to come before
      // argument[0] is read.
      if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
        line_.inputs.emplace_back(argument);
        // Under POSIXLY_CORRECT the first operand ends the options, so in "a.txt -q" the "-q" is a
        // FILE as well. Otherwise only "--" ends them.
        options_ended = options_ended || options_end_at_an_operand;
      } else if (argument == "--") {
        // Only the first "--" gets here; a later one is taken as a FILE by the branch above.
        options_ended = true;
      } else if (argument[1] == '-') {
        // Reading argument[1] is within bounds, since "-" by itself was taken as an operand above.
        take_long(argument);
      } else {
        take_short_group(argument);
      }
    }
    // Comes before the checks below and drops any mistake noted so far: "--bogus --help" shows the
    // help. Help or version in a place where it is taken as an option's value or a FILE does not
    // count.
    if (first_of_help_or_version_) {
      line_.action = *first_of_help_or_version_;
      return "";
    }
    // Checked only after all arguments are read, because --census may follow the options that need
    // it, as in "--part=0/4 --census=10".
    if (line_.action != CommandLine::Action::census && !census_option_.empty()) {
      note_mistake(census_option_ + " needs --census");
    }
    if (line_.action == CommandLine::Action::census) {
      // Has to run before the default "-" is added below, or every census would seem to have been
      // given a FILE.
      if (!line_.inputs.empty()) {
        note_mistake("--census reads no FILE: " + quoted(line_.inputs.front()));
      }
      // Copied at the end so that --modulus works on either side of --census. Without --modulus,
      // the census keeps its own default.
      if (modulus_given_) {
        line_.census.modulus = line_.options.modulus;
      }
    }
    if (line_.inputs.empty()) {
      line_.inputs.emplace_back("-");
    }
    // Left to the end so that a --jobs value is not overwritten, whatever its place among the
    // arguments.
    if (!jobs_given_) {
      line_.options.jobs = processors();
    }
    return mistake_;
  }

 private:
  /// Takes "--name", "--name=value" or "--name value", the name perhaps shortened.
  void take_long(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    // In "--format=cases" the sign is at 8, so the name is the 6 characters from 2 on. Without a
    // sign, npos as the length takes the rest of the argument.
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? equals : equals - 2);
    const LongOption* found = nullptr;
    bool ambiguous = false;
    for (const LongOption& candidate : LONG_OPTIONS) {
      // A full name wins over every longer name that begins with it, so it also clears an
      // ambiguity met earlier in the table.
      if (candidate.name == name) {
        found = &candidate;
        ambiguous = false;
        break;
      }
      // The empty name of "--=x" begins every option; leaving it out makes that an unknown option
      // rather than an ambiguous one.
      if (!name.empty() && candidate.name.starts_with(name)) {
        // Compares options, not names. "--d" fits --degree and then --diameter, two options, so it
        // is ambiguous; "--di" fits only --diameter.
        ambiguous = ambiguous || (found != nullptr && found->option != candidate.option);
        found = found == nullptr ? &candidate : found;
      }
    }
    if (found == nullptr) {
      note_mistake("unknown option " + quoted(argument));
      return;
    }
    if (ambiguous) {
      std::string possibilities;
      for (const LongOption& candidate : LONG_OPTIONS) {
        if (candidate.name.starts_with(name)) {
          possibilities += " '--" + std::string(candidate.name) + "'";
        }
      }
      note_mistake("option " + quoted(argument) + " is ambiguous; possibilities:" + possibilities);
      return;
    }
    // Taken from the table, so a message gives the whole name even where the user shortened it.
    const std::string full_name = "'--" + std::string(found->name) + "'";
    if (!found->takes_value) {
      if (equals != std::string_view::npos) {
        note_mistake("option " + full_name + " takes no argument");
        return;
      }
      take(found->option, "");
      return;
    }
    if (equals != std::string_view::npos) {
      // The value may be empty, as in "--modulus=", and is passed on as it is: take decides
      // whether an empty value will do.
      take(found->option, argument.substr(equals + 1));
    } else if (index_ + 1 < argc_) {
      // The next argument is the value whatever it looks like: "--modulus --exact" tries "--exact"
      // as a number. Moving index_ on keeps parse from reading it again as an option.
      take(found->option, argv_[++index_]);
    } else {
      note_mistake("option " + full_name + " needs a value");
    }
  }

  /// Takes a group of short options such as "-q", "-qh" or "-am5". A letter that takes a value
  /// takes the rest of the group as it ("-m5", "-am5"), or the next argument when it ends the
  /// group ("-am 5").
  void take_short_group(std::string_view argument) {
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const std::string name = std::string("-") + argument[at];
      const ShortOption* found = nullptr;
      for (const ShortOption& candidate : SHORT_OPTIONS) {
        found = candidate.letter == argument[at] ? &candidate : found;
      }
      if (found == nullptr) {
        // The loop goes on after an unknown letter, so "-xh" still reaches the h and shows the
        // help.
        note_mistake("unknown option " + quoted(name));
      } else if (!found->takes_value) {
        take(found->option, "");
      } else if (at + 1 < argument.size()) {
        // The rest of the group is the value, so the letters in it must not be read as options:
        // "-am5" takes a, then m with "5", and returns.
        take(found->option, argument.substr(at + 1));
        return;
      } else if (index_ + 1 < argc_) {
        // Reached only at the last letter of the group, so no letter is left to be read after the
        // next argument has been used.
        take(found->option, argv_[++index_]);
      } else {
        note_mistake("option " + quoted(name) + " needs a value");
      }
    }
  }

  /// Applies one option, with its value when it takes one.
  void take(Option option, std::string_view value) {
    // Has no default case, so that a compiler that warns of unhandled enumerators points here when
    // an Option is added.
    switch (option) {
      case Option::all:
        line_.options.all = true;
        break;
      case Option::whole:
        line_.options.whole = true;
        break;
      case Option::exact:
        // The same check stands under --modulus, each looking for the other option, so the pair is
        // refused in either order.
        if (modulus_given_) {
          note_mistake("--exact and --modulus cannot be used together");
        }
        line_.options.exact = true;
        break;
      case Option::modulus:
        // Writes straight into the options; a value that is refused leaves the modulus there as it
        // was. Given twice, the last good value stands.
        take_number("--modulus", value, smallest_modulus, largest_modulus, line_.options.modulus);
        if (line_.options.exact) {
          note_mistake("--exact and --modulus cannot be used together");
        }
        modulus_given_ = true;
        break;
      case Option::jobs: {
        // This 1 is what stays when the value is refused; a valid 0 replaces it and so leads to
        // processors().
        std::uint32_t jobs = 1;
        take_number("--jobs", value, 0, MOST_JOBS, jobs);
        // 0 is every core, as for the library.
        line_.options.jobs = jobs > 0 ? static_cast<int>(jobs) : processors();
        jobs_given_ = true;
        break;
      }
      case Option::format: {
        const auto named = std::find_if(std::begin(FORMAT_NAMES), std::end(FORMAT_NAMES),
                                        [value](const FormatName& format) { return format.name == value; });
        // The format has to be named in full: unlike option names, "graph" is not taken as short
        // for 'graph6'.
        if (named == std::end(FORMAT_NAMES)) {
          note_mistake("--format " + quoted(value) + " is none of 'auto', 'cases', 'graph6', 'sparse6', 'parents'");
        } else {
          line_.options.format = named->format;
        }
        break;
      }
      case Option::strict:
        line_.options.strict = true;
        break;
      case Option::quiet:
        line_.quiet = true;
        break;
      case Option::keep_going:
        line_.options.keep_going = true;
        break;
      case Option::with_case:
        line_.options.with_case = true;
        break;
      case Option::census: {
        // Starts within the range, so a refused value still leaves one vertex in the census rather
        // than none.
        std::uint32_t n = 1;
        take_number("--census", value, 1, largest_census, n);
        line_.census.n = static_cast<int>(n);
        line_.action = CommandLine::Action::census;
        break;
      }
      case Option::part: {
        note_census_option("--part");
        // R/M, 0 <= R < M.
        const std::size_t slash = value.find('/');
        std::uint32_t part = 0;
        std::uint32_t parts = 1;
        // M is read before R because it sets R's upper bound: "3/4" gives parts = 4 and allows R
        // in 0..3, while "4/4" is refused. M is at least 1 when R is read, so parts - 1 cannot
        // wrap, and both fit an int.
        if (slash == std::string_view::npos ||
            parse_number(value.substr(slash + 1), 1, largest_int, parts) != NumberValue::in_range ||
            parse_number(value.substr(0, slash), 0, parts - 1, part) != NumberValue::in_range) {
          note_mistake("--part " + quoted(value) + " is not R/M with 0 <= R < M <= " + std::to_string(largest_int));
        }
        line_.census.part = static_cast<int>(part);
        line_.census.parts = static_cast<int>(parts);
        break;
      }
      case Option::degree: {
        note_census_option("--degree");
        std::uint32_t degree = 0;
        take_number("--degree", value, 0, largest_int, degree);
        line_.census.max_degree = static_cast<int>(degree);
        break;
      }
      case Option::diameter: {
        note_census_option("--diameter");
        // LO:HI, either left out for no bound.
        const std::size_t colon = value.find(':');
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        // Without a colon this is the whole value, since npos as the length takes everything; the
        // missing colon is then refused below.
        const std::string_view low_text = value.substr(0, colon);
        const std::string_view high_text = colon == std::string_view::npos ? "" : value.substr(colon + 1);
        // An empty side is not parsed, as an empty text is no number. So "3:" and ":8" pass, ":"
        // passes with no bound at all, and "3" is refused for want of a colon.
        if (colon == std::string_view::npos ||
            (!low_text.empty() && parse_number(low_text, 0, largest_int, low) != NumberValue::in_range) ||
            (!high_text.empty() && parse_number(high_text, 0, largest_int, high) != NumberValue::in_range)) {
          note_mistake("--diameter " + quoted(value) + " is not LO:HI, LO: or :HI, each in 0.." +
                       std::to_string(largest_int));
        }
        // An empty side becomes nullopt rather than 0, which keeps "no bound" apart from a bound
        // of 0: "0:" sets a lower bound of 0 and no upper one.
        line_.census.min_diameter = low_text.empty() ? std::nullopt : std::optional<int>(static_cast<int>(low));
        line_.census.max_diameter = high_text.empty() ? std::nullopt : std::optional<int>(static_cast<int>(high));
        break;
      }
      case Option::listed: {
        note_census_option("--listed");
        std::uint32_t listed = 0;
        take_number("--listed", value, 0, largest_int, listed);
        line_.census.keep = listed;
        break;
      }
      case Option::trees_file:
        note_census_option("--trees-file");
        line_.census.kinds_file = std::string(value);
        // An empty value gets here from "--trees-file=" or from an empty next argument.
        if (value.empty()) {
          note_mistake("--trees-file needs a file name");
        }
        break;
      case Option::help:
        // value_or keeps what is already there, so of "--version -h" the version wins, being
        // first.
        first_of_help_or_version_ = first_of_help_or_version_.value_or(CommandLine::Action::help);
        break;
      case Option::version:
        first_of_help_or_version_ = first_of_help_or_version_.value_or(CommandLine::Action::version);
        break;
    }
  }

  /// Takes `value` as the number `option` needs, in least..most, or notes why it is not.
  void take_number(std::string_view option, std::string_view value, std::uint64_t least, std::uint64_t most,
                   std::uint32_t& number) {
    // Built from the same bounds that parse_number checks, so the messages cannot drift from what
    // is accepted.
    const std::string range = std::to_string(least) + ".." + std::to_string(most);
    switch (parse_number(value, least, most, number)) {
      case NumberValue::in_range:
        break;
      case NumberValue::out_of_range:
        note_mistake(std::string(option) + " " + quoted(value) + " is out of range " + range);
        break;
      case NumberValue::not_a_number:
        note_mistake(std::string(option) + " " + quoted(value) + " is not a whole number in " + range);
        break;
    }
  }

  /// Notes the first option of a census, which needs --census.
  void note_census_option(const char* name) {
    // Only the first name is kept, for the message parse gives when no --census turns up.
    if (census_option_.empty()) {
      census_option_ = name;
    }
  }

  // Later mistakes are dropped, so reading can go on after the first one and the user is told of
  // the earliest. An empty string means no mistake, so `mistake` must never be empty.
  void note_mistake(std::string mistake) {
    if (mistake_.empty()) {
      mistake_ = std::move(mistake);
    }
  }

  int argc_;
  const char* const* argv_;
  CommandLine& line_;
  // The argument being read, or, once an option has used the next argument as its value, that
  // value's place.
  int index_ = 1;
  // Set even when the value was refused. It tells a given modulus from the default, for the clash
  // with --exact and for the copy into the census.
  bool modulus_given_ = false;
  bool jobs_given_ = false;
  /// The first option of a census given, empty for none.
  std::string census_option_;
  std::optional<CommandLine::Action> first_of_help_or_version_;
  std::string mistake_;
};

}  // namespace

// Returns the first mistake, or "" when there is none or when help or version was asked for. A new
// Parser each time means no flags carry over between calls, though `line` itself is not reset.
std::string parse_command_line(int argc, const char* const* argv, CommandLine& line) {
  return Parser(argc, argv, line).parse();
}

}  // namespace nolone
