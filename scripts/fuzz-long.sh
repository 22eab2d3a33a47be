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
fuzzer=build/native/fuzz/track_text_fuzz
seeds=tests/fuzz/corpus/track_text
scratch=build/native/fuzz/long-run
rm -rf "$scratch"
mkdir -p "$scratch"
"$fuzzer" -max_total_time="$seconds" -timeout=5 -jobs="$(nproc)" -workers="$(nproc)" \
  -artifact_prefix=build/native/fuzz/ "$scratch" "$seeds" >build/native/fuzz/long-run.log 2>&1 || {
  echo "the fuzzer stopped with a finding; see build/native/fuzz/long-run.log and fuzz-*.log"
  exit 1
}
before=$(ls "$seeds" | wc -l)
"$fuzzer" -merge=1 "$seeds" "$scratch" >/dev/null 2>&1
echo "seeds: $before before, $(ls "$seeds" | wc -l) after merging what the run found"
