#!/usr/bin/env bash
# Pictures of the plug-in's dialogs and menu, taken in the test host under Xvfb and
# Wine, saved as PNG files in docs/ for the README; with them the pictures of the
# release's setup program that the last run of the 32-bit stage took in its guest
# (ctest --preset wine32, or scripts/test.sh). Last, the browser overlay's page as
# Chromium shows it on a dark background, taken by the browser test (docs/overlay.png),
# with its companions beside it: a long title scrolling, one cut with an ellipsis, and
# the README's "recently played" widget.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3-pil >/dev/null
fi
cmake --preset wine >/dev/null
cmake --build --preset wine
shots=$PWD/build/wine/screenshots
rm -rf "$shots"
mkdir -p "$shots"
xvfb-run -a -s '-screen 0 1024x768x24' scripts/run-in-wine.sh build/wine/bin/pemblark_screenshots.exe "Z:$shots"
mkdir -p docs
setup_shots=build/wine32/guest-run/pictures
if ls "$setup_shots"/*.bmp >/dev/null 2>&1; then
  cp "$setup_shots"/*.bmp "$shots/"
else
  echo "no pictures of the setup program in $setup_shots: run the 32-bit stage first" >&2
fi
for picture in "$shots"/*.bmp; do
  name=$(basename "$picture" .bmp)
  /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
    "$picture" "docs/$name.png"
  echo "docs/$name.png"
done

prefix=$PWD/build/wine/wineprefix
xvfb-run -a -s '-screen 0 1024x768x24' sh -c '
  tests/wine/prefix.sh start "$1" || exit 1
  status=0
  node tests/browser/overlay_browser_test.js --host build/wine/bin/pemblark_overlay_host.exe --prefix "$1" \
    --port 45241 --picture docs/overlay.png || status=$?
  tests/wine/prefix.sh stop "$1"
  exit $status' sh "$prefix"
for picture in overlay overlay-scrolling overlay-ellipsis overlay-history; do echo "docs/$picture.png"; done
