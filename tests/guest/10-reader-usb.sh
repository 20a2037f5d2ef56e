# SPDX-License-Identifier: BSD-3-Clause
# The reader as a real USB device on the guest's kernel (dummy_hcd,
# usb-storage, sg): its answers cross the kernel's mass-storage and SCSI
# stack byte for byte, an unknown command fails as SCSI says and the link
# keeps working, the small medium keeps what is written, and the card's
# files are saved to the state file when the reader stops (the lines of
# other readers kept).
set -u
. "$(dirname "$0")/lib/reader.sh"
state=/tmp/talven-gadget-card-state
# A line of a reader the gadget does not play (talven --simulate=2 wrote it).
echo "USB2 EF 0101 C0FFEE" >"$state"
reader_up --card-state "$state"

check_reader_answers

out=$("$sgio" "$sg" raw C1000000000000000000)
expect "unknown opcode: CHECK CONDITION, sense 5/20/00" "$out" status 0x02 sense_key 5 asc 0x20 ascq 0x00
out=$("$sgio" "$sg" raw C1000000000000000000000000000000)
expect "unknown 16-byte opcode: CHECK CONDITION, sense 5/20/00" "$out" status 0x02 sense_key 5 asc 0x20
out=$("$sgio" "$sg" identity)
expect "the link works after the failed commands" "$out" id "[st7265Esam&EPRomFlaAV101]"

pattern=$(for i in $(seq 0 511); do printf '%02X' $((i * 7 % 256)); done)
out=$("$sgio" "$sg" raw --out "$pattern" 2A000000000300000100)
expect "WRITE(10) of block 3" "$out" status 0x00
out=$("$sgio" "$sg" raw --in 512 28000000000300000100)
expect "READ(10) gives block 3 back" "$out" status 0x00 resid 0 data "$pattern"
out=$("$sgio" "$sg" raw --in 512 28000000004000000100)
expect "READ(10) past the end: CHECK CONDITION 5/21/00" "$out" status 0x02 sense_key 5 asc 0x21

out=$("$sgio" "$sg" raw --in 64 FE0300000000000000000000)
expect "status block padded to what the host asked, length in the residue" "$out" status 0x00 resid 57

log=${TALVEN_GADGET_RUN:-/run/talven-gadget}/traffic.log
if grep -q "CBW .* cb EE 00 00 00 00 00 18 00 00 00 00 00" "$log" && grep -q "VENDOR out 512 bytes apdu length 5 header 00 B0 00 00" "$log"; then
  ok "the device's log has the vendor commands"
else
  failed "the device's log lacks the vendor commands"; tail -20 "$log"
fi

"$sgio" "$sg" tunnel 00A4000002 0101 >/dev/null
out=$("$sgio" "$sg" tunnel 00D6000004 CAFEBABE)
expect "UPDATE BINARY of EF 0101" "$out" sw 9000
reader_down
if grep -q "^USB1 EF 0101 CAFEBABE$(hex_of ' card, EF 01')" "$state"; then
  ok "the card's files are in the state file after the reader stopped"
else
  failed "the state file lacks the update"; cut -c1-80 "$state"
fi
if grep -qx "USB2 EF 0101 C0FFEE" "$state"; then
  ok "the line of the reader the gadget does not play is kept"
else
  failed "the state file lost USB2's line"; cut -c1-80 "$state"
fi
exit $bad
