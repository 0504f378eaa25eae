#!/usr/bin/env bash
# Builds the benchmarks, generates the standard workloads, checks that nolone answers them exactly
# as the straightforward version does, and prints CPU times, cases per second and the ratios:
# the straightforward version against nolone on max-size trees, and nolone against a program
# that only reads the same integers on tiny cases; and nolone with --modulus 998244353 against
# nolone at its default modulus. Then a second table on large trees, against the straightforward
# count for large trees and the read-only floor, with how nolone's time grows with N and its
# multiply-adds per second; then exact counts against counts modulo a prime, and how they grow
# with N on random trees and paths. Then runs the Google Benchmark program.
# Then the whole polynomial of large trees of each shape against N, with the yardstick beside it,
# wall time against threads, and every tree on n vertices against the generator that writes them.
# REPEAT sets how many runs give each mean CPU time (default 21), LARGE_REPEAT the same for nolone
# and the floor on large trees (default 3; the yardstick runs once there); SKIP_LARGE=1 skips the
# large trees, SKIP_SHAPES=1 the shapes, SKIP_EXACT=1 the exact counts, SKIP_THREADS=1 the threads'
# table, SKIP_TREES=1 every tree on TREES_N vertices (default 20; needs nauty-gentreeg),
# SKIP_GBENCH=1 the Google Benchmark program; EXACT_REPEAT the runs of each exact-count
# growth row (default 1); THREADS_REPEAT and BASELINE, see the threads' table.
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

# The tables below time one thread, in CPU time; the threads' table at the end, wall time.
nolone=("$bin/src/nolone" -j1)

# cpu_seconds PROGRAM INPUT [RUNS]: the mean CPU seconds (user + system) of RUNS runs.
cpu_seconds() { "$bin/bench/cpu_time" "${3:-$repeat}" "$2" "$1"; }

# cpu_seconds_of RUNS INPUT PROGRAM [ARGUMENT...]: as cpu_seconds, with arguments.
cpu_seconds_of() { "$bin/bench/cpu_time" "$@"; }

# The machine's speed drifts between runs, so a ratio of two close times is taken from rounds
# that time both commands back to back: the median of seven rounds' ratios.
# paired_ratio INPUT PROGRAM [ARGUMENT...] -- PROGRAM [ARGUMENT...]: the first over the second.
paired_ratio() {
  local input=$1 round first_seconds second_seconds
  local -a first=() second=()
  shift
  while [ "$1" != -- ]; do
    first+=("$1")
    shift
  done
  shift
  second=("$@")
  for ((round = 0; round < 7; ++round)); do
    first_seconds=$(cpu_seconds_of 10 "$input" "${first[@]}")
    second_seconds=$(cpu_seconds_of 10 "$input" "${second[@]}")
    awk -v a="$first_seconds" -v b="$second_seconds" 'BEGIN { printf "%.3f\n", a / b }'
  done | sort -n | sed -n 4p
}

# ratio NUMERATOR DENOMINATOR [FORMAT]
ratio() { awk -v a="$1" -v b="$2" -v f="${3:-%.1f}" 'BEGIN { printf f, a / b }'; }

printf '%-8s %7s %12s %14s %12s   %s\n' workload cases "nolone s" "nolone case/s" "other s" ratio
for workload in random path star tiny; do
  "$bin/bench/make_workload" "$workload" > "$work/$workload.in"
  cases=$("${nolone[@]}" < "$work/$workload.in" | tee "$work/$workload.fast" | wc -l)
  "$bin/bench/straightforward" < "$work/$workload.in" > "$work/$workload.slow"
  cmp -s "$work/$workload.fast" "$work/$workload.slow" || { echo "answers differ on $workload" >&2; exit 1; }
  fast=$(cpu_seconds_of "$repeat" "$work/$workload.in" "${nolone[@]}")
  if [ "$workload" = tiny ]; then
    other=$(cpu_seconds "$bin/bench/read_only" "$work/$workload.in")
    ratio="$(paired_ratio "$work/$workload.in" "${nolone[@]}" -- "$bin/bench/read_only") (nolone / read-only, median of 7 paired rounds)"
  else
    other=$(cpu_seconds "$bin/bench/straightforward" "$work/$workload.in" 3)
    ratio=$(awk -v a="$other" -v b="$fast" 'BEGIN { printf "%.0f (straightforward / nolone)", a / b }')
  fi
  per_second=$(awk -v c="$cases" -v s="$fast" 'BEGIN { printf "%.0f", c / s }')
  printf '%-8s %7s %12s %14s %12s   %s\n' "$workload" "$cases" "$fast" "$per_second" "$other" "$ratio"
