# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the guest tests of the Linux drives: checks that count
# failures, the node lists the kernel gives (independent of the library's own
# selection), and the kernel's mass-storage function as a USB disk that is
# not a reader.
build=${TALVEN_BUILD_DIR:-$PWD/build}/native
talven=$build/talven
bad=0
work=$(mktemp -d /tmp/guest-drives-XXXXXX)

ok() { echo "ok: $*"; }
bad() { echo "FAILED: $*"; bad=1; }
check() { if "${@:2}"; then ok "$1"; else bad "$1"; fi; }

# expect CODE PATTERN -- COMMAND...: exit code and a pattern in stdout+stderr.
expect() {
  local code=$1 pattern=$2; shift 3
  "$@" >"$work/out" 2>&1
  local rc=$?
  if [ "$rc" -ne "$code" ]; then bad "$* exited $rc, wanted $code: $(head -5 "$work/out")"; return 1; fi
  if [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$work/out"; then
    bad "$* printed no /$pattern/: $(head -5 "$work/out")"; return 1
  fi
  ok "$* -> $code${pattern:+ /$pattern/}"
}

# SCSI generic nodes whose device is not below a USB interface (named
# BUS-PORT[.PORT]:CONFIG.INTERFACE by the kernel).
non_usb_nodes() {
  local d
  for d in /sys/class/scsi_generic/sg*; do
    [ -e "$d" ] || continue
    readlink -f "$d/device" | grep -Eq '/[0-9]+-[0-9.]+:[0-9]+\.[0-9]+/' || echo "/dev/$(basename "$d")"
  done
}

# Fails for each node of the list that the strace log shows opened.
never_opened() {   # strace-log node...
  local log=$1 node; shift
  for node in "$@"; do
    if grep -q "open.*\"$node\"" "$log"; then bad "$node was opened: $(grep "\"$node\"" "$log" | head -2)"; fi
  done
}

plain_gadget=/sys/kernel/config/usb_gadget/plain-disk
# The kernel's own USB mass-storage function on dummy_udc.0 (or the UDC
# given: dummy_udc.1 beside the reader): a USB disk that answers the vendor
# commands CHECK CONDITION. Prints its node.
plain_usb_disk_up() {
  local udc=${1:-dummy_udc.0}
  modprobe_dir=/run/talven-vm/modules
  grep -q '^usb_f_mass_storage ' /proc/modules || insmod $modprobe_dir/usb_f_mass_storage.ko || return 1
  local before after node i
  before=$(ls /sys/class/scsi_generic)
  mkdir "$plain_gadget" || return 1
  echo 0x1d6b >"$plain_gadget/idVendor"; echo 0x0104 >"$plain_gadget/idProduct"
  mkdir "$plain_gadget/strings/0x409"; echo "Plain disk" >"$plain_gadget/strings/0x409/product"
  mkdir -p "$plain_gadget/configs/c.1" "$plain_gadget/functions/mass_storage.0"
  truncate -s 4M "$work/plain.img"
  echo "$work/plain.img" >"$plain_gadget/functions/mass_storage.0/lun.0/file"
  ln -s "$plain_gadget/functions/mass_storage.0" "$plain_gadget/configs/c.1/"
  echo "$udc" >"$plain_gadget/UDC" || return 1
  for i in $(seq 100); do
    after=$(ls /sys/class/scsi_generic)
    node=$(comm -13 <(echo "$before" | sort) <(echo "$after" | sort) | head -1)
    [ -n "$node" ] && { echo "/dev/$node"; return 0; }
    sleep 0.1
  done
  return 1
}

plain_usb_disk_down() {
  [ -d "$plain_gadget" ] || return 0
  echo "" >"$plain_gadget/UDC" 2>/dev/null
  rm -f "$plain_gadget/configs/c.1/mass_storage.0"
  rmdir "$plain_gadget/configs/c.1" "$plain_gadget/functions/mass_storage.0" "$plain_gadget/strings/0x409" \
    "$plain_gadget" 2>/dev/null
  return 0
}

# The reader of the gadget tests (gadget/gadget-up.sh); exit 77 (skip) when
# it was not built.
reader_up() {
  if [ ! -x gadget/gadget-up.sh ]; then echo "skip: no USB reader program in this tree"; exit 77; fi
  reader=$(gadget/gadget-up.sh up "$@")
  local rc=$?
  [ $rc -eq 77 ] && { echo "skip: the USB reader program was not built"; exit 77; }
  [ $rc -eq 0 ] && [ -n "$reader" ] || { echo "FAILED: the USB reader did not come up"; exit 1; }
  echo "reader at $reader"
}

finish() {
  rm -rf "$work"
  exit $bad
}
