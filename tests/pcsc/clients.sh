#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# clients.sh NATIVE_BUILD_DIR: PC/SC programs from Debian's packages (pcscd,
# opensc-tool, pcsc_scan, scriptor, pyscard) against the driver's simulated
# reader, talven:sim; then two simulated readers at once (talven:sim and
# talven:sim2) whose cards are taken out and put back. pcscd listens on the
# fixed /run/pcscd/pcscd.comm, so the daemon and its clients run in a private
# mount namespace with a tmpfs there: no system pcscd is ever met. Every
# wait is bounded and the daemon is always stopped. Prints "ok: ..." /
# "FAILED: ..." per check and ends with "pcsc clients: N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?native build directory}" && pwd)

if [ "${TALVEN_PCSC_NAMESPACE:-}" != 1 ]; then
  export TALVEN_PCSC_NAMESPACE=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private "$0" "$build"
  fi
  exec unshare --user --map-root-user --mount --propagation private "$0" "$build"
fi

driver=$build/pcsc/libifd-talven.so
talven=$build/talven
holder=$build/tests/native/marker_holder
reader="TALVEN sim 00 00"
for f in "$driver" "$talven" "$holder"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "FAILED: $f is not built"; echo "pcsc clients: 0 passed, 1 failed"; exit 1; }
done

# The namespace's own /run/pcscd (or /run when the folder does not exist).
if [ -d /run/pcscd ]; then mount -t tmpfs tmpfs /run/pcscd; else mount -t tmpfs tmpfs /run && mkdir /run/pcscd; fi || {
  echo "FAILED: no private /run/pcscd"; echo "pcsc clients: 0 passed, 1 failed"; exit 1; }

work=$(mktemp -d)
mkdir "$work/conf" "$work/markers"
export TALVEN_MUTEX_DIR=$work/markers   # the simulated reader's markers, shared with talven and marker_holder
# The simulated reader's example configuration as the build made it, with
# the driver of the build tree in place of the installed one.
sed "s|^LIBPATH .*|LIBPATH      $driver|" "$build/pcsc/reader.conf.sim" >"$work/conf/talven"

