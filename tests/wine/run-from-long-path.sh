#!/bin/sh
# Copies a test program into a folder whose path is longer than the player's path
# buffer, runs one of its tests there under Wine, and checks that no file appeared
# beside it.
# usage: run-from-long-path.sh WORK_DIR WINEPREFIX PROGRAM GTEST_FILTER
set -e
work=$1
prefix=$2
program=$3
filter=$4
top=$work/long-program-path
deep=$top
for i in 1 2 3 4 5 6 7 8 9 10 11; do deep=$deep/a-folder-name-that-makes-the-path-long-$i; done
rm -rf "$top"
mkdir -p "$deep/Plug-Ins"
cp "$program" "$deep/"
name=$(basename "$program")
"$(dirname "$0")/run-under-wine.sh" "$prefix" "$deep/$name" --gtest_filter="$filter"
left=$(find "$top" -type f ! -name "$name")
if [ -n "$left" ]; then
  echo "files appeared beside the program: $left" >&2
  exit 1
fi
rm -rf "$top"
