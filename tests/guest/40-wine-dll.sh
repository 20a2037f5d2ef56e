# SPDX-License-Identifier: BSD-3-Clause
# The release TALVEN.dll under Wine on the USB reader: Wine's SCSI
# pass-through on \\.\PhysicalDrive1, linked to the reader's /dev/sgN
# (drive 0 is Wine's own virtual disk, which CT_open passes over), carries
# list, atr, apdu and read to the device over the guest's usb-storage. Then
# the Windows ME kind, where the DLL finds Wine's builtin wnaspi32 (only
# here: the guest has no host devices) whose requests never complete:
# `talven.exe list` must end promptly, finding no reader.
set -u
. "$(dirname "$0")/lib/reader.sh"
release=$build/windows/release
command -v wine >/dev/null || { echo "no wine"; exit 77; }
[ -f "$release/TALVEN.dll" ] && [ -f "$release/talven.exe" ] || { echo "no release DLL in $release"; exit 77; }
reader_up

# The NT prefix the Windows suite made on the host (about 600 MB: making one
# in the guest would read all of it over 9p). Its changes here stay in the
# guest's overlay.
prefix=${TALVEN_GUEST_WINE_PREFIX:-$build/windows/wine/nt}
[ -f "$prefix/.talven-ready" ] || { echo "no Wine prefix in $prefix (run the Windows suite first)"; exit 77; }
work=/tmp/talven-wine
mkdir -p "$work"
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's background processes keep pipes open: their output goes to files.
ln -sfn "$sg" "$WINEPREFIX/dosdevices/physicaldrive1"
# One wineserver for all the runs below: each wine start then takes seconds, not a minute.
wineserver -p </dev/null >"$work/wineserver.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1; reader_down' EXIT

talven() {   # name args...: runs talven.exe, output in $work/name.out
  local name=$1; shift
  timeout 120 wine "$release/talven.exe" "$@" </dev/null >"$work/$name.out" 2>&1
  echo $? >"$work/$name.rc"
}
contains() {   # what name text
  if [ "$(cat "$work/$2.rc")" = 0 ] && grep -qF -- "$3" "$work/$2.out"; then
    ok "$1"
  else
    failed "$1 (exit $(cat "$work/$2.rc"))"; sed 's/^/    /' "$work/$2.out"
  fi
}

start=$SECONDS
talven list list
echo "Wine's first start and list: $((SECONDS - start))s"
contains "talven.exe list finds the reader past Wine's drive 0" list "USB1   available"
talven atr atr
contains "talven.exe atr: the card's ATR" atr "3B 02 14 50"
talven apdu apdu "00A4000002 0101" "00B0000010"
contains "talven.exe apdu: SELECT answers 90 00" apdu "< 90 00"
contains "talven.exe apdu: READ BINARY answers the file's bytes" apdu "< 44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  90 00"
talven read read --select 0101 --offset 0 --length 16
contains "talven.exe read: EF 0101 byte for byte" read "44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  Demo card, EF 01"
log=${TALVEN_GADGET_RUN:-/run/talven-gadget}/traffic.log
if grep -q "CBW .* cb EE 00 00 00 00 00 18 00 00 00 00 00" "$log" &&
   grep -q "VENDOR out 512 bytes apdu length 5 header 00 B0 00 00" "$log"; then
  ok "the DLL's vendor commands reached the device"
else
  failed "the device's log lacks the DLL's vendor commands"
fi

# The Windows ME kind over Wine's builtin wnaspi32.
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d winme /f </dev/null >"$work/reg.log" 2>&1
start=$SECONDS
talven me-list list
took=$((SECONDS - start))
# 6: no reader found; 124: still waiting after the 120 s limit.
if [ "$(cat "$work/me-list.rc")" = 6 ] && grep -q "no reader found" "$work/me-list.out"; then
  ok "ME kind over Wine's builtin wnaspi32: list ends in ${took}s with no reader"
else
  failed "ME kind over Wine's builtin wnaspi32: list took ${took}s, exit $(cat "$work/me-list.rc")"
  sed 's/^/    /' "$work/me-list.out"
fi
exit $bad
