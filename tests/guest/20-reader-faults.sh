# SPDX-License-Identifier: BSD-3-Clause
# Each fault the reader can play, as the guest's kernel reports it to an
# SG_IO caller, and the device working again afterwards: a stall fails the
# command (CHECK CONDITION with the device's sense), a phase error comes back
# as a host error (DID_ERROR) after the kernel reset the device, a slow
# answer as a timeout (DID_TIME_OUT) with the device reset, and a disconnect
# removes the node until the reader has enumerated again.
set -u
. "$(dirname "$0")/lib/reader.sh"
reader_up --fault stall:fe03:1 --fault phase:fe03:3 --fault slow=4000:fe03:5 --fault disconnect=300:fe03:7
status() { "$sgio" "$sg" raw --timeout 1500 --in 7 FE0300000000000000000000; }
resets() { dmesg | grep -c 'reset high-speed USB device'; }
recovered() {
  local out; out=$(status)
  expect "the reader answers again after the $1" "$out" status 0x00 host 0x00 resid 0 data 00000000000000
}

out=$(status)
expect "stall: CHECK CONDITION with the device's sense 5/4B/00" "$out" status 0x02 host 0x00 sense_key 5 asc 0x4B
recovered stall

before=$(resets)
out=$(status)
expect "phase error: the kernel reports a host error" "$out" host 0x07
[ "$(resets)" -gt "$before" ] && ok "phase error: the kernel reset the device" || failed "phase error: no reset seen"
recovered "phase error"

before=$(resets)
out=$(status)
expect "slow answer: the kernel reports a timeout" "$out" host 0x03
[ "$(resets)" -gt "$before" ] && ok "slow answer: the kernel reset the device" || failed "slow answer: no reset seen"
recovered "slow answer"
log=${TALVEN_GADGET_RUN:-/run/talven-gadget}/traffic.log
if sed -n '/FAULT slow/,/CBW/p' "$log" | grep -q '^[0-9.]* CSW'; then
  failed "slow answer: the abandoned command still sent a CSW"
else
  ok "slow answer: the abandoned command sent nothing after the reset"
fi

# Earlier tests of this boot unplugged readers too: only a disconnect after
# this command counts. The reader comes back as a new USB device, with a new
# device number on the bus, while the kernel may give its SCSI host and sg
# node the names they had.
disconnects() { dmesg | grep -c 'USB disconnect'; }
usb_device_of() {   # /dev/sgN: the bus number and device number of its USB device
  local p; p=$(readlink -f "/sys/class/scsi_generic/${1#/dev/}/device")
  while [ -n "$p" ] && [ "$p" != / ]; do
    [ -f "$p/devnum" ] && { echo "$(cat "$p/busnum"):$(cat "$p/devnum")"; return 0; }
    p=${p%/*}
  done
  return 1
}
before=$(disconnects)
old_device=$(usb_device_of "$sg") || failed "disconnect: no USB device behind $sg"
out=$(status)
expect "disconnect: the command itself completes" "$out" status 0x00 host 0x00
left=0
for ((i = 0; i < 300; i++)); do
  [ "$(disconnects)" -gt "$before" ] && { left=1; break; }
  sleep 0.1
done
[ $left = 1 ] && ok "disconnect: the kernel saw the reader leave" || failed "disconnect: no disconnect seen"
back=
until=$((SECONDS + 60))
while [ -z "$back" ] && [ $SECONDS -lt $until ]; do
  # node waits (bounded) for a reader's node; the old device's may linger.
  node=$("$root/gadget/gadget-up.sh" node) && device=$(usb_device_of "$node") && [ "$device" != "$old_device" ] &&
    back=$node
  [ -n "$back" ] || sleep 0.1
done
if [ -n "$back" ]; then
  sg=$back; ok "disconnect: the reader enumerated again as $sg"
else
  failed "disconnect: the reader did not come back"
fi
recovered disconnect
exit $bad
