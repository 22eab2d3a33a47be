#!/usr/bin/env bash
# The main job: installs what is missing, builds dist/iTunes_Pemblark.dll for the
# player with its setup program and release zip, and shows the plug-in at work in our
# test host under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset product >/dev/null
cmake --build --preset product
scripts/package.sh
echo "Built dist/iTunes_Pemblark.dll ($(stat -c %s dist/iTunes_Pemblark.dll) bytes)"

cmake --preset wine >/dev/null
cmake --build --preset wine
echo
echo "The test host (x86-64 build of the same sources) under Wine:"
xvfb-run -a -s '-screen 0 1024x768x24' scripts/run-in-wine.sh build/wine/bin/pemblark_host.exe
