#!/bin/sh
# Builds the emulated guest that runs the 32-bit tests, or reuses it: a Debian
# bookworm root from Debian's packages (packages.txt) with the first process
# guest-init.sh, made into a raw ext4 image, with its kernel and initrd beside it.
# It is kept in CACHE and built again only when one of those files changes.
# Needs root (debootstrap, chroot, mounts): run through sudo otherwise.
# usage: build-root.sh CACHE
set -eu
cache=$1
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
mirror=http://deb.debian.org/debian
key=$(cat "$here/build-root.sh" "$here/packages.txt" "$here/guest-init.sh" | sha256sum | cut -c1-16)
[ -f "$cache/ready-$key" ] && exit 0

echo "guest: building the guest's root from Debian's packages (a few minutes, once)"
root=$cache/root
unmount_all() {
  for point in dev/pts dev proc sys; do
    mountpoint -q "$root/$point" 2>/dev/null && umount -l "$root/$point"
  done
  return 0
}
trap unmount_all EXIT
unmount_all
mkdir -p "$cache"
rm -rf "$root" "$cache/root.img" "$cache/vmlinuz" "$cache/initrd.img" "$cache"/ready-*

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
  echo "guest: debootstrap failed; see $cache/debootstrap.log" >&2
  exit 1
}
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
packages=$(grep -v '^#' "$here/packages.txt" | tr '\n' ' ')
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
{
  in_root dpkg --add-architecture i386 &&
  in_root apt-get update &&
  in_root apt-get install -y --no-install-recommends $packages &&
  in_root apt-get clean
} >"$cache/install.log" 2>&1 || {
  echo "guest: installing the packages failed; see $cache/install.log" >&2
  exit 1
}
unmount_all
rm -rf "$root"/var/lib/apt/lists/*
install -m 755 "$here/guest-init.sh" "$root/sbin/pemblark-init"
cp "$root"/boot/vmlinuz-* "$cache/vmlinuz"
cp "$root"/boot/initrd.img-* "$cache/initrd.img"
mke2fs -q -t ext4 -d "$root" "$cache/root.img" 4G
rm -rf "$root"
touch "$cache/ready-$key"
echo "guest: ready in $cache"
