// The out-of-memory message, and GMP's allocation functions that end the run with it.
#include "cli/out_of_memory.hpp"

#include <gmp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "cli/progress.hpp"

namespace nolone {

namespace {

/// What GMP's allocation functions report when memory runs out: set once, at the tool's start-up,
/// as GMP's allocation functions take no argument to carry it.
struct GmpAllocation {
  const CasesCounted* cases = nullptr;
  RunProgress* progress = nullptr;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
};
GmpAllocation gmp_allocation;

/// Writes the message after "<input>" into `buffer`: at most capacity − 1 characters and a NUL.
/// @return the length written, without the NUL
std::size_t put_message_tail(const CaseInProgress& current, char* buffer, std::size_t capacity) {
  const auto line = static_cast<unsigned long long>(current.graph_line);
  const auto column = static_cast<unsigned long long>(current.graph_column);
  int length = 0;
  if (current.graph_line == 0) {
    length = std::snprintf(buffer, capacity, ": case %ld: out of memory for N = %d, K = %d", current.number, current.n,
                           current.k);
  } else if (current.n > 0) {
    length = std::snprintf(buffer, capacity, ":%llu:%llu: out of memory for a graph of %d vertices", line, column,
                           current.n);
  } else {
    length = std::snprintf(buffer, capacity, ":%llu:%llu: out of memory reading the graph", line, column);
  }
  return std::min(static_cast<std::size_t>(std::max(length, 0)), capacity - 1);
}

/// Writes all of `text` to standard error, as far as it goes.
void write_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

/// Ends the run from inside GMP: nothing may be allocated on the way (the message is put
/// together on the stack) and nothing unwound, so the process ends at once.
[[noreturn]] void end_run_out_of_memory() {
  const CaseInProgress empty;
  const CaseInProgress* const counted = gmp_allocation.cases != nullptr ? gmp_allocation.cases->current() : nullptr;
  const CaseInProgress& current = counted != nullptr ? *counted : empty;
  if (current.output != nullptr) {
    current.output->flush();
  }
  if (gmp_allocation.progress != nullptr) {
    gmp_allocation.progress->erase();
  }
  // 96 characters hold the message after the input's name with any case number, N and K, or any
  // graph line, column and n.
  char tail[96];
  const std::size_t length = put_message_tail(current, tail, sizeof tail);
  write_to_stderr("nolone: ");
  if (current.input_name != nullptr) {
    write_to_stderr(*current.input_name);
  }
  write_to_stderr(std::string_view(tail, length));
  write_to_stderr("\n");
  ::_exit(1);
}

void* allocate(std::size_t size) {
  void* const memory = size <= gmp_allocation.limit ? std::malloc(size) : nullptr;
  if (memory == nullptr) {
    end_run_out_of_memory();
  }
  return memory;
}

void* reallocate(void* old, std::size_t /*old_size*/, std::size_t new_size) {
  void* const memory = new_size <= gmp_allocation.limit ? std::realloc(old, new_size) : nullptr;
  if (memory == nullptr) {
    end_run_out_of_memory();
  }
  return memory;
}

void release(void* memory, std::size_t /*size*/) { std::free(memory); }

}  // namespace

CasesCounted::CasesCounted(std::size_t counters) { slots_.reserve(counters); }

CaseInProgress& CasesCounted::of(const Counter& counter) {
  const std::lock_guard lock(mutex_);
  const std::size_t made = made_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < made; ++i) {
    if (slots_[i].first == &counter) {
      return slots_[i].second;
    }
  }
  // Within the room reserved: the slots never move.
  slots_.emplace_back(&counter, CaseInProgress{});
  made_.store(made + 1, std::memory_order_release);
  return slots_.back().second;
}

const CaseInProgress* CasesCounted::current() const {
  const Counter* const counter = Counter::current();
  const std::size_t made = made_.load(std::memory_order_acquire);
  for (std::size_t i = 0; counter != nullptr && i < made; ++i) {
    if (slots_[i].first == counter) {
      return &slots_[i].second;
    }
  }
  return nullptr;
}

std::string out_of_memory_message(const CaseInProgress& current) {
  std::string text(96, '\0');
  text.resize(put_message_tail(current, text.data(), text.size()));
  return (current.input_name != nullptr ? *current.input_name : std::string()) + text;
}

void install_gmp_allocation(const CasesCounted* cases, RunProgress* progress, std::size_t allocation_limit) {
  gmp_allocation = {cases, progress, allocation_limit};
  mp_set_memory_functions(allocate, reallocate, release);
}

}  // namespace nolone
