#!/bin/sh
# Runs a fuzz target for a bounded time over the seeds kept in the repository.
# usage: run-fuzz.sh FUZZER SEED_DIR SECONDS [grow]
# With "grow", what the run finds is added to SEED_DIR; otherwise it goes to a
# scratch folder that is removed afterwards.
set -e
fuzzer=$1
seeds=$2
seconds=$3
if [ "${4:-}" = grow ]; then
  exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 "$seeds"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch" "$seeds"
