#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# The main job in one command: installs what is missing (Debian 12), builds
# the native talven program and drives the built-in simulated reader with
# it: list the reader, reset the card, select a file and read it, update it
# and read it back, then a DES encipherment, a retail MAC and a SHA-1.
#   tools/demo.sh            set up, build, run
#   TALVEN_BIN=path/talven tools/demo.sh   run an existing build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${TALVEN_BIN:-}" ]; then
  "$root/scripts/setup.sh"
  build=${TALVEN_BUILD_DIR:-$root/build}/native
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -G Ninja >"$build.demo-configure.log" 2>&1 || { cat "$build.demo-configure.log"; exit 1; }
  ninja -C "$build" talven_cli >"$build.demo-build.log" 2>&1 || { tail -40 "$build.demo-build.log"; exit 1; }
  TALVEN_BIN=$build/talven
fi

TALVEN_BIN=$(cd "$(dirname "$TALVEN_BIN")" && pwd)/$(basename "$TALVEN_BIN")
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
# One simulated card for the whole demo: its files live in a state file
# between the runs.
cd "$work"
sim=(--simulate --sim-state card-state)

step() {
  echo
  local shown="\$ talven" a
  for a in "$@"; do
    case "$a" in *" "*) shown+=" \"$a\"" ;; *) shown+=" $a" ;; esac
  done
  echo "$shown"
  "$TALVEN_BIN" "$@"
}

step "${sim[@]}" list
step "${sim[@]}" atr
step "${sim[@]}" apdu "00 A4 00 0C 02 01 01" "00 B0 00 00 10"
step "${sim[@]}" read --select 0101 --offset 0 --length 50
step "${sim[@]}" write --select 0101 --offset 0 "48 45 4C 4C 4F 2C 20 77 6F 72 6C 64"
step "${sim[@]}" read --select 0101 --offset 0 --length 50
# FIPS 81 appendix B: "Now is t" under 0123456789ABCDEF gives 3FA40E8A984D4815.
step des --encipher -k 0123456789ABCDEF 4E6F772069732074
step retail-mac -k 0123456789ABCDEFFEDCBA9876543210 4E6F77206973207468652074696D6520666F7220616C6C20
# FIPS 180-1 appendix A: SHA-1 of "abc".
step sha1 616263
echo
echo "demo finished: every step succeeded"
