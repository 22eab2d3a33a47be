#!/bin/sh
# Runs one Windows program of the test build under Wine, in the run's prefix.
# usage: run-under-wine.sh PREFIX PROGRAM [ARGS...]
set -e
prefix=$1
shift
if [ -z "${DISPLAY:-}" ]; then
  echo "run-under-wine: no X display; run the tests through scripts/test.sh (it starts Xvfb)" >&2
  exit 1
fi
# Wine gives Windows file names their Linux names in the locale's character set: a
# UTF-8 locale, whatever the caller's, lets every Windows name have one.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's desktop process, started by the first program, outlives it; given our
# output it would keep CTest waiting. It gets a file instead, shown afterwards.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
set +e
wine "$@" >"$output" 2>&1 </dev/null
status=$?
set -e
cat "$output"
exit $status