done

# The same random trees with another modulus: the yardstick is nolone at its default modulus.
modulus=$(cpu_seconds_of "$repeat" "$work/random.in" "${nolone[@]}" --modulus 998244353)
modulus_ratio=$(paired_ratio "$work/random.in" "${nolone[@]}" --modulus 998244353 -- "${nolone[@]}")
printf '%-8s %7s %12s %14s %12s   %s\n' random 200 "$modulus" "" "" \
  "--modulus 998244353: $modulus_ratio (against the default modulus, median of 7 paired rounds; target <= 1.15)"

if [ "${SKIP_LARGE:-0}" != 1 ]; then
  large_repeat=${LARGE_REPEAT:-3}
  yardstick=$bin/bench/straightforward_large

  # yardstick_seconds OUTPUT INPUT [ARGUMENT...]: runs the yardstick once, its answers to OUTPUT,
  # and prints its CPU seconds (user + system, as cpu_time counts them); one run serves both the
  # answer check and the time, as it is slow.
  yardstick_seconds() {
    local output=$1 input=$2 TIMEFORMAT='%3U %3S'
    shift 2
    { time "$yardstick" "$@" < "$input" > "$output"; } 2>&1 | awk '{ printf "%.5f\n", $1 + $2 }'
  }

  # large_row LABEL INPUT FLOOR TARGET [ARGUMENT...]: nolone and the yardstick on INPUT with the
  # arguments; stops unless their answers agree, then prints both CPU times and the ratio
  # yardstick / nolone, against TARGET unless it is -; with FLOOR = floor, also the read-only
  # floor's time and the ratio nolone / floor. Leaves nolone's time in $fast.
  large_row() {
    local label=$1 input=$2 floor=$3 target=$4 slow floor_seconds="" floor_ratio=""
    shift 4
    "${nolone[@]}" "$@" < "$input" > "$work/large.fast"
    slow=$(yardstick_seconds "$work/large.slow" "$input" "$@")
    cmp -s "$work/large.fast" "$work/large.slow" || { echo "answers differ on $label" >&2; exit 1; }
    fast=$(cpu_seconds_of "$large_repeat" "$input" "${nolone[@]}" "$@")
    if [ "$floor" = floor ]; then
      floor_seconds=$(cpu_seconds_of "$large_repeat" "$input" "$bin/bench/read_only")
      floor_ratio=$(ratio "$fast" "$floor_seconds" %.2f)
    fi
    local versus
    versus=$(ratio "$slow" "$fast")
    [ "$target" = - ] || versus="$versus (target >= $target)"
    printf '%-32s %10s %12s %-22s %10s   %s\n' "$label" "$fast" "$slow" "$versus" "$floor_seconds" "$floor_ratio"
  }

  echo
  printf '%-32s %10s %12s %-22s %10s   %s\n' "large workload" "nolone s" "yardstick s" \
    "yardstick / nolone" "floor s" "nolone / floor"
  "$bin/bench/make_workload" big-random 1 1 1000000 100 > "$work/big-random.in"
  large_row "big-random N=1000000 K=100" "$work/big-random.in" floor -
  "$bin/bench/make_workload" big-random 1 1 20000 20000 > "$work/big-random-all.in"
  large_row "big-random N=20000 --all K=N" "$work/big-random-all.in" - 5 --all
  whole_polynomial=$fast
  "$bin/bench/make_workload" big-path 1 1 1000000 1000 > "$work/big-path.in"
  large_row "big-path N=1000000 K=1000" "$work/big-path.in" - 20

  multiply_adds=$("$bin/bench/multiply_adds" < "$work/big-random-all.in")
  printf '\nwhole polynomial of big-random N=20000: %s multiply-adds (rule in bench/multiply_adds.cpp),\n' \
    "$multiply_adds"
  printf '%s per CPU second of nolone (reading and writing included)\n' "$(ratio "$multiply_adds" "$whole_polynomial" %.3g)"

  # How the whole polynomial's cost grows with N: O(N²) products make seconds / N² level off.
  echo
  printf '%-8s %10s %14s\n' N "nolone s" "s / N^2"
  for n in 2500 5000 10000 20000 40000; do
    "$bin/bench/make_workload" big-random 1 1 "$n" "$n" > "$work/growth.in"
    "${nolone[@]}" --all < "$work/growth.in" > "$work/large.fast"
    "$yardstick" --all < "$work/growth.in" > "$work/large.slow"
    cmp -s "$work/large.fast" "$work/large.slow" || { echo "answers differ on big-random N=$n --all" >&2; exit 1; }
    fast=$(cpu_seconds_of "$large_repeat" "$work/growth.in" "${nolone[@]}" --all)
    printf '%-8s %10s %14s\n' "$n" "$fast" "$(ratio "$fast" "$((n * n))" %.3e)"
  done
