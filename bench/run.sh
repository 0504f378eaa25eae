#!/usr/bin/env bash
# Builds the benchmarks, generates the standard workloads, checks that nolone answers them exactly
# as the straightforward version does, and prints CPU times, cases per second and the ratios:
# the straightforward version against nolone on max-size trees, and nolone against a program
# that only reads the same integers on tiny cases. Then runs the Google Benchmark program.
# REPEAT sets how many runs give each mean CPU time (default 21); SKIP_GBENCH=1 skips the
# Google Benchmark part.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need libbenchmark-dev 'test -f /usr/include/benchmark/benchmark.h'
install_missing
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
bin=build/bench
repeat=${REPEAT:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cpu_seconds PROGRAM INPUT [RUNS]: the mean CPU seconds (user + system) of RUNS runs.
cpu_seconds() { "$bin/bench/cpu_time" "${3:-$repeat}" "$2" "$1"; }

# The machine's speed drifts between runs, so the tiny-case ratio is taken from rounds that time
# nolone and the read-only floor back to back: the median of the rounds' ratios.
ratio_rounds() {
  local input=$1 round fast floor
  for ((round = 0; round < 7; ++round)); do
    fast=$(cpu_seconds "$bin/src/nolone" "$input" 10)
    floor=$(cpu_seconds "$bin/bench/read_only" "$input" 10)
    awk -v a="$fast" -v b="$floor" 'BEGIN { printf "%.3f\n", a / b }'
  done | sort -n | sed -n 4p
}

printf '%-8s %7s %12s %14s %12s   %s\n' workload cases "nolone s" "nolone case/s" "other s" ratio
for workload in random path star tiny; do
  "$bin/bench/make_workload" "$workload" > "$work/$workload.in"
  cases=$("$bin/src/nolone" < "$work/$workload.in" | tee "$work/$workload.fast" | wc -l)
  "$bin/bench/straightforward" < "$work/$workload.in" > "$work/$workload.slow"
  cmp -s "$work/$workload.fast" "$work/$workload.slow" || { echo "answers differ on $workload" >&2; exit 1; }
  fast=$(cpu_seconds "$bin/src/nolone" "$work/$workload.in")
  if [ "$workload" = tiny ]; then
    other=$(cpu_seconds "$bin/bench/read_only" "$work/$workload.in")
    ratio="$(ratio_rounds "$work/$workload.in") (nolone / read-only, median of 7 paired rounds)"
  else
    other=$(cpu_seconds "$bin/bench/straightforward" "$work/$workload.in" 3)
    ratio=$(awk -v a="$other" -v b="$fast" 'BEGIN { printf "%.0f (straightforward / nolone)", a / b }')
  fi
  per_second=$(awk -v c="$cases" -v s="$fast" 'BEGIN { printf "%.0f", c / s }')
  printf '%-8s %7s %12s %14s %12s   %s\n' "$workload" "$cases" "$fast" "$per_second" "$other" "$ratio"
done

if [ "${SKIP_GBENCH:-0}" != 1 ]; then
  echo
  "$bin/bench/bench_nolone"
fi
