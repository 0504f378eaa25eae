#!/usr/bin/env bash
# Builds nolone with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need googletest 'test -d /usr/src/googletest'
need libgtest-dev 'test -f /usr/include/gtest/gtest.h'
install_missing
jobs=$(nproc)

echo "== tests (release, warnings as errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
