#!/usr/bin/env bash
# Packs the release from the product build: dist/iTunes_Pemblark-<version>-setup.exe,
# and dist/iTunes_Pemblark-<version>.zip with the 32-bit DLL, the setup program, the
# install text and the licence (text files with Windows line ends). Prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(iTunesPemblark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
archive=dist/iTunes_Pemblark-$version.zip
setup=iTunes_Pemblark-$version-setup.exe
mkdir -p dist
cp build/product/iTunes_Pemblark.dll "build/product/$setup" dist/
/usr/bin/python3 - "$archive" "$setup" <<'PY'
import sys, zipfile
def windows_text(path):
    return open(path, encoding="utf-8").read().replace("\r\n", "\n").replace("\n", "\r\n")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write("dist/iTunes_Pemblark.dll", "iTunes_Pemblark.dll")
    archive.write("dist/" + sys.argv[2], sys.argv[2])
    archive.writestr("INSTALL.txt", windows_text("resources/release/INSTALL.txt"))
    archive.writestr("LICENSE.txt", windows_text("LICENSE"))
PY
echo "Release: dist/$setup ($(stat -c %s "dist/$setup") bytes)"
echo "Release: $archive"