passed=0
failed=0
pcscd_pid=
holder_pid=

ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1"; failed=$((failed + 1)); }
expect() {   # what, then a command whose status decides
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

start_pcscd() {   # log file
  pcscd -f -a -d -c "$work/conf" >"$1" 2>&1 &
  pcscd_pid=$!
  for _ in $(seq 50); do
    [ -S /run/pcscd/pcscd.comm ] && grep -q "daemon ready" "$1" && return 0
    kill -0 "$pcscd_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

stop_pcscd() {
  [ -n "$pcscd_pid" ] || return 0
  kill -TERM "$pcscd_pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pcscd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pcscd_pid" 2>/dev/null
  wait "$pcscd_pid" 2>/dev/null
  pcscd_pid=
  rm -f /run/pcscd/pcscd.comm /run/pcscd/pcscd.pid
}

stop_holder() {
  [ -n "$holder_pid" ] || return 0
  exec 7>&-
  for _ in $(seq 50); do
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$holder_pid" 2>/dev/null
  wait "$holder_pid" 2>/dev/null
  holder_pid=
}

cleanup() { stop_holder; stop_pcscd; rm -rf "$work"; }
trap cleanup EXIT

run() { timeout 20 "$@" 2>&1; }

log=$work/pcscd.log
if ! start_pcscd "$log"; then
  bad "pcscd starts with the driver"; cat "$log"
  echo "pcsc clients: $passed passed, $failed failed"; exit 1
fi
ok "pcscd starts with the driver"

out=$(run opensc-tool -l)
expect "opensc-tool -l lists the reader" contains "$out" "$reader"

out=$(run opensc-tool -a)
expect "opensc-tool -a prints the demo card's ATR" contains "$out" "3b:02:14:50"
# Exactly as docs/pcsc.md shows it: the reader's name and the ATR.
expect "opensc-tool -a as the documents show it" \
  test "$out" = $'Using reader with a card: TALVEN sim 00 00\n3b:02:14:50'

out=$(run opensc-tool -s "00 A4 00 0C 02 01 01" -s "00 B0 00 00 10")
expect "opensc-tool -s: SELECT and READ BINARY" contains "$out" \
  "44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31 Demo card, EF 01"
expect "opensc-tool -s: both answered 90 00" test "$(grep -c 'SW1=0x90, SW2=0x00' <<<"$out")" -eq 2

out=$(run pcsc_scan -c)
expect "pcsc_scan (one pass) shows the card and its ATR" contains "$out" "ATR: 3B 02 14 50"

cat >"$work/script" <<'SCRIPT'
reset
00 A4 00 0C 02 01 01
00 B0 00 00 10
00 A4 00 0C 02 77 77
SCRIPT
out=$(run scriptor -r "$reader" "$work/script")
expect "scriptor: reset" contains "$out" "< OK: 3B 02 14 50"
expect "scriptor: READ BINARY" contains "$out" "< 44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31"
expect "scriptor: a missing file is 6A 82" contains "$out" "< 6A 82"

version=$("$talven" --version | cut -d' ' -f2)
for mode in exchange sharing malformed "attributes $version"; do
  # shellcheck disable=SC2086 # the mode and its argument
  out=$(run /usr/bin/python3 "$here/pyscard_client.py" "$reader" $mode)
  rc=$?
  printf '%s\n' "$out" | sed 's/^/  pyscard: /'
  expect "pyscard $mode" test "$rc" -eq 0
done

expect "pcscd keeps running after the malformed commands" kill -0 "$pcscd_pid"
out=$(run opensc-tool -a)
expect "and still answers" contains "$out" "3b:02:14:50"

# pcscd's hold on the reader counts in other processes: a private open is
# refused (exit 7), a shared one is not.
run "$talven" --simulate --mutex-dir "$TALVEN_MUTEX_DIR" --mode private atr >/dev/null
expect "CT_open private elsewhere is refused while pcscd holds the reader" test $? -eq 7
run "$talven" --simulate --mutex-dir "$TALVEN_MUTEX_DIR" --mode share atr >/dev/null
expect "CT_open share elsewhere works beside pcscd" test $? -eq 0

expect "the driver logs through pcscd's log" grep -q "talven: simulated reader1 open" "$log"
expect "the log says an extended APDU is refused for its extended length" \
  grep -q "command of 7 bytes refused: extended length (byte 5 is 00) is not carried" "$log"
expect "no card data in the driver's log lines" \
  bash -c "! grep 'talven:' '$log' | grep -qiE '44 ?65 ?6D ?6F|3B ?02 ?14 ?50'"
stop_pcscd

# The reverse: a private open elsewhere keeps pcscd from the reader.
coproc HOLDER { exec "$holder" "$TALVEN_MUTEX_DIR" USB1 2; }
holder_pid=$HOLDER_PID
exec 7>&"${HOLDER[1]}"
read -r -t 10 slot <&"${HOLDER[0]}"
expect "another process opens USB1 privately" test "${slot:-}" = 1
log2=$work/pcscd-held.log
if start_pcscd "$log2"; then
  out=$(run opensc-tool -l)
  expect "pcscd gets no reader while it is held privately" bash -c "! grep -qF '$reader' <<<'$out'"
  expect "the driver says why" grep -q "open in private mode in another process" "$log2"
else
  bad "pcscd starts while the reader is held"
fi
stop_pcscd
stop_holder

# Two simulated readers at once, whose cards come and go (talven sim on the
# folder named by TALVEN_SIM_DIR, in pcscd's environment and the clients').
export TALVEN_SIM_DIR=$work/sim
cat >"$work/conf/talven" <<CONF
FRIENDLYNAME "TALVEN sim"
DEVICENAME   talven:sim
LIBPATH      $driver

FRIENDLYNAME "TALVEN sim2"
DEVICENAME   talven:sim2
LIBPATH      $driver
CONF
log3=$work/pcscd-two.log
if start_pcscd "$log3"; then
  out=$(run opensc-tool -l)
  expect "opensc-tool -l lists both simulated readers" \
    bash -c "grep -qF 'TALVEN sim 00 00' <<<'$out' && grep -qF 'TALVEN sim2 ' <<<'$out'"
  for mode in both removal; do
    out=$(run /usr/bin/python3 "$here/pyscard_presence.py" "$talven" "$mode")
    rc=$?
    printf '%s\n' "$out" | sed 's/^/  pyscard: /'
    expect "pyscard, two readers: $mode" test "$rc" -eq 0
  done
  # pcsc_scan sees the card leave and come back (its own event lines).
  timeout 30 pcsc_scan -n >"$work/scan" 2>&1 &
  scan_pid=$!
  scan_has() {   # pattern count: until pcsc_scan printed it that often (bounded)
    for _ in $(seq 150); do
      [ "$(grep -c -- "$1" "$work/scan")" -ge "$2" ] && return 0
      sleep 0.1
    done
    return 1
  }
  expect "pcsc_scan: both cards inserted at the start" scan_has "Card inserted" 2
  removed=$(grep -c "Card removed" "$work/scan") inserted=$(grep -c "Card inserted" "$work/scan")
  "$talven" sim remove USB2 >/dev/null
  expect "pcsc_scan: talven sim remove USB2 shows as a card removed" scan_has "Card removed" $((removed + 1))
  "$talven" sim insert USB2 >/dev/null
  expect "pcsc_scan: talven sim insert USB2 shows as a card inserted" scan_has "Card inserted" $((inserted + 1))
  expect "pcsc_scan: the changes were the second reader's" \
    bash -c "grep -B2 'Card removed' '$work/scan' | grep -q 'Reader 1: TALVEN sim2'"
  kill "$scan_pid" 2>/dev/null; wait "$scan_pid" 2>/dev/null
else
  bad "pcscd starts with two simulated readers"; cat "$log3"
fi
stop_pcscd
unset TALVEN_SIM_DIR

echo "pcsc clients: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
