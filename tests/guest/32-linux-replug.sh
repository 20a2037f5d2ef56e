# SPDX-License-Identifier: BSD-3-Clause
# Unplugging the USB reader in the middle of a loop of 1,000 exchanges: the
# exchange under way fails (FFFF) within the time-out, with no crash or
# hang, and after the reader is plugged in again the same process finds it
# with CT_open and exchanges again.
set -u
. tests/guest/lib/drives.sh
[ -x "$build/tests/native/real_reader_helper" ] || { echo "skip: no native build"; exit 77; }
reader_up
trap 'gadget/gadget-up.sh down >/dev/null 2>&1' EXIT

"$build/tests/native/real_reader_helper" replug-loop 1000 "$work/progress" >"$work/loop.out" 2>&1 &
loop=$!
# The helper replaces the progress file by a rename, so each read sees a whole
# count; the check uses the count the wait saw, not a second read.
progress() { local p; p=$(cat "$work/progress" 2>/dev/null); echo "${p:-0}"; }
done_before=0
until=$((SECONDS + 60))
while [ $SECONDS -lt $until ] && kill -0 "$loop" 2>/dev/null; do
  done_before=$(progress)
  [ "$done_before" -ge 100 ] && break
  sleep 0.1
done
check "the loop runs ($done_before exchanges)" test "$done_before" -ge 100
gadget/gadget-up.sh down
until=$((SECONDS + 30))
while [ $SECONDS -lt $until ] && ! grep -q failed "$work/loop.out"; do sleep 0.2; done
cat "$work/loop.out"
check "the exchange under way failed with FFFF" grep -Eq 'exchange [0-9]+ failed with FFFF' "$work/loop.out"
ms=$(sed -n 's/.*failed with FFFF after \([0-9]*\) ms/\1/p' "$work/loop.out")
# The request's time-out is 10 s, and a send that failed is followed by a
# 2-second pause before the status is read.
check "it failed within the time-out (${ms:-?} ms)" test "${ms:-99999}" -le 12500
check "the process is still running" kill -0 "$loop"

reader_up
until=$((SECONDS + 90))
while [ $SECONDS -lt $until ] && kill -0 "$loop" 2>/dev/null; do sleep 0.2; done
if kill -0 "$loop" 2>/dev/null; then kill -9 "$loop"; bad "the loop did not end after the replug"; fi
wait "$loop"
rc=$?
cat "$work/loop.out"
check "found again and exchanged after the replug (exit $rc)" test "$rc" -eq 0
check "reopened by CT_open" grep -q "reopened after" "$work/loop.out"
finish
