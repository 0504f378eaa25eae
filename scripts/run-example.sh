#!/usr/bin/env bash
# Builds nolone and runs it on the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_missing
cmake --preset default -DNOLONE_TESTS=OFF >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
echo "$ nolone < examples/small.txt" >&2
build/default/src/nolone < examples/small.txt
