#!/bin/sh
# Runs inside the guest, from the test disk: the 32-bit Wine tests, each in a program
# of its own as CTest runs them on the build machine, with the same prefix settings.
# Reports on the console, one line a test:
#   RESULT PASS|FAIL|TIMEOUT <name> <seconds>
# and, for a test that did not pass, its output between OUTPUT-BEGIN <name> and
# OUTPUT-END <name>. Then takes the setup program's pictures for the README into
# pictures/ on the test disk. The last line is "GUEST: all tests run".
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1024x768x24' sh "$0" "$@"
fi
export HOME=/root
# Wine gives Windows file names their Linux names in the locale's character set: a
# UTF-8 locale, whatever the caller's, lets every Windows name have one.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
here=$(pwd)
prefix=/tmp/wineprefix
# Wine in the guest runs several times slower than on the build machine.
test_limit=600

started=$(date +%s)
if ! sh wine/prefix.sh start "$prefix" "$here/bin/pemblark_desktop_keeper.exe" >/tmp/prefix.log 2>&1; then
  echo "GUEST: the Wine prefix could not be made"
  cat /tmp/prefix.log
  exit 1
fi
echo "GUEST: Wine prefix ready in $(( $(date +%s) - started )) s"

report() {  # name, status, seconds, output file
  case $2 in
    0) echo "RESULT PASS $1 $3" ;;
    124) echo "RESULT TIMEOUT $1 $3" ;;
    *) echo "RESULT FAIL $1 $3" ;;
  esac
  if [ "$2" != 0 ]; then
    echo "OUTPUT-BEGIN $1"
    tr -d '\r' <"$4"
    echo "OUTPUT-END $1"
  fi
}

for program in pemblark_wine_tests.exe pemblark_settings_tests.exe pemblark_setup_tests.exe; do
  names=$(cd bin && sh ../wine/run-under-wine.sh "$prefix" "./$program" --gtest_list_tests | tr -d '\r' |
          awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }')
  if [ -z "$names" ]; then
    echo "RESULT FAIL $program-lists-no-tests 0"
    continue
  fi
  for name in $names; do
    begin=$(date +%s)
    case $name in
      LongProgramPath.*)
        timeout $test_limit sh wine/run-from-long-path.sh /tmp "$prefix" "$here/bin/$program" "$name" >/tmp/out 2>&1 ;;
      *)
        (cd bin && timeout $test_limit sh ../wine/run-under-wine.sh "$prefix" "./$program" --gtest_filter="$name") \
          >/tmp/out 2>&1 ;;
    esac
    report "$name" $? $(( $(date +%s) - begin )) /tmp/out
  done
done
mkdir -p pictures
if ! (cd bin && timeout $test_limit sh ../wine/run-under-wine.sh "$prefix" ./pemblark_setup_screens.exe \
      'Z:\test\pictures') >/tmp/out 2>&1; then
  echo "GUEST: the setup's pictures could not be taken:"
  tr -d '\r' </tmp/out
fi
sh wine/prefix.sh stop "$prefix" >/dev/null 2>&1
echo "GUEST: all tests run in $(( $(date +%s) - started )) s"
