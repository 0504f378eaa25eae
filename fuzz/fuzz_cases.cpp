// Arbitrary bytes through the real case loop, in memory, twice: as they are, and decoded into one
// well-formed small case (random bytes rarely spell a tree). Besides what the sanitizers catch,
// every case the tool answered is read again with a plain stream and, where the tree is small,
// its answer is checked against the exhaustive counter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "case_values.hpp"
#include "support/exhaustive_count.hpp"
#include "support/random_forest.hpp"
#include "support/run_in_memory.hpp"

namespace {

constexpr int LARGEST_CHECKED = 12;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_cases: %s\n", what);
  std::abort();
}

/// A case of at most LARGEST_CHECKED vertices spelled by the bytes: each vertex 2..n hangs from
/// an earlier one, then the slots 0..n are shuffled, so vertex 0 is used and vertex 1 may be a
/// leaf, inner or apart. Missing bytes read as zero.
std::string decode_case(const std::uint8_t* data, std::size_t size) {
  std::size_t next = 0;
  const auto byte = [&]() -> int { return next < size ? data[next++] : 0; };
  nolone::testing::TreeCase c;
  c.n = 1 + byte() % LARGEST_CHECKED;
  c.k = byte() % (c.n + 3) - 1;
  std::vector<int> slot(static_cast<std::size_t>(c.n) + 1);
  for (std::size_t i = 0; i < slot.size(); ++i) {
    slot[i] = static_cast<int>(i);
    std::swap(slot[i], slot[static_cast<std::size_t>(byte()) % (i + 1)]);
  }
  for (int v = 2; v <= c.n; ++v) {
    const int parent = 1 + byte() % (v - 1);
    c.edges.emplace_back(slot[static_cast<std::size_t>(v)], slot[static_cast<std::size_t>(parent)]);
  }
  return nolone::testing::to_input(c);
}

void check(const std::string& text) {
  const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(text);
  if ((outcome.result.exit_status == 0) != outcome.result.message.empty()) {
    fail("the exit status and the message disagree");
  }
  std::istringstream cases(text);
  std::istringstream answers(outcome.output);
  for (std::int64_t answer = 0; answers >> answer;) {
    nolone::testing::TreeCase c;
    if (!(cases >> c.n >> c.k) || c.n < 1) {
      fail("an answer for a case that was not there");
    }
    c.edges.resize(static_cast<std::size_t>(c.n - 1));
    for (auto& [u, v] : c.edges) {
      if (!(cases >> u >> v)) {
        fail("an answer for a case without all its edges");
      }
    }
    if (answer < 0 || answer >= nolone::MOD) {
      fail("an answer that is not a residue");
    }
    if (c.n <= LARGEST_CHECKED && answer != nolone::testing::exhaustive_count(c)) {
      fail("an answer that differs from the exhaustive count");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(std::string(reinterpret_cast<const char*>(data), size));
  check(decode_case(data, size));
  return 0;
}
