# SPDX-License-Identifier: BSD-3-Clause
# The library's Linux drives on the USB reader (talven-gadget with the demo
# card), beside disks that are not readers: talven without --simulate lists
# the reader with its node and runs atr, apdu, read and write on it; the
# card-operation table of the native tests passes on it; two processes see
# each other's share and private markers; a user who may not open the node
# gets the permission message (exit 14), the probe program says it is a
# reader, and with the rule's effect (group plugdev, mode 0660) the user
# reaches it. No other disk's node is ever opened (trace and strace).
set -u
. tests/guest/lib/drives.sh
[ -x "$talven" ] || { echo "skip: no native build"; exit 77; }
reader_up
trap 'exec 3>&- 2>/dev/null; gadget/gadget-up.sh down' EXIT
mapfile -t others < <(non_usb_nodes)
check "non-USB disks present (${others[*]})" test ${#others[@]} -ge 2
export TALVEN_SG_TRACE=$work/trace
st() { strace -f -qq -e trace=open,openat -o "$work/strace.$1" "${@:2}"; }

# The program on the reader.
expect 0 "^USB1   $reader +available +SIMREAD" -- st list "$talven" list
expect 0 "\"node\":\"$reader\"" -- "$talven" --json list
expect 0 "^3B 02 14 50$" -- st atr "$talven" atr
expect 0 "44 65 6D 6F" -- "$talven" read --select 0101 --offset 0 --length 4
expect 0 "90 00" -- "$talven" write --select 0102 --offset 0 A5A5
expect 0 "A5 A5 02 03" -- "$talven" read --select 0102 --offset 0 --length 4
expect 0 "90 00" -- "$talven" write --select 0102 --offset 0 0001
expect 1 "6A 82" -- "$talven" apdu "00 A4 00 00 02 77 77"

# The native tests' card-operation table, on the real device.
export TALVEN_REAL_READER=1
expect 0 "PASSED" -- st table "$build/tests/native/card_ops_real_test"
unset TALVEN_REAL_READER

# Two processes: a holder in share mode, then in private mode.
hold() {   # mode: starts the holder, waits for its slot
  mkfifo "$work/hold.in.$1"
  "$build/tests/native/real_reader_helper" hold "$1" <"$work/hold.in.$1" >"$work/hold.out" 2>&1 &
  holder=$!
  exec 3>"$work/hold.in.$1"
  for _ in $(seq 100); do [ -s "$work/hold.out" ] && break; sleep 0.1; done
  check "holder opened USB1 in mode $1" grep -qx 1 "$work/hold.out"
}
release() { exec 3>&-; wait "$holder"; : >"$work/hold.out"; }
hold 1
expect 0 "^USB1 .*shared" -- "$talven" list
expect 0 "^3B 02 14 50$" -- "$talven" atr
expect 7 "open in share mode in another process" -- "$talven" --mode private atr
release
hold 2
expect 0 "^USB1 .*private" -- "$talven" list
expect 7 "open in private mode in another process" -- "$talven" atr
release
expect 0 "^3B 02 14 50$" -- "$talven" --mode private atr

# Permissions: devtmpfs leaves the node root's alone, as a system without
# the rule does.
id talvenuser >/dev/null 2>&1 || useradd -M -N -s /bin/sh talvenuser
getent group plugdev >/dev/null || groupadd plugdev
as_user() { setpriv --reuid=talvenuser --regid=users --init-groups "$@"; }
check "node mode before the rule: $(stat -c '%a %U:%G' "$reader")" test "$(stat -c %a "$reader")" = 600
# Without udev nothing marks the node as a reader, so none is named.
expect 14 "no reader node could be opened.*70-talven.rules.*plugdev" -- as_user "$talven" list
expect 14 "no reader node could be opened" -- as_user "$talven" atr
check "the message never advises the group disk" sh -c "! grep -qw disk '$work/out'"
expect 0 "" -- st probe "$build/talven-probe" "$reader"
# The rule's effect (36-linux-udev runs the rule in a real udevd).
chgrp plugdev "$reader" && chmod 0660 "$reader"
usermod -a -G plugdev talvenuser
expect 0 "^USB1   $reader +available +SIMREAD" -- as_user "$talven" list
expect 0 "^3B 02 14 50$" -- as_user "$talven" atr

# Only the reader's node was ever opened.
check "the trace names only the reader" sh -c "[ -s '$work/trace' ] && ! grep -v ' $reader drive 0: ' '$work/trace'"
for log in "$work"/strace.*; do never_opened "$log" "${others[@]}"; done
finish
