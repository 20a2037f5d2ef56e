#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# The simulated cards' state file (--sim-state) of the built program: a
# SIGINT during a script keeps every UPDATE BINARY the card answered and
# leaves no lock file; ping and --json runs stopped so show what was done;
# a state file that cannot be read, or holds garbage, is an error (exit 9)
# that changes nothing; the file keeps its mode.
#   tool_state_test.sh TALVEN
set -uo pipefail
talven=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-state-test-XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
hex4() { printf '%04X' "$1"; }

# A script of UPDATE BINARY commands, each writing its own line number at
# offset 0 of EF 0102. Its output (several MB) goes into a pipe this test
# reads only after the signal: the program blocks on the full pipe, so it is
# surely in the middle of the script when SIGINT comes.
lines=60000
{
  echo "00 A4 00 0C 02 01 02"
  for ((n = 2; n <= lines; n++)); do printf '00 D6 00 00 02 %02X %02X\n' $((n >> 8)) $((n & 255)); done
} >"$work/updates.script"
state=$work/state
mkfifo "$work/out.fifo"
"$talven" --simulate --sim-state "$state" script "$work/updates.script" >"$work/out.fifo" 2>"$work/err" &
pid=$!
exec 3<"$work/out.fifo"
head -c 100000 <&3 >/dev/null   # the run is under way
kill -INT "$pid"
cat <&3 >"$work/out"
exec 3<&-
wait "$pid"; rc=$?; pid=
[ "$rc" -eq 130 ] || fail "SIGINT during a script: exit $rc, wanted 130: $(cat "$work/err")"
last=$(grep -E '^[0-9]+ < 90 00' "$work/out" | tail -1 | cut -d' ' -f1)
if [ -z "$last" ]; then
  fail "no answered line in the output after the signal: $(tail -3 "$work/out")"
else
  grep -qx "talven: interrupted by SIGINT after $last of $lines lines (0 unexpected)" "$work/err" ||
    fail "the message does not name the last line answered ($last): $(cat "$work/err")"
  grep -qx "$last of $lines lines run, 0 unexpected" "$work/out" || fail "no totals: $(tail -1 "$work/out")"
  grep -q "^USB1 EF 0102 $(hex4 "$last")02030405" "$state" ||
    fail "line $last's UPDATE BINARY is not in the state: $(grep 0102 "$state")"
fi
[ "$(ls "$work" | grep -c '^state')" -eq 1 ] || fail "files beside the state: $(ls "$work")"

# ping stopped by SIGTERM, --json: the statistics object, then the error
# object. The trace on standard error is the pipe that holds the run.
mkfifo "$work/err.fifo"
"$talven" --simulate --json --trace ping -n 1000000 >"$work/out" 2>"$work/err.fifo" &
pid=$!
exec 3<"$work/err.fifo"
head -c 100000 <&3 >/dev/null
kill -TERM "$pid"
cat <&3 >"$work/err"
exec 3<&-
wait "$pid"; rc=$?; pid=
[ "$rc" -eq 130 ] || fail "SIGTERM during ping: exit $rc, wanted 130"
grep -q '"complete":false' "$work/out" || fail "ping --json after SIGTERM: no statistics: $(cat "$work/out")"
tail -1 "$work/err" | grep -Eq '^\{"error":"interrupted by SIGTERM after [0-9]+ of 1000000 exchanges","exit":130\}$' ||
  fail "ping --json after SIGTERM: no error object: $(tail -1 "$work/err")"

# A state file of garbage: exit 9, the line by number with its bytes
# escaped (no raw bytes reach the terminal), and the file as it was.
printf 'USB1 EF 0101 41\n\033]0;owned\007\001\377\n' >"$work/garbage"
chmod 0604 "$work/garbage"
cp -p "$work/garbage" "$work/garbage.before"
TMPDIR=$work "$talven" --simulate --sim-state "$work/garbage" write --select 0101 42 >"$work/out" 2>"$work/err"
rc=$?
ls "$work" | grep -q '^talven-markers-' && fail "garbage state: the run's marker directory was left behind"
[ "$rc" -eq 9 ] || fail "garbage state: exit $rc, wanted 9"
grep -qx 'talven: bad line 2 in .*garbage (not USBn EF xxxx HEX): \\x1B\]0;owned\\x07\\x01\\xFF' "$work/err" ||
  fail "garbage state: message $(od -c "$work/err" | head -3)"
LC_ALL=C grep -q '[^[:print:]]' "$work/err" && fail "garbage state: raw bytes on stderr"
[ ! -s "$work/out" ] || fail "garbage state: the command ran: $(cat "$work/out")"
cmp -s "$work/garbage" "$work/garbage.before" || fail "garbage state: the file changed"
[ "$(stat -c %a "$work/garbage")" = 604 ] || fail "garbage state: mode $(stat -c %a "$work/garbage")"

# A state file that exists but cannot be read (another user's, mode 0600):
# exit 9, and neither the file nor its mode changes. Root reads any file, so
# the run is made as nobody.
printf 'USB1 EF 0101 41\n' >"$work/private"
chmod 0600 "$work/private"
cp -p "$work/private" "$work/private.before"
as_other=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 0777 "$work"
  # Its private marker directory goes where that user may write.
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR="$work")
fi
if [ "$(id -u)" -ne 0 ] || "${as_other[@]}" true 2>/dev/null; then
  [ "$(id -u)" -ne 0 ] && chmod 0000 "$work/private"
  "${as_other[@]}" "$talven" --simulate --sim-state "$work/private" write --select 0101 42 >"$work/out" 2>"$work/err"
  rc=$?
  [ "$(id -u)" -ne 0 ] && chmod 0600 "$work/private"
  [ "$rc" -eq 9 ] || fail "unreadable state: exit $rc, wanted 9: $(cat "$work/err")"
  grep -q "cannot open .*private: Permission denied" "$work/err" || fail "unreadable state: $(cat "$work/err")"
  cmp -s "$work/private" "$work/private.before" || fail "unreadable state: the file changed"
  [ "$(stat -c %a "$work/private")" = 600 ] || fail "unreadable state: mode $(stat -c %a "$work/private")"
  [ "$(ls "$work" | grep -c '^private')" -eq 2 ] || fail "files beside the state: $(ls "$work")"
  chmod 0700 "$work"
else
  echo "note: no other user to run as; the unreadable-state check was skipped"
fi

# A state file replaced by a run keeps its mode; a link is not followed.
chmod 0640 "$state"
"$talven" --simulate --sim-state "$state" write --select 0101 43 >/dev/null 2>"$work/err" ||
  fail "write with a state file: $(cat "$work/err")"
[ "$(stat -c %a "$state")" = 640 ] || fail "the replaced state file has mode $(stat -c %a "$state")"
ln -s "$state" "$work/link"
cp "$state" "$work/state.before"
"$talven" --simulate --sim-state "$work/link" write --select 0101 44 >/dev/null 2>"$work/err"
rc=$?
[ "$rc" -eq 9 ] && grep -q "symbolic link" "$work/err" || fail "a linked state file: exit $rc: $(cat "$work/err")"
[ -L "$work/link" ] && cmp -s "$state" "$work/state.before" || fail "a linked state file was replaced"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all state-file and interrupt checks passed"
