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

CaseInProgress case_in_progress;
std::size_t gmp_allocation_limit = std::numeric_limits<std::size_t>::max();

namespace {

/// Writes the message after "<input>" into `buffer`: at most capacity − 1 characters and a NUL.
/// @return the length written, without the NUL
std::size_t put_message_tail(char* buffer, std::size_t capacity) {
  const int length = std::snprintf(buffer, capacity, ": case %ld: out of memory for N = %d, K = %d",
                                   case_in_progress.number, case_in_progress.n, case_in_progress.k);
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
/// together in static storage) and nothing unwound, so the process ends at once.
[[noreturn]] void end_run_out_of_memory() {
  if (case_in_progress.output != nullptr) {
    case_in_progress.output->flush();
  }
  progress::erase();
  // 96 characters hold the message after the input's name with any case number, N and K.
  static char tail[96];
  const std::size_t length = put_message_tail(tail, sizeof tail);
  write_to_stderr("nolone: ");
  if (case_in_progress.input_name != nullptr) {
    write_to_stderr(*case_in_progress.input_name);
  }
  write_to_stderr(std::string_view(tail, length));
  write_to_stderr("\n");
  ::_exit(1);
}

void* allocate(std::size_t size) {
  void* const memory = size <= gmp_allocation_limit ? std::malloc(size) : nullptr;
  if (memory == nullptr) {
    end_run_out_of_memory();
  }
  return memory;
}

void* reallocate(void* old, std::size_t /*old_size*/, std::size_t new_size) {
  void* const memory = new_size <= gmp_allocation_limit ? std::realloc(old, new_size) : nullptr;
  if (memory == nullptr) {
    end_run_out_of_memory();
  }
  return memory;
}

void release(void* memory, std::size_t /*size*/) { std::free(memory); }

}  // namespace

std::string out_of_memory_message() {
  std::string text(96, '\0');
  text.resize(put_message_tail(text.data(), text.size()));
  return (case_in_progress.input_name != nullptr ? *case_in_progress.input_name : std::string()) + text;
}

void install_gmp_allocation() { mp_set_memory_functions(allocate, reallocate, release); }

}  // namespace nolone
