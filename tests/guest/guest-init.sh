#!/bin/sh
# The guest's first process: mounts what Wine and Xvfb need, runs the test script from
# the second disk, and powers the guest off (QEMU then exits).
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
# The initrd hands over /proc, /sys and /dev already mounted; the rest is ours.
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sysfs /sys
mountpoint -q /dev || mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
echo 1 > /proc/sys/kernel/sysrq
# The overlay's tests talk to the plug-in over the loopback addresses only.
ip link set lo up
mkdir -p /test
if mount -t ext4 /dev/vdb /test; then
  echo "GUEST: booted"
  (cd /test && sh ./guest/run-in-guest.sh)
  sync
  umount /test
else
  echo "GUEST: the test disk could not be mounted"
fi
echo "GUEST: done"
sync
echo o > /proc/sysrq-trigger
sleep 60
