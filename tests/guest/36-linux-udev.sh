# SPDX-License-Identifier: BSD-3-Clause
# The udev rule in a real systemd-udevd (Debian's udev package, from the
# host's root): with the reader (talven-gadget on dummy_udc.0), a plain USB
# disk (the kernel's mass-storage function on dummy_udc.1) and the virtio
# and scsi_debug disks, only the reader's node gets group plugdev, mode 0660,
# the uaccess tag and TALVEN_READER; every other node keeps what udev gave
# it without the rule, and only USB nodes run the probe. A user in plugdev
# reaches the reader with talven and through a pcscd of their own; a user
# outside the group gets the permission message naming the rule, plugdev and
# no other node. Also udevadm test on the reader's node, and how long udevd
# took from the plug-in to the node's new group.
set -u
. tests/guest/lib/drives.sh
[ -x "$talven" ] || { echo "skip: no native build"; exit 77; }
udevd=
for u in /usr/lib/systemd/systemd-udevd /lib/systemd/systemd-udevd; do [ -x "$u" ] && { udevd=$u; break; }; done
[ -n "$udevd" ] || { echo "skip: no systemd-udevd (install Debian's udev package: scripts/setup.sh)"; exit 77; }
rule=$build/udev/70-talven.rules
[ -f "$rule" ] || { echo "skip: no $rule (build the native tree)"; exit 77; }
[ -e /sys/class/udc/dummy_udc.1 ] || { echo "FAILED: the guest has no second dummy UDC"; exit 1; }

# The guest's command runs chrooted into the overlay; udevadm would ignore
# trigger and test requests there.
export SYSTEMD_IGNORE_CHROOT=1
udevd_pid=
pcscd_pid=
cleanup() {
  [ -n "$pcscd_pid" ] && { kill "$pcscd_pid" 2>/dev/null; wait "$pcscd_pid" 2>/dev/null; }
  gadget/gadget-up.sh down >/dev/null 2>&1
  plain_usb_disk_down
  if [ -n "$udevd_pid" ]; then
    udevadm control --exit 2>/dev/null || kill "$udevd_pid" 2>/dev/null
    for _ in $(seq 100); do [ -d "/proc/$udevd_pid" ] || break; sleep 0.05; done
    kill -KILL "$udevd_pid" 2>/dev/null
  fi
  # Later tests run without udev, as the guest boots: no database left behind.
  rm -rf /run/udev
}
trap cleanup EXIT
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
perms() { stat -c '%a %U:%G' "$1"; }
property() { udevadm info -q property -n "$1" 2>/dev/null | sed -n "s/^$2=//p"; }