fi

if [ "${SKIP_SHAPES:-0}" != 1 ]; then
  # The whole polynomial (--all, K = N) of large trees of each shape, where heavy paths are
  # counted at once: nolone's CPU time against N at the default modulus, as the yardstick counts,
  # with the yardstick's beside it up to YARDSTICK_LARGEST vertices (default 100000) and on the
  # random tree and the path of 200 000 (about a minute each); then at N = SHAPE_LARGEST (default
  # 1000000) the ratios to the read-only floor, of the default modulus to 998244353, and of
  # K = N/2 to the whole polynomial. A run longer than SHAPE_SECONDS (default 300) is cut off.
  shape_largest=${SHAPE_LARGEST:-1000000}
  yardstick_largest=${YARDSTICK_LARGEST:-100000}
  shape_seconds=${SHAPE_SECONDS:-300}
  yardstick=$bin/bench/straightforward_large

  # timed_seconds INPUT PROGRAM [ARGUMENT...]: one run's CPU seconds, or "over Ns" when cut off;
  # its answers are left in $work/shape.out.
  timed_seconds() {
    local input=$1 TIMEFORMAT='%3U %3S'
    shift
    local times
    if times=$({ time timeout "$shape_seconds" "$@" < "$input" > "$work/shape.out"; } 2>&1); then
      awk '{ printf "%.3f\n", $1 + $2 }' <<< "$times"
    else
      echo "over ${shape_seconds}s"
    fi
  }

  echo
  printf '%-12s %9s %12s %12s   %s\n' shape N "nolone s" "yardstick s" "yardstick / nolone"
  for shape in random path caterpillar binary star; do
    for n in 10000 30000 100000 200000 300000 1000000; do
      [ "$n" -le "$shape_largest" ] || continue
      "$bin/bench/make_workload" "big-$shape" 1 1 "$n" "$n" > "$work/shape.in"
      fast=$(timed_seconds "$work/shape.in" "${nolone[@]}" --all)
      cp "$work/shape.out" "$work/shape.fast"
      slow="" versus=""
      if [ "$n" -le "$yardstick_largest" ] || { [ "$n" -eq 200000 ] && [[ $shape == random || $shape == path ]]; }; then
        slow=$(timed_seconds "$work/shape.in" "$yardstick" --all)
        if [[ $fast != over* && $slow != over* ]]; then
          cmp -s "$work/shape.fast" "$work/shape.out" || { echo "answers differ on big-$shape N=$n" >&2; exit 1; }
          versus=$(ratio "$slow" "$fast" %.0f)
        fi
      fi
      printf '%-12s %9s %12s %12s   %s\n' "$shape" "$n" "$fast" "$slow" "$versus"
    done
  done

  echo
  printf 'N = %s, --all, K = N unless said:\n' "$shape_largest"
  printf '%-12s %10s %10s %10s %10s   %s\n' shape "998244353" "floor s" "default" "K = N/2" \
    "998244353 / floor (target <= 30); default / 998244353 (target <= 3); K = N/2 / K = N (target <= 1)"
  for shape in random path caterpillar binary star; do
    "$bin/bench/make_workload" "big-$shape" 1 1 "$shape_largest" "$shape_largest" > "$work/shape.in"
    "$bin/bench/make_workload" "big-$shape" 1 1 "$shape_largest" "$((shape_largest / 2))" > "$work/shape-half.in"
    other=$(timed_seconds "$work/shape.in" "${nolone[@]}" --all --modulus 998244353)
    floor_seconds=$(cpu_seconds_of "${LARGE_REPEAT:-3}" "$work/shape.in" "$bin/bench/read_only")
    default=$(timed_seconds "$work/shape.in" "${nolone[@]}" --all)
    half=$(timed_seconds "$work/shape-half.in" "${nolone[@]}" --all)
    ratios="-"
    if [[ $other != over* && $default != over* && $half != over* ]]; then
      ratios="$(ratio "$other" "$floor_seconds" %.1f); $(ratio "$default" "$other" %.2f); $(ratio "$half" "$default" %.2f)"
    fi
    printf '%-12s %10s %10s %10s %10s   %s\n' "$shape" "$other" "$floor_seconds" "$default" "$half" "$ratios"
  done
