#!/usr/bin/env bash
# What the plug-in costs the player, as ratios against the floor of each job: a play
# with its files written against bare writes of the same bytes, each to a new file
# that then replaces the old one (the in-place write beside it for comparison), the
# main-window hook against an unhooked window, the play with the browser overlay
# serving eight events clients against the same play with it off and eight bare
# non-blocking loopback sends of its event (under Wine each is a round trip to the
# Wine server, so no overlay tells eight clients for less), and the way of an event
# from the play message to a client against a bare loopback send and receive (the
# clients and the server only on 127.0.0.1, ports 45261 and 45262), the play with the
# track in Discord on, connected to a fake Discord on Discord's first pipe, against it
# off (all under Wine, x86-64 build), and the text passes for a 255-character field
# against copying it
# (natively, Google Benchmark); then the size of the 32-bit DLL the player loads. It
# fails, saying why, when the plug-in did not write or send the bytes the bench
# expects of the configuration it times, or when a play with the overlay or with the
# track in Discord allocates.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset native >/dev/null
cmake --build --preset native --target pemblark_text_bench >/dev/null
cmake --preset wine >/dev/null
cmake --build --preset wine --target pemblark_bench >/dev/null
cmake --preset product >/dev/null
cmake --build --preset product --target iTunes_Pemblark >/dev/null

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores"
echo
echo "Under Wine ($(wine --version 2>/dev/null)):"
xvfb-run -a -s '-screen 0 1024x768x24' scripts/run-in-wine.sh build/wine/bin/pemblark_bench.exe
echo
echo "Natively:"
json=$(mktemp)
trap 'rm -f "$json"' EXIT
build/native/pemblark_text_bench --benchmark_min_time=0.5 --benchmark_format=json >"$json" 2>/dev/null
/usr/bin/python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
passes, copy = runs["TextPasses"], runs["CopySameBytes"]
print("text passes for a 255-character field: %8.1f ns   copying the same bytes: %6.1f ns   ratio %.0f"
      % (passes, copy, passes / copy))
PY
echo
dll=build/product/iTunes_Pemblark.dll
printf "the plug-in as the player loads it (32-bit release DLL): %'d bytes (limit %'d, 128 KiB)\n" \
  "$(stat -c %s "$dll")" 131072
