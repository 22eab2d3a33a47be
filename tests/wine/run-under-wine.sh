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
locale=C.UTF-8
# Wine takes the ANSI code page from the locale's name: the code page tests run in the
# locale of the code page their suite names. Wine reads that name from LC_ALL even when
# the system has no such locale (from LANG only when it has); then the Linux side's
# character set is ASCII, and a Windows name beyond it has no Linux name.
for argument in "$@"; do
  case $argument in
    --gtest_filter=CodePage932.*) locale=ja_JP.UTF-8 ;;
    --gtest_filter=CodePage936.*) locale=zh_CN.UTF-8 ;;
    --gtest_filter=CodePage949.*) locale=ko_KR.UTF-8 ;;
    --gtest_filter=CodePage950.*) locale=zh_TW.UTF-8 ;;
  esac
done
export LANG=$locale LC_ALL=$locale
# In a Japanese locale Wine looks for an X input method, which Xvfb has not (it has been
# seen to die there with BadWindow): it is told to use none.
export XMODIFIERS=@im=none
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's desktop process, started by the first program, outlives it; given our
# output it would keep CTest waiting. It gets a file instead, shown afterwards.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
set +e
wine "$@" >"$output" 2>&1 </dev/null
status=$?
# Every test program writes its first line as it starts: a failure without a byte of
# output is Wine that did not start the program (seen, rarely, within 0.1 s of the
# start of a test, on a prefix a run had just started), not a test that failed. It is
# run once more, and says so.
if [ $status -ne 0 ] && [ ! -s "$output" ]; then
  echo "run-under-wine: wine ended with status $status and no output; running it once more"
  wine "$@" >"$output" 2>&1 </dev/null
  status=$?
fi
set -e
cat "$output"
exit $status
