// Threads that counts and jobs share.
#include <stdexcept>
#include <string>
#include <utility>

#include "library/shared_threads.hpp"

namespace nolone {

ThreadPool::ThreadPool(int threads) {
  if (threads < 0) {
    throw std::invalid_argument("threads = " + std::to_string(threads) + " is negative");
  }
  // Zero asks for as many threads as usable_cores() reports; a positive count is taken as given,
  // so 3 makes 3.
  threads_ = std::make_unique<Threads>(threads > 0 ? threads : usable_cores());
}

// Defined here, where Threads is a complete type, which a std::unique_ptr needs to delete it.
ThreadPool::~ThreadPool() = default;

int processors() { return usable_cores(); }

int ThreadPool::threads() const { return threads_->tasks.threads(); }

void ThreadPool::submit(std::function<void(int thread)> job) { threads_->tasks.submit(std::move(job)); }

}  // namespace nolone
