#!/bin/sh
# The 32-bit stage: builds the emulated guest (or reuses it from CACHE), puts the
# 32-bit test build with the product DLL on a second disk, boots the guest under
# QEMU (full emulation: this machine runs no 32-bit code), and keeps what the guest
# reported in RUN/guest.log for CTest to read, a result a test, and the setup
# program's pictures it took in RUN/pictures. Fails, saying why, when the guest
# cannot be built or does not finish in its time; a test that did not pass fails as
# itself, with its output from the guest.
# usage: run-guest-stage.sh BIN CACHE RUN
set -u
bin=$1
cache=$2
run=$3
here=$(cd "$(dirname "$0")" && pwd)
tests=$(dirname "$here")
limit=${PEMBLARK_GUEST_MINUTES:-45}

rm -rf "$run"
mkdir -p "$run"
started=$(date +%s)
if ! "$here/build-root.sh" "$cache"; then
  echo "32-bit stage: the guest could not be built"
  exit 1
fi
built=$(date +%s)

data=$run/data
mkdir -p "$data/wine" "$data/guest"
cp -r "$bin" "$data/bin"
cp "$tests/wine/prefix.sh" "$tests/wine/run-under-wine.sh" "$tests/wine/run-from-long-path.sh" "$data/wine/"
cp "$here/run-in-guest.sh" "$data/guest/"
mke2fs -q -t ext4 -d "$data" "$run/data.img" 1G >/dev/null 2>&1

cpus=$(nproc)
[ "$cpus" -gt 4 ] && cpus=4
timeout $((limit * 60)) qemu-system-x86_64 \
  -accel tcg,thread=multi -cpu qemu64,+ssse3,+sse4.1,+sse4.2,+popcnt -smp "$cpus" -m 6144 \
  -no-reboot -display none -monitor none -serial "file:$run/serial.log" \
  -kernel "$cache/vmlinuz" -initrd "$cache/initrd.img" \
  -append "root=/dev/vda rw console=ttyS0 quiet init=/sbin/pemblark-init" \
  -drive "file=$cache/root.img,if=virtio,format=raw,snapshot=on" \
  -drive "file=$run/data.img,if=virtio,format=raw" </dev/null
status=$?
tr -d '\r' <"$run/serial.log" >"$run/guest.log"
echo "32-bit stage: guest built or reused in $((built - started)) s, booted and ran for $(($(date +%s) - built)) s"
grep '^GUEST:' "$run/guest.log"

if [ $status -eq 124 ]; then
  echo "32-bit stage: the guest did not finish in $limit minutes (see $run/guest.log)"
  exit 1
fi
if ! grep -q '^GUEST: all tests run' "$run/guest.log"; then
  echo "32-bit stage: the guest stopped before it had run every test (see $run/guest.log)"
  exit 1
fi
debugfs -R "rdump /pictures $run" "$run/data.img" >/dev/null 2>&1 || true
passed=$(grep -c '^RESULT PASS ' "$run/guest.log")
failed=$(grep '^RESULT ' "$run/guest.log" | grep -vc '^RESULT PASS ')
echo "32-bit stage: $passed tests passed in the guest, $failed did not"
