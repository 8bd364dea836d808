#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of
# the build tree's own (never the user's ~/.wine), with Wine's own messages off.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${TALLYROOT_WINEPREFIX:-$here/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or Gecko installers, and no menu entries written into the desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
if [[ ! -d $WINEPREFIX/drive_c ]]; then
  mkdir -p "$WINEPREFIX"
  # One start at a time sets the prefix up; the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -d $WINEPREFIX/drive_c ]] || "$wine" wineboot --init >/dev/null 2>&1 || true
  flock -u 9
fi
exec "$wine" "$@"
