#!/bin/sh
# Stands in for a program of the 32-bit test build when CTest runs it: answers with
# the result that the guest reported for the test named by --gtest_filter=, and its
# output when it did not pass.
# usage: guest-result.sh RUN_DIR [PROGRAM] --gtest_filter=NAME [ARGS...]
run=$1
shift
name=
for argument in "$@"; do
  case $argument in --gtest_filter=*) name=${argument#--gtest_filter=} ;; esac
done
log=$run/guest.log
if [ ! -f "$log" ]; then
  echo "the guest stage did not run (see the test guest_stage_32bit)"
  exit 1
fi
result=$(awk -v name="$name" '$1 == "RESULT" && $3 == name { print $2 }' "$log")
case $result in
  PASS) exit 0 ;;
  "")
    echo "the guest reported nothing for $name: it crashed or ran out of time first (see $log)"
    exit 1 ;;
  *)
    echo "in the guest: $result"
    awk -v name="$name" '$0 == "OUTPUT-END " name { shown = 0 } shown { print } $0 == "OUTPUT-BEGIN " name { shown = 1 }' "$log"
    exit 1 ;;
esac