fi

if [ "${SKIP_EXACT:-0}" != 1 ]; then
  # Exact counts: --exact --all against --all on one random tree of 2000 vertices, and how
  # --exact --all grows with N on random trees and paths: about 0.8·N/31 passes, each a count
  # modulo a prime as long as --all, and the combination, whose output is O(N²) bits.
  # "passes' worth" is the exact time over the --all time: about 0.8·N/31 if the passes cost all.
  # EXACT_REPEAT sets the runs of each growth row (default 1: the largest take minutes).
  exact_repeat=${EXACT_REPEAT:-1}
  "$bin/bench/make_workload" big-random 1 1 2000 2000 > "$work/exact.in"
  exact=$(cpu_seconds_of 3 "$work/exact.in" "${nolone[@]}" --exact --all)
  modular=$(cpu_seconds_of 50 "$work/exact.in" "${nolone[@]}" --all)
  echo
  printf 'big-random N=2000: --exact --all %s s, --all %s s: %s times (target <= 100, and under 1 s)\n' \
    "$exact" "$modular" "$(ratio "$exact" "$modular")"
  printf '%-12s %-8s %10s %10s %14s %14s %14s\n' workload N "exact s" "--all s" "passes' worth" "s / N^2" "s / N^3"
  for workload in big-random big-path; do
    for n in 2500 5000 10000 20000; do
      "$bin/bench/make_workload" "$workload" 1 1 "$n" "$n" > "$work/exact-growth.in"
      exact=$(cpu_seconds_of "$exact_repeat" "$work/exact-growth.in" "${nolone[@]}" --exact --all)
      modular=$(cpu_seconds_of 5 "$work/exact-growth.in" "${nolone[@]}" --all)
      printf '%-12s %-8s %10s %10s %14s %14s %14s\n' "$workload" "$n" "$exact" "$modular" "$(ratio "$exact" "$modular" %.0f)" \
        "$(ratio "$exact" "$((n * n))" %.3e)" "$(ratio "$exact" "$((n * n * n))" %.3e)"
    done
  done
fi

