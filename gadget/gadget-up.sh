#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# The reader as a USB device inside the test guest (root, scripts/vm/run.sh):
#   gadget/gadget-up.sh up [talven-gadget options...]
#       configures a configfs gadget with one FunctionFS function, starts
#       talven-gadget on it (descriptors written and endpoints open before the
#       UDC is bound), binds dummy_udc.0 and waits until usb-storage has bound
#       the reader and its SCSI generic node is there; prints that node
#       (/dev/sgN) and keeps it in $TALVEN_GADGET_RUN/sg.
#   gadget/gadget-up.sh node
#       waits until the reader's node is there (again, after a disconnect) and
#       prints it.
#   gadget/gadget-up.sh down
#       unbinds the UDC, stops talven-gadget, removes the gadget.
# Every wait is bounded. The traffic log goes to $TALVEN_GADGET_RUN/traffic.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEN_BUILD_DIR:-$root/build}
bin=$build/native/talven-gadget
run=${TALVEN_GADGET_RUN:-/run/talven-gadget}
g=/sys/kernel/config/usb_gadget/talven
ffs=/dev/usb-ffs/reader
udc=dummy_udc.0

say() { echo "gadget-up: $*" >&2; }

# The sg node whose device is the reader on the USB bus (never another disk).
find_sg() {
  local d vendor
  for d in /sys/class/scsi_generic/sg*; do
    [ -e "$d/device/vendor" ] || continue
    vendor=$(cat "$d/device/vendor" 2>/dev/null)
    if [ "${vendor%% *}" = SIMREAD ] && readlink -f "$d/device" | grep -q '/usb[0-9]'; then
      echo "/dev/$(basename "$d")"; return 0
    fi
  done
  return 1
}

wait_for() {   # tenths-of-seconds command...
  local limit=$1; shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

down() {
  [ -e "$g/UDC" ] && echo "" >"$g/UDC" 2>/dev/null
  if [ -f "$run/pid" ]; then
    local pid; pid=$(cat "$run/pid")
    kill -TERM "$pid" 2>/dev/null
    wait_for 50 sh -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    rm -f "$run/pid"
  fi
  mountpoint -q "$ffs" && umount "$ffs"
  if [ -d "$g" ]; then
    rm -f "$g/configs/c.1/ffs.reader"
    rmdir "$g/configs/c.1/strings/0x409" "$g/configs/c.1" "$g/functions/ffs.reader" "$g/strings/0x409" "$g" 2>/dev/null
  fi
  return 0
}

up() {
  [ -x "$bin" ] || { say "no $bin (build the native tree)"; return 77; }
  [ -e /sys/class/udc/$udc ] || { say "no UDC $udc"; return 77; }
  mkdir -p "$run" && rm -f "$run/ready" "$run/sg"
  mkdir "$g" || return 1
  echo 0x1d6b >"$g/idVendor"      # Linux Foundation
  echo 0x0104 >"$g/idProduct"     # multifunction composite gadget
  echo 0x0200 >"$g/bcdUSB"
  echo 0x0100 >"$g/bcdDevice"
  mkdir "$g/strings/0x409"
  echo "Talven" >"$g/strings/0x409/manufacturer"
  echo "Card reader" >"$g/strings/0x409/product"
  echo "0001" >"$g/strings/0x409/serialnumber"
  mkdir -p "$g/configs/c.1/strings/0x409"
  echo "Reader" >"$g/configs/c.1/strings/0x409/configuration"
  echo 100 >"$g/configs/c.1/MaxPower"
  mkdir "$g/functions/ffs.reader"
  ln -s "$g/functions/ffs.reader" "$g/configs/c.1/"
  # (from /: mount run in the project tree got ENOENT for the instance name)
  mkdir -p "$ffs" && (cd / && mount -t functionfs reader "$ffs") || return 1
  setsid "$bin" --ffs "$ffs" --ready "$run/ready" --udc "$udc" --gadget "$g" --log "$run/traffic.log" "$@" \
    </dev/null >"$run/gadget.out" 2>&1 &
  echo $! >"$run/pid"
  wait_for 100 test -s "$run/ready" || { say "talven-gadget did not get ready"; cat "$run/gadget.out" >&2; return 1; }
  echo "$udc" >"$g/UDC" || return 1
  local sg
  wait_for 300 find_sg >/dev/null || { say "no reader node appeared"; dmesg | tail -20 >&2; return 1; }
  sg=$(find_sg)
  echo "$sg" >"$run/sg"
  echo "$sg"
}

case "${1:-}" in
  up) shift; up "$@" ;;
  node) wait_for 300 find_sg >/dev/null && find_sg ;;
  down) down ;;
  *) echo "usage: $0 up [talven-gadget options...] | down" >&2; exit 2 ;;
esac
