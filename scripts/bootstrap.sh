#!/usr/bin/env bash
# Installs, from Debian's packages, every tool the build and the tests need.
# Quick when everything is present: it only asks dpkg.
set -euo pipefail

packages=(
  cmake make ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation xvfb xauth
  python3 python3-pefile python3-pil fonts-dejavu-core e2fsprogs nsis nodejs
  debootstrap qemu-system-x86
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
