#!/bin/sh
# Prepares the run's Wine prefix once, before any test (parallel first starts race),
# keeps its wineserver up for the run, and stops it at the end.
# usage: prefix.sh start|stop PREFIX
set -e
action=$1
# Wine gives Windows file names their Linux names in the locale's character set: a
# UTF-8 locale, whatever the caller's, lets every Windows name have one.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_fonts=/usr/share/wine/fonts
caption_font=marlett.ttf
case "$action" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1
      # A crashing test must fail, not wait for someone to close a dialog.
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      # One virtual desktop: without a window manager, Wine waits two seconds for
      # every top-level window it unmaps on the bare X server.
      wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
      wineserver -w
    fi
    # Windows draws the caption buttons with glyphs of the Marlett font. Debian's Wine
    # looks for its own fonts beside its data folder, not in /usr/share/wine/fonts where
    # fonts-wine puts them, and fontconfig does not list that folder: without this copy
    # every title bar shows the letters "0 1 r" instead of the buttons. Wine reads the
    # prefix's Fonts folder at each start, so a prefix made earlier gets the font too.
    if [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/$caption_font" ]; then
      if [ ! -f "$wine_fonts/$caption_font" ]; then
        echo "prefix.sh: $wine_fonts/$caption_font is missing (Debian package fonts-wine)" >&2
        exit 1
      fi
      cp "$wine_fonts/$caption_font" "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    # Kept up for the run, so each test starts Wine quickly; a server that is already
    # up (left by a run that did not finish) serves as well.
    wineserver -p >/dev/null 2>&1 </dev/null || true
    ;;
  stop)
    wineserver -k || true
    ;;
  *)
    echo "usage: prefix.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
