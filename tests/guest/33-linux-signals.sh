#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Signals during a loop of exchanges on the USB reader: handlers with and
# without SA_RESTART, stop and continue, thousands of them while 3,000 APDUs
# go out. Every exchange succeeds and the reader (talven-gadget's traffic
# log) receives each tunnel send exactly once: a signal interrupts only the
# wait for the completion, never resubmits the command.
set -u
. tests/guest/lib/drives.sh
helper=$build/tests/native/real_reader_helper
[ -x "$helper" ] || { echo "skip: no native build"; exit 77; }
reader_up
trap 'gadget/gadget-up.sh down >/dev/null 2>&1' EXIT
traffic=${TALVEN_GADGET_RUN:-/run/talven-gadget}/traffic.log
sends() { grep -c ' cb FE 02 ' "$traffic"; }
# Running, not yet a zombie (kill -0 succeeds on those too).
running() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null)
  state=${state%% *}
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

count=3000
before=$(sends)
"$helper" storm-loop $count >"$work/loop.out" 2>&1 &
loop=$!
until=$((SECONDS + 30))
while [ $SECONDS -lt $until ] && running "$loop" && ! grep -qx ready "$work/loop.out"; do sleep 0.05; done
check "the loop opened the reader" grep -qx ready "$work/loop.out"
storms=0
until=$((SECONDS + 120))
while [ $SECONDS -lt $until ] && running "$loop"; do
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -USR1 "$loop" 2>/dev/null; kill -USR2 "$loop" 2>/dev/null
    kill -STOP "$loop" 2>/dev/null; kill -CONT "$loop" 2>/dev/null
  done
  storms=$((storms + 10))
done
kill -CONT "$loop" 2>/dev/null
wait "$loop"
rc=$?
cat "$work/loop.out"
after=$(sends)
check "every exchange succeeded under $storms rounds of signals (exit $rc)" test "$rc" -eq 0
signals=$(sed -n 's/.* signals \([0-9]*\)$/\1/p' "$work/loop.out")
check "the handlers ran during the loop (${signals:-0} signals)" test "${signals:-0}" -ge 20
check "the reader received each of the $count tunnel sends once ($((after - before)) seen)" \
  test $((after - before)) -eq $count
finish
