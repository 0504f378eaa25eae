// Google Benchmark: the product alone, whole cases through the real case loop in memory, and the
// combination of exact counts from their residues.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "arith/cpu_features.hpp"
#include "arith/exact_primes.hpp"
#include "arith/number_transform.hpp"
#include "arith/product_context.hpp"
#include "arith/products.hpp"
#include "arith/residue_combination.hpp"
#include "arith/row_product.hpp"
#include "nolone/nolone.hpp"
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
  const nolone::Modulus modulus(nolone::DEFAULT_MODULUS);
  nolone::RowScratch scratch;
  const bool avx2 = nolone::cpu_has_avx2();
  for (auto _ : state) {
    for (int i = 0; i <= degree; ++i) {
      lhs[static_cast<std::size_t>(i)] = rhs[static_cast<std::size_t>(degree - i)];
    }
    benchmark::DoNotOptimize(
        nolone::multiply_truncated(lhs.data(), degree, rhs.data(), degree, LARGEST_DEGREE, modulus, avx2, scratch));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (degree + 1) * (degree + 1));
}
BENCHMARK(BM_Multiply)->Arg(4)->Arg(16)->Arg(64)->Arg(102);

/// A forward and an inverse transform of length 2^range(0) modulo `prime`, with AVX2 where the
/// processor has it: radix 4 below 2^30 (998244353), radix 2 above (2013265921).
void BM_Transform(benchmark::State& state, std::uint32_t prime) {
  const std::size_t length = std::size_t{1} << state.range(0);
  nolone::TransformPrime transform(prime, nolone::find_primitive_root(prime), nolone::cpu_has_avx2());
  std::mt19937 rng(5);
  std::vector<std::uint32_t> values(length);
  for (std::uint32_t& value : values) {
    value = static_cast<std::uint32_t>(rng() % prime);
  }
  const std::uint32_t scale = transform.inverse_length(length);
  for (auto _ : state) {
    transform.forward(values);
    transform.inverse(values, scale);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(length));
}
BENCHMARK_CAPTURE(BM_Transform, modulo_998244353, 998244353U)->DenseRange(10, 22, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Transform, modulo_2013265921, 2013265921U)->DenseRange(10, 22, 2)->Unit(benchmark::kMicrosecond);

/// `count` random polynomials of `size` coefficients modulo `modulus`.
std::vector<nolone::Polynomial> random_polynomials(std::size_t count, std::size_t size, std::uint32_t modulus) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<nolone::Residue> residue(1, modulus - 1);
  std::vector<nolone::Polynomial> polynomials(count, nolone::Polynomial(size));
  for (nolone::Polynomial& poly : polynomials) {
    for (nolone::Residue& coefficient : poly) {
      coefficient = residue(rng);
    }
  }
  return polynomials;
}

/// Products modulo `modulus` with both transform thresholds at `threshold`.
nolone::ProductContext product_context(std::uint32_t modulus, int threshold) {
  nolone::ProductOptions options;
  options.set_every_threshold(threshold);
  return nolone::ProductContext(options, modulus);
}

/// Two polynomials of range(0) coefficients, whole, term by term (`by_transform` false) or
/// through transforms, modulo range(1): where the two meet sets transform_threshold.
void BM_PolynomialProduct(benchmark::State& state, bool by_transform) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto modulus = static_cast<std::uint32_t>(state.range(1));
  nolone::ProductContext context = product_context(modulus, by_transform ? 1 : 1 << 30);
  const std::vector<nolone::Polynomial> operands = random_polynomials(2, size, modulus);
  const auto limit = static_cast<int>(2 * size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nolone::multiply_polynomials(context, operands[0], operands[1], limit).data());
  }
}
void product_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const long modulus : {998244353L, 1000000007L}) {
    // Four sizes an octave: a transform's length steps at powers of two, the product term by
    // term grows smoothly.
    for (long octave = 8; octave <= 4096; octave *= 2) {
      for (const long eighths : {8L, 10L, 12L, 14L}) {
        if (octave * eighths / 8 <= 4096) {
          benchmark->Args({octave * eighths / 8, modulus});
        }
      }
    }
  }
}
BENCHMARK_CAPTURE(BM_PolynomialProduct, schoolbook, false)->Apply(product_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PolynomialProduct, transform, true)->Apply(product_sizes)->Unit(benchmark::kMicrosecond);

