#!/usr/bin/env bash
# Builds nolone with warnings as errors and runs every test: the suite as released (with the
# Python module's), the suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# library's threads under ThreadSanitizer, and a bounded fuzzing run of the tool's case loop and of
# the library's calls.
# FUZZ_SECONDS sets the length of the whole fuzzing run, half for each (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need googletest 'test -d /usr/src/googletest'
need libgtest-dev 'test -f /usr/include/gtest/gtest.h'
need clang 'command -v clang++'
need libclang-rt-dev 'compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"'
# nauty-gentreeg, which writes every tree of a size for the generated-trees test.
need nauty 'command -v nauty-gentreeg'
# The Python module and its tests, for Debian's python3.
need python3-dev 'compgen -G "/usr/include/python3*/Python.h"'
need pybind11-dev 'test -f /usr/include/pybind11/pybind11.h'
need python3-pytest '/usr/bin/python3 -c "import pytest"'
need python3-networkx '/usr/bin/python3 -c "import networkx"'
need python3-numpy '/usr/bin/python3 -c "import numpy"'
need python3-distributed '/usr/bin/python3 -c "import distributed"'
need python3-matplotlib '/usr/bin/python3 -c "import matplotlib"'
install_missing
jobs=$(nproc)

echo "== tests (release, warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== threads counting at once under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
echo "== fuzzing for ${fuzz_seconds} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
found=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$found" "$log"' EXIT
# fuzz TARGET SECONDS SEEDS [OPTION...]: runs a fuzz target from its seeds for SECONDS (at least
# one: libFuzzer takes 0 as no limit), the inputs it adds kept apart; a fault ends the script.
fuzz() {
  local target=$1 seconds=$(( $2 > 0 ? $2 : 1 )) seeds=$3
  shift 3
  mkdir -p "$found/$target"
  if ! "build/fuzz/fuzz/$target" "$@" -max_total_time="$seconds" -print_final_stats=1 \
      "$found/$target" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzzing $target found a fault; the input that shows it is named above" >&2
    exit 1
  fi
  echo "$target:"
  grep -E '^(Done|INFO: seed corpus)' "$log"
}
fuzz fuzz_cases $(( (fuzz_seconds + 1) / 2 )) fuzz/corpus -dict=fuzz/cases.dict
fuzz fuzz_library $(( fuzz_seconds / 2 )) fuzz/library-corpus
