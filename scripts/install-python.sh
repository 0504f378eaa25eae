#!/usr/bin/env bash
# Builds the Python package nolone (the extension module, the census `python3 -m nolone.census`,
# the type stubs) and installs it where Debian's python3 finds it: under ~/.local, with no setting,
# or under PREFIX when that is set (see the README). The install says how to set PYTHONPATH only
# when that python3 would not find the package without it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need python3-dev 'compgen -G "/usr/include/python3*/Python.h"'
need pybind11-dev 'test -f /usr/include/pybind11/pybind11.h'
install_missing
cmake --preset default -DNOLONE_TESTS=OFF -DNOLONE_PYTHON=ON >/dev/null
cmake --build --preset default --target nolone_python -j "$(nproc)" >/dev/null
cmake --install build/default --component python --prefix "${PREFIX:-$HOME/.local}"
