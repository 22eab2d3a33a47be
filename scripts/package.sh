#!/usr/bin/env bash
# Packs the release: dist/iTunes_Pemblark-<version>.zip with the 32-bit DLL, the
# install text and the licence (text files with Windows line ends), and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(iTunesPemblark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
archive=dist/iTunes_Pemblark-$version.zip
/usr/bin/python3 - "$archive" <<'PY'
import sys, zipfile
def windows_text(path):
    return open(path, encoding="utf-8").read().replace("\r\n", "\n").replace("\n", "\r\n")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write("dist/iTunes_Pemblark.dll", "iTunes_Pemblark.dll")
    archive.writestr("INSTALL.txt", windows_text("resources/release/INSTALL.txt"))
    archive.writestr("LICENSE.txt", windows_text("LICENSE"))
PY
echo "Release: $archive"