if [ "${SKIP_THREADS:-0}" != 1 ]; then
  # Wall and CPU time against threads, on the workloads threads are for: the whole polynomial of
  # one large tree, the exact counts of a smaller one, and a batch of many trees. Medians of
  # THREADS_REPEAT runs (default 3). With BASELINE=/path/to/another/nolone, that build's times on
  # one thread are shown beside them, where it answers the same.
  threads_repeat=${THREADS_REPEAT:-3}
  # wall_cpu INPUT PROGRAM [ARGUMENT...]: the median wall and CPU seconds of the runs.
  wall_cpu() {
    local input=$1 TIMEFORMAT='%3R %3U %3S' run
    shift
    for ((run = 0; run < threads_repeat; ++run)); do
      { time "$@" < "$input" > "$work/threads.out"; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
    done | sort -n | awk '{ wall[NR] = $1; cpu[NR] = $2 } END { m = int((NR + 1) / 2); printf "%s %s\n", wall[m], cpu[m] }'
  }
  "$bin/bench/make_workload" big-random 1 1 1000000 1000000 > "$work/threads-whole.in"
  "$bin/bench/make_workload" big-random 1 1 10000 10000 > "$work/threads-exact.in"
  "$bin/bench/make_workload" big-random 1000 1 5000 5000 > "$work/threads-batch.in"
  cores=$(nproc)
  echo
  printf '%-34s %-8s %9s %9s %13s %12s\n' workload threads "wall s" "CPU s" "wall / 1 th." "CPU / 1 th."
  for row in "random 10^6 --whole|threads-whole.in|--whole" "random 10^4 --exact --all|threads-exact.in|--exact --all" \
    "1000 random 5000 --all|threads-batch.in|--all"; do
    IFS='|' read -r label file arguments <<< "$row"
    read -ra arguments <<< "$arguments"
    "$bin/src/nolone" -j1 "${arguments[@]}" < "$work/$file" > "$work/threads.one"
    read -r one_wall one_cpu <<< "$(wall_cpu "$work/$file" "$bin/src/nolone" -j1 "${arguments[@]}")"
    printf '%-34s %-8s %9s %9s %13s %12s\n' "$label" 1 "$one_wall" "$one_cpu" 1 1
    for ((threads = 2; threads <= cores; threads *= 2)); do
      read -r wall cpu <<< "$(wall_cpu "$work/$file" "$bin/src/nolone" -j"$threads" "${arguments[@]}")"
      cmp -s "$work/threads.out" "$work/threads.one" || { echo "answers differ with -j$threads on $label" >&2; exit 1; }
      printf '%-34s %-8s %9s %9s %13s %12s\n' "$label" "$threads" "$wall" "$cpu" "$(ratio "$wall" "$one_wall" %.2f)" \
        "$(ratio "$cpu" "$one_cpu" %.2f)"
    done
    if [ -n "${BASELINE:-}" ]; then
      read -r wall cpu <<< "$(wall_cpu "$work/$file" "$BASELINE" "${arguments[@]}")"
      if cmp -s "$work/threads.out" "$work/threads.one"; then
        printf '%-34s %-8s %9s %9s %13s %12s\n' "$label" baseline "$wall" "$cpu" "$(ratio "$wall" "$one_wall" %.2f)" \
          "$(ratio "$cpu" "$one_cpu" %.2f)"
      else
        echo "$label: the baseline answers differently" >&2
      fi
    fi
  done
fi

# Every tree on n vertices, as nauty's generator writes them: nolone on the generator's sparse6
# and parent arrays from a file, modulo the default and exactly, against the generator's own time
# to write them, in CPU time on one thread.
if [ "${SKIP_TREES:-0}" != 1 ] && command -v nauty-gentreeg >/dev/null; then
  echo
  trees_n=${TREES_N:-20}
  nauty-gentreeg -q "$trees_n" > "$work/trees.s6"
  nauty-gentreeg -q -p "$trees_n" > "$work/trees.p"
  "${nolone[@]}" --exact < "$work/trees.s6" > "$work/trees.exact"
  "${nolone[@]}" -f parents < "$work/trees.p" | cmp -s - "$work/trees.exact" ||
    { echo "parent arrays and sparse6 answer differently" >&2; exit 1; }
  generator=$(cpu_seconds_of "$repeat" /dev/null "$(command -v nauty-gentreeg)" -q "$trees_n")
  printf '%-40s %9s   %s
' "every tree on $trees_n vertices" "CPU s" "times the generator's"
  printf '%-40s %9s   %s
' "nauty-gentreeg -q $trees_n" "$generator" 1
  for row in "sparse6|trees.s6|" "sparse6 --exact|trees.s6|--exact" "parent arrays|trees.p|-f parents"; do
    IFS='|' read -r label file arguments <<< "$row"
    read -ra arguments <<< "$arguments"
    seconds=$(cpu_seconds_of "$repeat" "$work/$file" "${nolone[@]}" "${arguments[@]}")
    printf '%-40s %9s   %s
' "$label" "$seconds" "$(ratio "$seconds" "$generator" %.2f)"
  done
fi

if [ "${SKIP_GBENCH:-0}" != 1 ]; then
  echo
  "$bin/bench/bench_nolone"
fi
