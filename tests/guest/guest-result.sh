#!/bin/sh
# Stands in for a program of the 32-bit test build when CTest runs it: answers with
# the result that the guest reported for the test named by --gtest_filter=, and its
# output when it did not pass. A name with wildcards (CTest's name for a
# value-parameterised test, "*/Suite.Test/*") stands for every test it matches: all
# of them must have passed, and at least one must have been reported.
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
reported=0
failed=0
results=$(awk '$1 == "RESULT" { print $2, $3 }' "$log")
while read -r result test; do
  # Unquoted on purpose: the filter is a pattern.
  # shellcheck disable=SC2254
  case $test in
    $name) ;;
    *) continue ;;
  esac
  reported=$((reported + 1))
  [ "$result" = PASS ] && continue
  failed=1
  echo "in the guest: $test: $result"
  awk -v name="$test" '$0 == "OUTPUT-END " name { shown = 0 } shown { print } $0 == "OUTPUT-BEGIN " name { shown = 1 }' "$log"
done <<RESULTS
$results
RESULTS
if [ $reported -eq 0 ]; then
  echo "the guest reported nothing for $name: it crashed or ran out of time first (see $log)"
  exit 1
fi
exit $failed
