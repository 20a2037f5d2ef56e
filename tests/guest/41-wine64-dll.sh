# SPDX-License-Identifier: BSD-3-Clause
# The x64 TALVEN.dll and talven.exe under 64-bit Wine on the USB reader, as
# 40-wine-dll.sh runs the x86 ones: Wine's SCSI pass-through on
# \\.\PhysicalDrive1, linked to the reader's /dev/sgN, carries list, atr,
# apdu and read to the device over the guest's usb-storage, in the x64
# request layout. (No Windows 98 or ME kind: the x64 DLL has only
# pass-through.)
set -u
. "$(dirname "$0")/lib/reader.sh"
release=$build/windows64/release
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || { echo "no wine64"; exit 77; }
[ -f "$release/TALVEN.dll" ] && [ -f "$release/talven.exe" ] || { echo "no x64 release DLL in $release"; exit 77; }
reader_up

# The win64 prefix the windows64 suite made on the host. Its changes here
# stay in the guest's overlay.
prefix=${TALVEN_GUEST_WINE64_PREFIX:-$build/windows64/wine/nt64}
[ -f "$prefix/.talven-ready" ] || { echo "no Wine prefix in $prefix (run the windows64 suite first)"; exit 77; }
work=/tmp/talven-wine64
mkdir -p "$work"
export WINEPREFIX=$prefix WINEARCH=win64 WINELOADER=$wine64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;wnaspi32=n"
# Wine's background processes keep pipes open: their output goes to files.
ln -sfn "$sg" "$WINEPREFIX/dosdevices/physicaldrive1"
# One wineserver for all the runs below: each wine start then takes seconds, not a minute.
wineserver -p </dev/null >"$work/wineserver.log" 2>&1
trap 'wineserver -k >/dev/null 2>&1; reader_down' EXIT

talven() {   # name args...: runs talven.exe, output in $work/name.out
  local name=$1; shift
  timeout 120 "$wine64" "$release/talven.exe" "$@" </dev/null >"$work/$name.out" 2>&1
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
echo "64-bit Wine's first start and list: $((SECONDS - start))s"
contains "x64 talven.exe list finds the reader past Wine's drive 0" list "USB1   available"
talven atr atr
contains "x64 talven.exe atr: the card's ATR" atr "3B 02 14 50"
talven apdu apdu "00A4000002 0101" "00B0000010"
contains "x64 talven.exe apdu: SELECT answers 90 00" apdu "< 90 00"
contains "x64 talven.exe apdu: READ BINARY answers the file's bytes" apdu "< 44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  90 00"
talven read read --select 0101 --offset 0 --length 16
contains "x64 talven.exe read: EF 0101 byte for byte" read "44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  Demo card, EF 01"
log=${TALVEN_GADGET_RUN:-/run/talven-gadget}/traffic.log
if grep -q "CBW .* cb EE 00 00 00 00 00 18 00 00 00 00 00" "$log" &&
   grep -q "VENDOR out 512 bytes apdu length 5 header 00 B0 00 00" "$log"; then
  ok "the x64 DLL's vendor commands reached the device"
else
  failed "the device's log lacks the DLL's vendor commands"
fi

exit $bad
