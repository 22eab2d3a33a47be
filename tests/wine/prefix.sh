#!/bin/sh
# Prepares the run's Wine prefix once, before any test (parallel first starts race),
# keeps its wineserver up for the run, and stops it at the end.
# usage: prefix.sh start|stop PREFIX
set -e
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
