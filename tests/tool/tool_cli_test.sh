#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# The built talven program from the shell: exit codes and outputs on the
# built-in simulated machine, nothing sent to the card on bad input (the
# simulation's APDU log), a reader held privately by another process, the
# demo script, and the retail MAC against OpenSSL.
#   tool_cli_test.sh TALVEN MARKER_HOLDER DEMO_SCRIPT
set -uo pipefail
talven=$1 holder=$2 demo=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-cli-test-XXXXXX")
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE STDOUT-PATTERN STDERR-PATTERN -- ARGS...: patterns are grep -E, "" for empty.
expect() {
  local code=$1 outpat=$2 errpat=$3; shift 4
  "$talven" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  local what="talven $*"
  [ "$rc" -eq "$code" ] || fail "$what: exit $rc, wanted $code; stderr: $(cat "$work/err")"
  if [ -z "$outpat" ]; then
    [ -s "$work/out" ] && fail "$what: unexpected output: $(cat "$work/out")"
  else
    grep -Eq -- "$outpat" "$work/out" || fail "$what: output lacks /$outpat/: $(cat "$work/out")"
  fi
  if [ -z "$errpat" ]; then
    [ -s "$work/err" ] && fail "$what: unexpected stderr: $(cat "$work/err")"
  else
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: wanted one error line: $(cat "$work/err")"
    grep -Eq -- "^talven: .*$errpat" "$work/err" || fail "$what: stderr lacks /$errpat/: $(cat "$work/err")"
  fi
}

log=$work/apdus.log
sim=(--simulate --sim-log "$log")

# Bad input: the right code, one line, and no APDU in the card's log.
expect 3 "" "odd number of hex digits" -- "${sim[@]}" apdu "00 A4 0"
expect 3 "" "'Q' at position 3" -- "${sim[@]}" apdu "00Q4000C"
expect 4 "" "at least CLA INS P1 P2" -- "${sim[@]}" apdu 00 A4 00 0C
expect 5 "" "USB1 to USB19" -- "${sim[@]}" apdu -r LPT1 00A4000C
expect 6 "" "fewer than 3 readers" -- --simulate=2 --sim-log "$log" apdu -r USB3 00A4000C
expect 2 "" "unknown option --bogus" -- "${sim[@]}" apdu --bogus 00A4000C
expect 4 "" "KEY has 7 bytes" -- des -e -k 0123456789ABCD 00
expect 4 "" "takes 16" -- retail-mac -k 0123456789ABCDEF 00
expect 3 "" "KEY: odd" -- tdes -e -k 0123456789ABCDEF0 00
expect 9 "" "cannot open" -- sha1 -f "$work/missing"
expect 9 "" "cannot read .*: Is a directory" -- sha1 -f "$work"
[ -s "$log" ] && fail "bad input reached the card: $(cat "$log")"

# Without --simulate the native build uses the system's readers: none in an
# empty sysfs (the machine's own devices are never reached from here). The
# markers go to the test's folder, not to the user's marker directory.
mkdir -p "$work/sysfs" "$work/system-markers"
export TALVEN_SYSFS_ROOT="$work/sysfs" TALVEN_DEV_DIR="$work/dev"
expect 6 "" "no reader found" -- --mutex-dir "$work/system-markers" atr
expect 6 "" "no reader found" -- --mutex-dir "$work/system-markers" list

# Good runs, and the log records what was sent.
expect 0 "^3B 02 14 50$" "" -- "${sim[@]}" atr
expect 0 "^< 90 00  success$" "" -- "${sim[@]}" apdu "00 A4 00 0C 02 01 01"
grep -qx "USB1 00 A4 00 0C 02 01 01" "$log" || fail "APDU log: $(cat "$log")"
expect 1 "^< 6A 82  file not found$" "card answered 6A 82 \(file not found\)" -- "${sim[@]}" apdu 00A4000C020777 00B0000001
[ "$(grep -c . "$log")" -eq 2 ] || fail "the APDU after the failing one was sent: $(cat "$log")"
expect 0 '^USB3   available  SIMREAD Card reader 2.10$' "" -- --simulate=3 list
expect 0 '"readers":\[\{"name":"USB1"' "" -- --simulate --json list
expect 0 "^Usage: talven read" "" -- read --help
expect 0 "^talven [0-9.]+ " "" -- --version
expect 0 "^A9993E364706816ABA3E25717850C26C9CD0D89D$" "" -- sha1 -f <(printf abc)

