#!/usr/bin/env bash
# Runs one program of the test build in the test run's Wine prefix, then stops Wine.
# Needs an X display (xvfb-run gives one).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$PWD/build/wine/wineprefix
program=$(realpath "$1")
shift
tests/wine/prefix.sh start "$prefix"
status=0
(cd "$(dirname "$program")" && "$OLDPWD"/tests/wine/run-under-wine.sh "$prefix" "$program" "$@") || status=$?
tests/wine/prefix.sh stop "$prefix"
exit $status
