#!/usr/bin/env bash
# Installs, from Debian's packages, every tool the build and the tests need, then the
# browser test's Node packages (tests/browser, pinned by its package-lock.json).
# Quick when everything is present: it only asks dpkg and compares the lock file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake make ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation xvfb xauth
  python3 python3-pefile python3-pil fonts-dejavu-core e2fsprogs nsis nodejs
  debootstrap qemu-system-x86 chromium
)
# npm comes with some builds of Node.js and as a package of its own with Debian's.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Installed again only when the lock file differs from the one last installed (kept
# inside node_modules, which npm ci replaces whole).
browser_tests=$root/tests/browser
installed_lock=$browser_tests/node_modules/.pemblark-installed-lock.json
if ! cmp -s "$browser_tests/package-lock.json" "$installed_lock"; then
  echo "bootstrap: npm ci in tests/browser"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$browser_tests/package-lock.json" "$installed_lock"
fi
