#!/usr/bin/env bash
# A longer fuzz run of the text passes than the tests make (default 4 minutes), on
# all cores. What it finds that adds coverage is merged into the seeds kept in
# tests/fuzz/corpus/track_text; a crash leaves its input in build/native/fuzz.
# usage: scripts/fuzz-long.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-240}
scripts/bootstrap.sh
cmake --preset native >/dev/null
cmake --build --preset native --target track_text_fuzz_target >/dev/null
work=$PWD/build/native/fuzz
fuzzer=$work/track_text_fuzz
seeds=$PWD/tests/fuzz/corpus/track_text
scratch=$work/long-run
rm -rf "$scratch"
mkdir -p "$scratch"
# The parallel jobs write their logs (fuzz-N.log) into the current folder.
(cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=5 -jobs="$(nproc)" -workers="$(nproc)" \
  -artifact_prefix="$work/" "$scratch" "$seeds" >"$work/long-run.log" 2>&1) || {
  echo "the fuzzer stopped with a finding; see $work/long-run.log and $work/fuzz-*.log"
  exit 1
}
before=$(ls "$seeds" | wc -l)
"$fuzzer" -merge=1 "$seeds" "$scratch" >/dev/null 2>&1
echo "seeds: $before before, $(ls "$seeds" | wc -l) after merging what the run found"
