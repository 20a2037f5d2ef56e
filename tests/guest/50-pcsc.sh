# SPDX-License-Identifier: BSD-3-Clause
# pcscd in the guest with the reader driver and the reader as a real USB
# device (talven:USB1, through its SCSI generic node): opensc-tool reads the
# demo card's ATR and a file; while pcscd holds the reader, the talven
# program's private open is refused; unplugged, the reader is gone to pcscd,
# and plugged in again it reads the card again. pcscd is always stopped.
set -u
[ -f "$(dirname "$0")/lib/reader.sh" ] || { echo "no USB reader for the guest in this tree"; exit 77; }
. "$(dirname "$0")/lib/reader.sh"
driver=$build/native/pcsc/libifd-talven.so
talven=$build/native/talven
[ -f "$driver" ] || { echo "no $driver (build the native tree)"; exit 77; }
command -v pcscd >/dev/null && command -v opensc-tool >/dev/null || { echo "no pcscd or opensc-tool"; exit 77; }

work=$(mktemp -d)
pcscd_pid=
stop_pcscd() {
  [ -n "$pcscd_pid" ] || return 0
  kill -TERM "$pcscd_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pcscd_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pcscd_pid" 2>/dev/null
  wait "$pcscd_pid" 2>/dev/null
  pcscd_pid=
}
trap 'stop_pcscd; reader_down; rm -rf "$work"' EXIT

reader_up

mkdir "$work/conf"
# The USB reader's example configuration as the build made it, with the
# driver of the build tree in place of the installed one.
sed "s|^LIBPATH .*|LIBPATH      $driver|" "$build/native/pcsc/reader.conf" >"$work/conf/talven"
mkdir -p /run/pcscd
rm -f /run/pcscd/pcscd.comm
pcscd -f -d -c "$work/conf" >"$work/pcscd.log" 2>&1 &
pcscd_pid=$!
# Each wait below ends on what it waits for (the verdict is what the wait
# saw); the bound is only for a daemon that never gets there.
ready=0
for _ in $(seq 300); do
  [ -S /run/pcscd/pcscd.comm ] && grep -q "daemon ready" "$work/pcscd.log" && { ready=1; break; }
  kill -0 "$pcscd_pid" 2>/dev/null || break
  sleep 0.1
done
if [ $ready = 1 ]; then ok "pcscd starts with the driver"; else failed "pcscd starts with the driver"; fi

out=$(timeout 30 opensc-tool -a 2>&1)
if grep -q "3b:02:14:50" <<<"$out"; then ok "opensc-tool -a: the card's ATR over USB"; else failed "opensc-tool -a: $out"; fi
# The name docs/pcsc.md gives the USB reader.
if [ "$out" = $'Using reader with a card: TALVEN USB1 00 00\n3b:02:14:50' ]; then
  ok "opensc-tool -a names the reader as the documents do"
else
  failed "opensc-tool -a: $out"
fi
# Serial number and channel id from the USB device above the reader's node,
# as sysfs shows it.
usb=$(readlink -f "/sys/class/scsi_generic/$(basename "$sg")/device")
while [ "$usb" != / ] && ! [ -f "$usb/busnum" ]; do usb=$(dirname "$usb"); done
if [ -f "$usb/busnum" ]; then
  want_channel=$(printf '%08X' $((0x00200000 | ($(cat "$usb/busnum") << 8) | $(cat "$usb/devnum"))))
  want_serial=$(cat "$usb/serial" 2>/dev/null || basename "$usb")
  place=$(timeout 30 /usr/bin/python3 "$root/tests/pcsc/pyscard_client.py" "TALVEN USB1 00 00" place 2>&1)
  if [ "$place" = "$want_channel"$'\n'"$want_serial" ]; then
    ok "getAttrib: channel id $want_channel and serial number '$want_serial' of the USB device"
  else
    failed "getAttrib: '$place', sysfs says $want_channel '$want_serial'"
  fi
else
  failed "no USB device above $sg in sysfs"
fi
out=$(timeout 30 opensc-tool -s "00 A4 00 0C 02 01 01" -s "00 B0 00 00 10" 2>&1)
if grep -q "Demo card, EF 01" <<<"$out"; then ok "opensc-tool -s: SELECT and READ BINARY"; else failed "opensc-tool -s: $out"; fi
if grep -q 'talven: reader USB1 open .*"SIMREAD ' "$work/pcscd.log"; then
  ok "the driver opened USB1 and logged its INQUIRY texts"
else
  failed "no open line in pcscd's log"; grep talven: "$work/pcscd.log" | tail -5
fi
if [ -x "$talven" ]; then
  timeout 30 "$talven" --mode private atr >/dev/null 2>&1
  rc=$?
  if [ $rc -eq 7 ]; then ok "talven's private open is refused while pcscd holds USB1"; else failed "talven --mode private: exit $rc"; fi
fi
# Unplugged, the reader is gone to pcscd; plugged in again, it is back.
reader_down
logged() {   # text: waits up to 30 s for pcscd's log to hold it
  for _ in $(seq 300); do grep -q "$1" "$work/pcscd.log" && return 0; sleep 0.1; done
  return 1
}
if logged "talven: reader USB1 is gone"; then ok "unplugged: the reader is gone"; else failed "unplugged: no 'gone' in pcscd's log"; fi
reader_up
if logged "talven: reader USB1 is back"; then ok "plugged in again: the reader is back"; else failed "plugged in again: no 'back' in pcscd's log"; fi
out=$(timeout 30 opensc-tool -a 2>&1)
if grep -q "3b:02:14:50" <<<"$out"; then ok "plugged in again: opensc-tool -a reads the card"; else failed "after replug: $out"; fi
stop_pcscd
[ $bad -eq 0 ] || tail -30 "$work/pcscd.log"
exit $bad
