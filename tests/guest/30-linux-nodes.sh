# SPDX-License-Identifier: BSD-3-Clause
# The Linux drives choose nodes by their bus. Beside the virtio-scsi and
# scsi_debug disks, a USB disk that is not a reader (the kernel's own
# mass-storage function): talven opens only the USB disk's node, finds no
# reader there, and never opens the other disks' nodes (its own trace and
# strace agree). The udev probe says "not a reader" for each node and never
# opens a non-USB one.
set -u
. tests/guest/lib/drives.sh
[ -x "$talven" ] || { echo "skip: no native build"; exit 77; }
trap 'plain_usb_disk_down' EXIT

mapfile -t others < <(non_usb_nodes)
check "non-USB disks present (${others[*]})" test ${#others[@]} -ge 2
usb=$(plain_usb_disk_up) || { bad "the plain USB disk did not come up"; finish; }
echo "plain USB disk at $usb"

export TALVEN_SG_TRACE=$work/trace
expect 6 "no reader found" -- strace -f -qq -e trace=open,openat -o "$work/strace" "$talven" list
check "the trace names only the USB disk" sh -c "[ -s '$work/trace' ] && ! grep -v ' $usb drive 0: ok\$' '$work/trace'"
check "strace shows the USB disk opened" grep -q "\"$usb\", O_RDWR" "$work/strace"
never_opened "$work/strace" "${others[@]}"

for node in "$usb" "${others[@]}"; do
  expect 1 "" -- strace -f -qq -e trace=open,openat -o "$work/probe.strace" "$build/talven-probe" "$node"
  never_opened "$work/probe.strace" "${others[@]}"
done
expect 2 "usage" -- "$build/talven-probe"
finish
