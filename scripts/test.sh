#!/usr/bin/env bash
# Every test: installs what is missing, builds the product DLL, runs the native tests
# (with the file check of the product DLL), then the Wine tests under one Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset product >/dev/null
cmake --build --preset product
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native
cmake --preset wine >/dev/null
cmake --build --preset wine
xvfb-run -a -s '-screen 0 1024x768x24' ctest --preset wine
