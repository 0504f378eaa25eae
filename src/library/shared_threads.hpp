// The threads of a nolone::ThreadPool, as counters lend them to their engines.
#pragma once

#include "engine/task_pool.hpp"
#include "nolone/nolone.hpp"

namespace nolone {

struct ThreadPool::Threads {
  explicit Threads(int threads) : tasks(threads) {}
  TaskPool tasks;
};

}  // namespace nolone
