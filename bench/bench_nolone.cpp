// Google Benchmark: the product alone, and whole cases through the real case loop in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "product.hpp"
#include "support/run_in_memory.hpp"
#include "workloads.hpp"

namespace {

constexpr int LARGEST_DEGREE = 204;

/// Two random operands of degree range(0), truncated at 204.
void BM_Multiply(benchmark::State& state) {
  const int degree = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::uniform_int_distribution<nolone::Residue> residue(0, nolone::DEFAULT_MODULUS - 1);
  std::vector<nolone::Residue> lhs(LARGEST_DEGREE + 1);
  std::vector<nolone::Residue> rhs(LARGEST_DEGREE + 1);
  for (auto& x : rhs) {
    x = residue(rng);
  }
  nolone::K = LARGEST_DEGREE;
  for (auto _ : state) {
    for (int i = 0; i <= degree; ++i) {
      lhs[static_cast<std::size_t>(i)] = rhs[static_cast<std::size_t>(degree - i)];
    }
    benchmark::DoNotOptimize(nolone::multiply(lhs.data(), degree, rhs.data(), degree));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (degree + 1) * (degree + 1));
}
BENCHMARK(BM_Multiply)->Arg(4)->Arg(16)->Arg(64)->Arg(102);

/// A whole workload through run_cases; items are cases.
void run_workload(benchmark::State& state, const std::string& input, long cases) {
  for (auto _ : state) {
    const nolone::testing::Outcome outcome = nolone::testing::run_in_memory(input);
    benchmark::DoNotOptimize(outcome.output.data());
  }
  state.SetItemsProcessed(state.iterations() * cases);
}

void BM_Workload(benchmark::State& state, const char* kind, long cases) {
  run_workload(state, nolone::bench::workload(kind, cases, 1), cases);
}
BENCHMARK_CAPTURE(BM_Workload, random, "random", 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, path, "path", 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, star, "star", 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, tiny, "tiny", 300000)->Unit(benchmark::kMillisecond);

/// Time per case against K on random trees of 204 vertices: grows as N·K, not N·K².
void BM_RandomTreeAtK(benchmark::State& state) {
  constexpr long CASES = 50;
  run_workload(state, nolone::bench::workload("random", CASES, 2, static_cast<int>(state.range(0))), CASES);
}
BENCHMARK(BM_RandomTreeAtK)->DenseRange(0, 200, 25)->Arg(204)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
