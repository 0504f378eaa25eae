// The yardstick for large trees: answers cases in the tool's input format with the straightforward
// bottom-up count (tests/support/straightforward_tree.hpp), modulo 1000000007.
// Trusts its input: feed it only the generated workloads.
// Usage: straightforward_large [--all] < cases
//   without --all, one count per case: the count for K;
//   with --all, one line per case: the counts for k = 0..min(K, N), separated by single spaces
//   (an empty line for K < 0).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/straightforward_tree.hpp"

namespace {

constexpr std::uint32_t MODULUS = 1000000007;

/// Reads white-space separated integers from a text held whole.
class Numbers {
 public:
  explicit Numbers(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  /// Reads the next integer into `value`; false at the end of the text or at anything else.
  bool next(int& value) {
    while (at_ != end_ && (*at_ == ' ' || (*at_ >= '\t' && *at_ <= '\r'))) {
      ++at_;
    }
    const char* start = at_ != end_ && *at_ == '+' ? at_ + 1 : at_;
    const auto [stop, error] = std::from_chars(start, end_, value);
    at_ = stop;
    return error == std::errc{};
  }

 private:
  const char* at_;
  const char* end_;
};

/// All of standard input.
std::string read_all_input() {
  std::string text;
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) {
    text.append(block, got);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool all = argc > 1 && std::string_view(argv[1]) == "--all";
  const std::string text = read_all_input();
  Numbers input(text);
  std::string output;
  int n = 0;
  int k = 0;
  while (input.next(n) && input.next(k)) {
    std::vector<std::pair<int, int>> edges(static_cast<std::size_t>(n - 1));
    for (auto& [u, v] : edges) {
      input.next(u);
      input.next(v);
    }
    if (all) {
      if (k >= 0) {
        const nolone::testing::Residues counts = nolone::testing::straightforward_tree(n, edges, k, MODULUS);
        for (std::size_t i = 0; i < counts.size(); ++i) {
          if (i > 0) {
            output += ' ';
          }
          output += std::to_string(counts[i]);
        }
      }
    } else if (k >= 0 && k <= n) {
      output += std::to_string(nolone::testing::straightforward_tree(n, edges, k, MODULUS).back());
    } else {
      output += '0';
    }
    output += '\n';
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
