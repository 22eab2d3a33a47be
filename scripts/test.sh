#!/usr/bin/env bash
# Every test: installs what is missing, builds the product DLL, runs the native tests
# (with the file check of the product DLL), then the Wine suite twice: on the x86-64
# test build under Wine here (one Xvfb display), and on the 32-bit build with the
# product DLL itself, in an emulated x86-64 guest that has Wine's 32-bit half.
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
cmake --preset wine32 >/dev/null
cmake --build --preset wine32

status=0
echo "The Wine suite, x86-64 test build:"
xvfb-run -a -s '-screen 0 1024x768x24' ctest --preset wine || status=1
echo "The Wine suite, 32-bit build with the product DLL, in the emulated guest:"
ctest --preset wine32 || status=1
exit $status