/// A 3×3 by 3×3 product (columns 3) or 3×3 by 3×1 (columns 1) of polynomials of range(0)
/// coefficients, whole, modulo range(1), every pair through transforms of twice range(0).
void BM_MatrixProduct(benchmark::State& state, int columns) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto modulus = static_cast<std::uint32_t>(state.range(1));
  nolone::ProductContext context = product_context(modulus, 1);
  const std::vector<nolone::Polynomial> a = random_polynomials(9, size, modulus);
  const std::vector<nolone::Polynomial> b = random_polynomials(static_cast<std::size_t>(3 * columns), size, modulus);
  std::vector<nolone::Polynomial> c(b.size());
  for (auto _ : state) {
    nolone::multiply_matrices(context, a, b, c, 3, 3, columns, static_cast<int>(2 * size));
    benchmark::DoNotOptimize(c.data());
  }
}
void matrix_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const long modulus : {998244353L, 1000000007L}) {
    for (long size = 1 << 10; size <= 1 << 20; size *= 2) {
      benchmark->Args({size, modulus});
    }
  }
}
// A warm-up run first: the first product of a length grows the kept buffers and the table of
// roots, which would be most of a single timed run at 2^20.
BENCHMARK_CAPTURE(BM_MatrixProduct, by_3x3, 3)->Apply(matrix_sizes)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatrixProduct, by_3x1, 1)->Apply(matrix_sizes)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

/// A 3×3 by 3×3 product of polynomials of range(0) coefficients modulo range(1), whole, every
/// pair term by term (`by_transform` false) or through transforms: transforms of a matrix's
/// entries serve three products each, so the two ways meet at shorter operands than for one
/// product, and that sets the thresholds, as most long products are of matrices.
void BM_MatrixProductWays(benchmark::State& state, bool by_transform) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto modulus = static_cast<std::uint32_t>(state.range(1));
  nolone::ProductContext context = product_context(modulus, by_transform ? 1 : 1 << 30);
  const std::vector<nolone::Polynomial> a = random_polynomials(9, size, modulus);
  const std::vector<nolone::Polynomial> b = random_polynomials(9, size, modulus);
  std::vector<nolone::Polynomial> c(b.size());
  for (auto _ : state) {
    nolone::multiply_matrices(context, a, b, c, 3, 3, 3, static_cast<int>(2 * size));
    benchmark::DoNotOptimize(c.data());
  }
}
void threshold_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const long modulus : {998244353L, 1000000007L}) {
    for (long size = 32; size <= 1024; size += size / 4) {
      benchmark->Args({size, modulus});
    }
  }
}
BENCHMARK_CAPTURE(BM_MatrixProductWays, schoolbook, false)->Apply(threshold_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatrixProductWays, transform, true)->Apply(threshold_sizes)->Unit(benchmark::kMicrosecond);

/// A whole workload through the case loop; items are cases.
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

/// The combination of the exact counts of a tree of range(0) vertices from random residues, each
/// count over the primes its binomial bound C(n, k) needs, as `--exact --all` combines them;
/// with each count written in decimal. Items are counts.
void BM_CombineExactCounts(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const auto bits = [n](int k) {
    return (std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0)) / std::log(2.0) + 8;
  };
  const std::vector<std::uint32_t> primes = nolone::ExactPrimes().primes(bits(n / 2), nolone::transform_exponent(n));
  nolone::ResidueCombiner combiner(primes);
  std::mt19937 rng(5);
  std::vector<std::vector<nolone::Residue>> residues(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    // 31 bits a prime, but for the smallest.
    const auto needed = std::min(primes.size(), static_cast<std::size_t>(bits(k) / 30.9) + 1);
    for (std::size_t i = 0; i < combiner.combined_count(needed); ++i) {
      residues[static_cast<std::size_t>(k)].push_back(static_cast<nolone::Residue>(rng() % primes[i]));
    }
  }
  nolone::BigInteger count;
  std::string digits;
  for (auto _ : state) {
    for (const auto& count_residues : residues) {
      combiner.combine(count_residues, count.get());
      digits.resize(mpz_sizeinbase(count.get(), 10) + 2);
      mpz_get_str(digits.data(), 10, count.get());
      benchmark::DoNotOptimize(digits.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_CombineExactCounts)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN's, with the process's heap set up first as the tool's is, so that the figures are
// the tool's.
int main(int argc, char** argv) {
  nolone::tune_process_heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