# Input in the manner of other smart-card tools: colons, 0x, the reader by number.
expect 0 "^< 44 65 6D 6F  90 00  success$" "" -- "${sim[@]}" apdu -r 1 00:A4:00:0C:02:01:01 0x00B0000004
# With --json an error is one JSON object on stderr, with the exit code in it.
"$talven" --json "${sim[@]}" apdu "00 A4 0" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 3 ] && [ ! -s "$work/out" ] &&
  grep -qx '{"error":"APDU 1: odd number of hex digits (5); every byte takes two","exit":3}' "$work/err" ||
  fail "JSON error: exit $rc, stderr $(cat "$work/err")"

# One state file, 32 runs at once, each updating its own 4 bytes of EF 0103:
# every update survives. Then a run of one reader keeps the others' files.
state=$work/state
pids=()
for i in $(seq 0 31); do
  "$talven" --simulate --sim-state "$state" write --select 0103 --offset $((i * 4)) "$(printf 'C0DE%04X' "$i")" \
    >/dev/null 2>"$work/par$i.err" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || fail "parallel run $i: exit $?: $(cat "$work/par$i.err")"
done
want=
for i in $(seq 0 31); do want+=$(printf 'C0DE%04X' "$i"); done
"$talven" --simulate --sim-state "$state" --json read --select 0103 --length 128 >"$work/out" 2>&1
grep -q "\"data\":\"$want\"" "$work/out" || fail "parallel updates lost: $(cat "$work/out")"
expect 0 "^wrote 2 bytes" "" -- --simulate=3 --sim-state "$state" write -r 3 --select 0101 BEEF
expect 0 "^wrote 1 bytes" "" -- --simulate --sim-state "$state" write --select 0101 77
grep -q '^USB3 EF 0101 BEEF' "$state" || fail "USB3's file was dropped: $(cat "$state")"
grep -q "^USB1 EF 0103 $want" "$state" || fail "USB1's EF 0103 changed: $(cat "$state")"
expect 0 "^0000  BE EF " "" -- --simulate=3 --sim-state "$state" read -r 3 --select 0101 --length 2

# A reader held in private mode by another process, through shared markers.
markers=$work/markers
mkdir -p "$markers"
mkfifo "$work/hold"
"$holder" "$markers" USB1 2 <"$work/hold" >"$work/holder.out" &
holder_pid=$!
exec 9>"$work/hold"
for _ in $(seq 300); do [ -s "$work/holder.out" ] && break; sleep 0.1; done
if [ "$(cat "$work/holder.out")" = "1" ]; then
  expect 7 "" "open in private mode in another process" -- --simulate --mutex-dir "$markers" atr
  expect 0 "^USB1   private    SIMREAD" "" -- --simulate --mutex-dir "$markers" list
  exec 9>&-
  wait "$holder_pid"; holder_pid=
  expect 0 "^3B 02 14 50$" "" -- --simulate --mutex-dir "$markers" --mode private atr
else
  fail "the marker holder did not open its reader: $(cat "$work/holder.out")"
fi

# A marker directory that is a link, or open to others, is refused with its
# own error (exit 17) naming it; list stops there instead of guessing.
ln -s "$markers" "$work/marker-link"
expect 17 "" "marker directory $work/marker-link is a symbolic link" -- --simulate --mutex-dir "$work/marker-link" list
expect 17 "" "marker directory $work/marker-link" -- --simulate --mutex-dir "$work/marker-link" atr
mkdir "$work/open-markers" && chmod 0777 "$work/open-markers"
expect 17 "" "marker directory $work/open-markers .*mode 0777.*refused" -- --simulate --mutex-dir "$work/open-markers" list
[ -z "$(ls -A "$work/open-markers")" ] || fail "files were made in a refused marker directory: $(ls -A "$work/open-markers")"