# udevd without our rule first, so that what it gives every node is known.
mkdir -p /run/udev/rules.d
"$udevd" --daemon --resolve-names=late >"$work/udevd.log" 2>&1
udevd_pid=$(pidof systemd-udevd | awk '{print $1}')
until=$((SECONDS + 30))
until udevadm control --ping 2>/dev/null || [ $SECONDS -ge $until ]; do sleep 0.1; done
check "systemd-udevd runs ($udevd)" udevadm control --ping
udevadm trigger --action=add --subsystem-match=scsi_generic
udevadm settle --timeout=60
mapfile -t others < <(non_usb_nodes)
check "non-USB disks present (${others[*]})" test ${#others[@]} -ge 2
declare -A before
for n in "${others[@]}"; do before[$n]=$(perms "$n"); done

# Now with the rule, its probe behind a wrapper that notes each node it is
# run for.
probe=$(sed -n 's/.*PROGRAM="\([^ "]*\) .*/\1/p' "$rule")
printf '#!/bin/sh\necho "$1" >>%s/probe.calls\nexec %s "$1"\n' "$work" "$probe" >"$work/probe"
chmod 755 "$work/probe"
: >"$work/probe.calls"
sed "s|PROGRAM=\"$probe |PROGRAM=\"$work/probe |" "$rule" >/run/udev/rules.d/70-talven.rules
check "the rule runs the wrapped probe" grep -q "PROGRAM=\"$work/probe " /run/udev/rules.d/70-talven.rules
udevadm control --reload
udevadm trigger --action=add --subsystem-match=scsi_generic
udevadm settle --timeout=60
for n in "${others[@]}"; do
  check "$n keeps ${before[$n]} with the rule" test "$(perms "$n")" = "${before[$n]}"
  check "$n is not marked a reader" test -z "$(property "$n" TALVEN_READER)"
done
check "no non-USB node ran the probe ($(tr '\n' ' ' <"$work/probe.calls"))" test ! -s "$work/probe.calls"

plain=$(plain_usb_disk_up dummy_udc.1) || { bad "the plain USB disk did not come up"; finish; }
udevadm settle --timeout=60
echo "plain USB disk at $plain"
check "the plain USB disk ran the probe" grep -qx "$plain" "$work/probe.calls"
check "the plain USB disk is not given to plugdev ($(perms "$plain"))" test "$(stat -c %G "$plain")" != plugdev
check "the plain USB disk is not marked a reader" test -z "$(property "$plain" TALVEN_READER)"
plain_perms=$(perms "$plain")

# The reader: from the plug-in to its node, and from the node to its new group.
start=$(now_ms)
reader_up
appeared=$(now_ms)
until=$((SECONDS + 30))
until [ "$(stat -c %G "$reader" 2>/dev/null)" = plugdev ] || [ $SECONDS -ge $until ]; do sleep 0.02; done
granted=$(now_ms)
udevadm settle --timeout=60
echo "udevd timing: node $((appeared - start)) ms after the plug-in, group plugdev $((granted - appeared)) ms after the node (probe and rule)"
check "the reader ran the probe" grep -qx "$reader" "$work/probe.calls"
check "only USB nodes ran the probe ($(sort -u "$work/probe.calls" | tr '\n' ' '))" \
  sh -c "! grep -vx -e '$reader' -e '$plain' '$work/probe.calls'"
check "the reader's node is root:plugdev 0660 ($(perms "$reader"))" test "$(perms "$reader")" = "660 root:plugdev"
check "the reader's node carries the uaccess tag" sh -c "udevadm info -q all -n '$reader' | grep -Eq '^(G: uaccess|E: TAGS=.*:uaccess:)'"
check "the reader's node is marked TALVEN_READER=1" test "$(property "$reader" TALVEN_READER)" = 1
check "the plain USB disk is unchanged" test "$(perms "$plain")" = "$plain_perms"
for n in "${others[@]}"; do check "$n is unchanged" test "$(perms "$n")" = "${before[$n]}"; done
udevadm test --action=add "/sys/class/scsi_generic/$(basename "$reader")" >"$work/udevadm-test" 2>&1
check "udevadm test: the rule sets group plugdev, mode 0660 and the tag" \
  sh -c "grep -q '70-talven.rules' '$work/udevadm-test' && grep -q '^TALVEN_READER=1' '$work/udevadm-test' && grep -Eq '^TAGS=.*:uaccess:' '$work/udevadm-test'"
[ $bad -eq 0 ] || grep -E 'talven|GROUP|MODE|TAG|plugdev' "$work/udevadm-test" | head -20

# Users: one in plugdev, one outside it.
getent group plugdev >/dev/null || groupadd plugdev
id member >/dev/null 2>&1 || useradd -M -N -g users -G plugdev -s /bin/sh member
id outsider >/dev/null 2>&1 || useradd -M -N -g users -s /bin/sh outsider
as() { local who=$1; shift; setpriv --reuid="$who" --regid=users --init-groups "$@"; }
expect 0 "^USB1   $reader +available +SIMREAD" -- as member "$talven" list
expect 0 "^3B 02 14 50$" -- as member "$talven" atr
expect 14 "cannot open the reader's node $reader: Permission denied.*70-talven.rules.*plugdev" -- as outsider "$talven" list
others_named=0
for n in "$plain" "${others[@]}"; do grep -q "$n\b" "$work/out" && others_named=1; done
check "the message names no other node" test $others_named -eq 0
check "the message never advises the group disk" sh -c "! grep -qw disk '$work/out'"
expect 14 "cannot open the reader's node $reader" -- as outsider "$talven" atr

# pcscd of the plugdev user, with the reader driver.
driver=$build/pcsc/libifd-talven.so
if command -v pcscd >/dev/null && command -v opensc-tool >/dev/null && [ -f "$driver" ]; then
  mkdir -p "$work/conf" /run/pcscd
  printf 'FRIENDLYNAME "TALVEN USB1"\nDEVICENAME   talven:USB1\nLIBPATH      %s\n' "$driver" >"$work/conf/talven"
  chmod 755 "$work" "$work/conf"; chown member /run/pcscd; rm -f /run/pcscd/pcscd.comm
  : >"$work/pcscd.trace"; chown member "$work/pcscd.trace"
  # setpriv itself, not the function: $! must be pcscd's own pid.
  setpriv --reuid=member --regid=users --init-groups env TALVEN_SG_TRACE="$work/pcscd.trace" \
    pcscd -f -d -c "$work/conf" >"$work/pcscd.log" 2>&1 &
  pcscd_pid=$!
  until=$((SECONDS + 30))
  until { [ -S /run/pcscd/pcscd.comm ] && grep -q "daemon ready" "$work/pcscd.log"; } || [ $SECONDS -ge $until ]; do sleep 0.1; done
  out=$(timeout 30 opensc-tool -a 2>&1)
  check "the plugdev user's pcscd reads the card's ATR" grep -q "3b:02:14:50" <<<"$out"
  grep -q "3b:02:14:50" <<<"$out" || tail -20 "$work/pcscd.log"
  # Presence while the reader is away: pcscd polls about every 0.4 s, but
  # the driver searches (opening the plain USB disk) only when the USB
  # nodes change or after its back-off. Measured over 10 s.
  gadget/gadget-up.sh down >/dev/null 2>&1
  until=$((SECONDS + 30))
  until grep -q "talven: reader USB1 is gone" "$work/pcscd.log" || [ $SECONDS -ge $until ]; do sleep 0.1; done
  check "pcscd saw the reader go" grep -q "talven: reader USB1 is gone" "$work/pcscd.log"
  searches_before=$(grep -c " $plain drive" "$work/pcscd.trace")
  sleep 10   # the measurement window itself, not a wait for an event
  searches=$(( $(grep -c " $plain drive" "$work/pcscd.trace") - searches_before ))
  echo "presence back-off: $searches searches in 10 s with the reader away (a search at every 0.4 s poll would be about 25)"
  check "no search storm while the reader is away ($searches searches in 10 s)" test "$searches" -le 8
  start=$(now_ms)
  reader_up
  until=$((SECONDS + 30))
  until grep -q "talven: reader USB1 is back" "$work/pcscd.log" || [ $SECONDS -ge $until ]; do sleep 0.05; done
  echo "presence: the reader was back to pcscd $(( $(now_ms) - start )) ms after its plug-in began"
  check "plugged in again, the reader is back to pcscd" grep -q "talven: reader USB1 is back" "$work/pcscd.log"
  kill "$pcscd_pid"; wait "$pcscd_pid" 2>/dev/null; pcscd_pid=
else
  bad "no pcscd, opensc-tool or $driver"
fi
finish
