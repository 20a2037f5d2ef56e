# SPDX-License-Identifier: BSD-3-Clause
# The talven program's daily commands on the reader as a real USB device
# (its SCSI generic node, through the kernel's mass-storage stack): ping
# reports its times, --trace=scsi shows the vendor commands under each
# APDU as the kernel carried them, a script gets 61 xx and 6C xx answered,
# and a long read goes in several commands.
set -u
[ -f "$(dirname "$0")/lib/reader.sh" ] || { echo "no USB reader for the guest in this tree"; exit 77; }
. "$(dirname "$0")/lib/reader.sh"
talven=$build/native/talven
[ -x "$talven" ] || { echo "no $talven (build the native tree)"; exit 77; }
work=$(mktemp -d)
trap 'reader_down; rm -rf "$work"' EXIT

reader_up

if out=$(timeout 60 "$talven" ping -n 50 2>&1); then
  ok "ping: $(sed -n 2,3p <<<"$out" | tr '\n' ' ')"
  grep -q "^answer 90 00 (success): 50$" <<<"$out" || failed "ping answers: $out"
else
  failed "ping: $out"
fi

timeout 30 "$talven" --trace=scsi apdu "00 A4 00 0C 02 01 01" >"$work/out" 2>"$work/trace"
if grep -q "^  scsi FE 02 07 00 00 00 00 00 00 00 00 00  out 512: done, 512 bytes" "$work/trace" &&
   grep -q "^  scsi FE 03 00 00 00 00 00 00 00 00 00 00  in 7: done" "$work/trace" &&
   grep -q "^< 90 00  success  (" "$work/trace"; then
  ok "--trace=scsi shows the tunnel's commands under the APDU"
else
  failed "--trace=scsi: $(cat "$work/trace")"
fi

printf 'reset # expect 3B *\n00 A4 04 00 07 F0 54 41 4C 56 45 4E # expect 61xx\n00 84 00 00 00 # expect * 9000\n' \
  >"$work/script"
if out=$(timeout 30 "$talven" script "$work/script" 2>&1) && grep -q "(GET RESPONSE)" <<<"$out" &&
   grep -q "(Le from 6C)" <<<"$out"; then
  ok "script: GET RESPONSE and the Le from 6C over USB"
else
  failed "script: $out"
fi

if out=$(timeout 30 "$talven" read --select 0103 --length 600 2>&1) && [ "$(wc -l <<<"$out")" -eq 38 ]; then
  ok "read of 600 bytes in three commands"
else
  failed "read of 600 bytes: $out"
fi
exit $bad