# The demo runs through on this build and reads back what it wrote.
if TALVEN_BIN=$talven "$demo" >"$work/demo.out" 2>&1; then
  grep -q "^0000  48 45 4C 4C 4F 2C 20 77 6F 72 6C 64 46 20 30 31  HELLO, worldF 01$" "$work/demo.out" ||
    fail "demo did not read back its update: $(cat "$work/demo.out")"
  grep -qx "3FA40E8A984D4815" "$work/demo.out" || fail "demo DES result"
else
  fail "demo failed: $(cat "$work/demo.out")"
fi

# Retail MAC (ISO/IEC 9797-1 algorithm 3, padding method 2) against
# OpenSSL's DES: CBC under K1 over the padded data, then D(K2), E(K1).
des() { openssl enc "$@" -provider legacy -provider default -nopad | xxd -p | tr -d '\n'; }
if echo 0000000000000000 | xxd -r -p | des -des-ecb -K 0000000000000000 >/dev/null 2>&1; then
  k1=0123456789ABCDEF k2=FEDCBA9876543210 iv=0011223344556677
  data=4E6F77206973207468652074696D6520666F7220616C6C
  padded=${data}80
  while [ $(( ${#padded} % 16 )) -ne 0 ]; do padded+=00; done
  last=$(echo "$padded" | xxd -r -p | des -des-cbc -K $k1 -iv $iv | tail -c 16)
  step=$(echo "$last" | xxd -r -p | des -d -des-ecb -K $k2)
  want=$(echo "$step" | xxd -r -p | des -des-ecb -K $k1 | head -c 8 | tr a-f A-F)
  expect 0 "^$want$" "" -- retail-mac -k $k1$k2 --iv $iv $data
else
  echo "note: OpenSSL without DES; retail MAC cross-check skipped"
fi

# A script from standard input, and an expectation that fails.
printf 'reset # expect 3B *\n00 84 00 00 00 # expect * 9000\n' >"$work/script"
if out=$("$talven" --simulate script <"$work/script" 2>"$work/err"); then
  grep -q "^2 > 00 84 00 00 08  (Le from 6C)$" <<<"$out" || fail "script from standard input: $out"
else
  fail "script from standard input: exit $?: $(cat "$work/err")"
fi
expect 11 "DID NOT HOLD" "line 1: expected 6A82" -- --simulate script - <<<"00A4000C020101 # expect 6A82"
expect 12 "^fault: TCK is missing" "malformed ATR: TCK is missing" -- atr --decode 3BE000008131FE45
"$talven" atr --json --decode 3BE000008131FE45 >"$work/out" 2>"$work/err"
[ $? -eq 12 ] && grep -q '"tck":"missing"' "$work/out" &&
  grep -qx '{"error":"malformed ATR: TCK is missing (a protocol other than T=0 is indicated)","exit":12}' "$work/err" ||
  fail "atr --json --decode of a malformed ATR: $(cat "$work/out" "$work/err")"
expect 0 "^TA3  FE  IFSC = 254 bytes$" "" -- atr --decode 3BE000008131FE45EB
expect 0 "^answer 90 00 \(success\): 5$" "" -- --simulate ping -n 5

# Bash completion made by the program: what a user gets on TAB.
complete_words() {   # WORDS... (the last is the one being completed)
  bash --norc --noprofile -c 'source <("$0" completion bash) || exit 1
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _talven; echo "${COMPREPLY[*]}"' "$talven" talven "$@"
}
check_completion() {   # WANTED WORDS...
  local wanted=$1; shift
  local got; got=$(complete_words "$@")
  [ "$got" = "$wanted" ] || fail "completion of '$*': '$got', wanted '$wanted'"
}
check_completion "ping" pi
check_completion "script sha1 sim" s
check_completion "--length" read --l
check_completion "--keep-going" --json script --k
check_completion "USB1 USB10 USB11 USB12 USB13 USB14 USB15 USB16 USB17 USB18 USB19" apdu -r USB1
check_completion "share private" atr --mode ""
check_completion "apdu scsi" atr --trace = ""
check_completion "scsi" atr --trace = s
check_completion "--decode" -r USB2 atr --d
check_completion "--count" ping --co
check_completion "bash" completion ""
mkdir -p "$work/comp" && touch "$work/comp/one.script"
check_completion "$work/comp/one.script" script "$work/comp/o"
check_completion "$work/comp/one.script" --reader = USB1 script "$work/comp/o"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all talven command-line checks passed"
