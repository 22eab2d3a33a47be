#!/bin/sh
# Prepares the run's Wine prefix once, before any test (parallel first starts race),
# keeps its wineserver up for the run, and stops it at the end. Given the desktop
# keeper (a test program), start also has it hold Wine's desktop for the whole run.
# usage: prefix.sh start PREFIX [DESKTOP-KEEPER] | prefix.sh stop PREFIX
set -e
action=$1
keeper=${3:-}
# Wine starting in the emulated guest can take minutes; a keeper that never gets the
# desktop fails the start instead of holding up the run.
keeper_wait_tenths=3000
# Wine gives Windows file names their Linux names in the locale's character set: a
# UTF-8 locale, whatever the caller's, lets every Windows name have one. The code page
# tests run in other locales (run-under-wine.sh) on this server and desktop: each Wine
# program takes its code page from its own environment, and writes the user's regional
# settings in the registry anew as it starts, so no test finds those of the one before.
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
    # Wine closes its desktop about a second after the last program on it ended, and a
    # test that starts at that moment gets the closing desktop and no windows: the
    # keeper stays on it until the server is stopped. Its own session, so that nothing
    # waiting for this script's process group waits for the keeper too.
    if [ -n "$keeper" ]; then
      ready="$WINEPREFIX/desktop-held"
      log="$WINEPREFIX/desktop-keeper.log"
      rm -f "$ready"
      setsid wine "$keeper" "Z:$(printf '%s' "$ready" | tr / '\\')" </dev/null >"$log" 2>&1 &
      keeper_pid=$!
      tenths=0
      while [ ! -f "$ready" ]; do
        if ! kill -0 "$keeper_pid" 2>/dev/null || [ "$tenths" -ge "$keeper_wait_tenths" ]; then
          echo "prefix.sh: the desktop keeper $keeper did not get Wine's desktop; it said:" >&2
          cat "$log" >&2
          exit 1
        fi
        sleep 0.1
        tenths=$((tenths + 1))
      done
    fi
    ;;
  stop)
    wineserver -k || true
    ;;
  *)
    echo "usage: prefix.sh start PREFIX [DESKTOP-KEEPER] | prefix.sh stop PREFIX" >&2
    exit 2
    ;;
esac
