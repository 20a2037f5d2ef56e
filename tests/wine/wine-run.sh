#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# wine-run.sh KIND PROGRAM [ARGS...]
# Runs a Windows test program under 32-bit Wine in a private prefix whose
# reported Windows version is KIND (nt, win98 or winme), or an x64 program
# under 64-bit Wine in a win64 prefix (KIND nt64). The prefix lives in
# $TALVEN_WINE_ROOT (default: ./wine under the current directory) and is made
# once per kind; wnaspi32 is forced to a native file so that Wine's builtin,
# which reaches the host's SCSI devices, is never loaded.
set -euo pipefail
kind=$1; shift
root=${TALVEN_WINE_ROOT:-$PWD/wine}
export WINEPREFIX="$root/$kind"
wine=wine
export WINEARCH=win32
if [ "$kind" = nt64 ]; then
  wine=/usr/lib/wine/wine64
  export WINEARCH=win64
  export WINELOADER=$wine
fi
export WINEDEBUG=${TALVEN_WINEDEBUG:--all}   # a test may ask for a channel, e.g. +debugstr
export WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n"
mkdir -p "$root"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.talven-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    case "$kind" in
      win98|winme) wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$kind" /f >/dev/null 2>&1 ;;
      nt|nt64) ;;
      *) echo "unknown kind $kind" >&2; exit 2 ;;
    esac
    wineserver -w
    touch "$WINEPREFIX/.talven-ready"
  fi
) 9>"$root/.$kind.lock"
exec "$wine" "$@"
