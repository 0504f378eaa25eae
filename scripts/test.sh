#!/usr/bin/env bash
# Builds nolone with warnings as errors and runs every test: the suite as released (with the
# Python module's), the suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# library's threads under ThreadSanitizer, and a bounded fuzzing run.
# FUZZ_SECONDS sets the length of the fuzzing run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need googletest 'test -d /usr/src/googletest'
need libgtest-dev 'test -f /usr/include/gtest/gtest.h'
need clang 'command -v clang++'
need libclang-rt-dev 'compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"'
# The Python module and its tests, for Debian's python3.
need python3-dev 'compgen -G "/usr/include/python3*/Python.h"'
need pybind11-dev 'test -f /usr/include/pybind11/pybind11.h'
need python3-pytest '/usr/bin/python3 -c "import pytest"'
need python3-networkx '/usr/bin/python3 -c "import networkx"'
need python3-distributed '/usr/bin/python3 -c "import distributed"'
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
ctest --preset tsan

echo "== fuzzing for ${FUZZ_SECONDS:-60} s"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
found=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$found" "$log"' EXIT
if ! build/fuzz/fuzz/fuzz_cases -dict=fuzz/cases.dict -max_total_time="${FUZZ_SECONDS:-60}" \
    -print_final_stats=1 "$found" fuzz/corpus >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "fuzzing found a fault; the input that shows it is named above" >&2
  exit 1
fi
grep -E '^(Done|INFO: seed corpus)' "$log"
