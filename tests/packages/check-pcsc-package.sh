#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-pcsc-package.sh ROOT WORK: pcscd loads the driver that talven-pcsc
# installed under ROOT, by a reader.conf naming talven:sim, and opensc-tool
# gets the demo card's ATR through it. pcscd's socket is the fixed
# /run/pcscd/pcscd.comm, so the daemon and the client run in a private mount
# namespace with a tmpfs there: no system pcscd is met.
set -euo pipefail
root=$(cd "$1" && pwd); work=$(cd "$2" && pwd)
if [ "${TALVEN_PCSC_NAMESPACE:-}" != 1 ]; then
  export TALVEN_PCSC_NAMESPACE=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private "$0" "$root" "$work"
  fi
  exec unshare --user --map-root-user --mount --propagation private "$0" "$root" "$work"
fi
fail() { echo "FAIL: $*"; exit 1; }

# The example configurations name the driver where the package put it;
# reader.conf keeps the USB reader's block, reader.conf.sim the simulated one.
docs=$root/usr/share/doc/talven-pcsc
for example in "$docs/reader.conf" "$docs/reader.conf.sim"; do
  libpath=$(sed -n 's/^LIBPATH *//p' "$example" | head -1)
  [ -n "$libpath" ] && [ -f "$root$libpath" ] || fail "$example names $libpath, which the package does not hold"
done
[ "$(sed -n 's/^DEVICENAME *//p' "$docs/reader.conf")" = talven:USB1 ] || fail "reader.conf: not the USB1 block alone"
[ "$(sed -n 's/^DEVICENAME *//p' "$docs/reader.conf.sim")" = talven:sim ] || fail "reader.conf.sim: not the talven:sim block alone"

if [ -d /run/pcscd ]; then mount -t tmpfs tmpfs /run/pcscd; else mount -t tmpfs tmpfs /run && mkdir /run/pcscd; fi
mkdir -p "$work/pcsc-conf" "$work/pcsc-markers"
# reader.conf.sim as the README says to copy it (only the driver's path is
# that of the throwaway root).
sed "s|^LIBPATH *\(.*\)|LIBPATH      $root\1|" "$docs/reader.conf.sim" >"$work/pcsc-conf/talven"
export TALVEN_MUTEX_DIR=$work/pcsc-markers
log=$work/pcscd.log
pcscd -f -c "$work/pcsc-conf" >"$log" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -S /run/pcscd/pcscd.comm ] && break
  kill -0 $pid 2>/dev/null || { cat "$log"; fail "pcscd ended"; }
  sleep 0.1
done
[ -S /run/pcscd/pcscd.comm ] || { cat "$log"; fail "pcscd did not start"; }
out=$(timeout 20 opensc-tool -a 2>&1) || true
# The reader's name and the ATR, as docs/pcsc.md shows them.
[ "$out" = $'Using reader with a card: TALVEN sim 00 00\n3b:02:14:50' ] ||
  { cat "$log"; fail "opensc-tool -a through the installed driver: $out"; }
echo "pcscd with the installed driver: opensc-tool -a gives the demo card's ATR"
