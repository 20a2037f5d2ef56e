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

# The example configuration names the driver where the package put it.
example=$root/usr/share/doc/talven-pcsc/reader.conf
libpath=$(sed -n 's/^LIBPATH *//p' "$example" | head -1)
[ -n "$libpath" ] && [ -f "$root$libpath" ] || fail "the example reader.conf names $libpath, which the package does not hold"

if [ -d /run/pcscd ]; then mount -t tmpfs tmpfs /run/pcscd; else mount -t tmpfs tmpfs /run && mkdir /run/pcscd; fi
mkdir -p "$work/pcsc-conf" "$work/pcsc-markers"
printf 'FRIENDLYNAME "TALVEN sim"\nDEVICENAME   talven:sim\nLIBPATH      %s\n' "$root$libpath" >"$work/pcsc-conf/talven"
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
grep -q '3b:02:14:50' <<<"$out" || { cat "$log"; fail "opensc-tool -a through the installed driver: $out"; }
echo "pcscd with the installed driver: opensc-tool -a gives the demo card's ATR"
