#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Simulated readers that change under a running program: --simulate up to
# 19 readers, list --atr (an ATR, "no card"), talven sim remove|insert|
# unplug|plug acting on the folder of TALVEN_SIM_DIR, and talven monitor
# seeing readers leave and arrive, with time stamps and --json, ended by
# SIGINT. Every wait is on the monitor's own output, bounded.
#   sim_readers_test.sh TALVEN
set -uo pipefail
talven=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-sim-readers-XXXXXX")
monitor_pid=
cleanup() {
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TALVEN_SIM_DIR=$work/sim
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {   # what, command...
  local what=$1; shift
  "$@" || fail "$what"
}

# --simulate: 19 readers at most, said when exceeded.
out=$("$talven" --simulate=19 list 2>&1)
check "--simulate=19 lists 19 readers: $out" [ "$(grep -c '^USB[0-9]* *available' <<<"$out")" -eq 19 ]
check "--simulate=19: the last is USB19" grep -q '^USB19 ' <<<"$out"
"$talven" --simulate=20 list >"$work/out" 2>&1; rc=$?
check "--simulate=20 is a usage error ($rc): $(cat "$work/out")" [ "$rc" -eq 2 ]
check "--simulate=20 names the limit" grep -q '19' "$work/out"

# list --atr: every card reset; a card taken out reads "no card".
out=$("$talven" --simulate=3 list --atr)
check "list --atr shows each ATR: $out" [ "$(grep -c 'ATR 3B 02 14 50$' <<<"$out")" -eq 3 ]
out=$("$talven" sim remove USB2)
check "sim remove: $out" [ "$out" = "USB2 card out" ]
check "the removal file is there" [ -e "$TALVEN_SIM_DIR/USB2.removed" ]
out=$("$talven" --simulate=3 list --atr)
check "list --atr: USB2 has no card: $out" grep -q '^USB2 .*  no card$' <<<"$out"
check "list --atr: USB1 and USB3 still answer: $out" [ "$(grep -c 'ATR 3B 02 14 50$' <<<"$out")" -eq 2 ]
json=$("$talven" --simulate=3 list --atr --json)
check "list --atr --json: $json" python3 -c '
import json, sys
r = json.loads(sys.argv[1])["readers"]
assert [x["card"] for x in r] == ["present", "absent", "present"], r
assert r[0]["atr"] == "3B021450" and r[1]["atr"] is None and r[1]["problem"] == "no card", r
' "$json"
"$talven" --simulate=3 atr -r USB2 >/dev/null 2>&1; rc=$?
check "a reset without the card is a tunnel failure (exit $rc)" [ "$rc" -eq 8 ]
out=$("$talven" sim insert USB2 --json)
check "sim insert --json: $out" [ "$out" = '{"readers":[{"reader":"USB2","card":"in","plugged":true}]}' ]
out=$("$talven" --simulate=3 atr -r USB2)
check "back in, the card answers: $out" [ "$out" = "3B 02 14 50" ]
"$talven" sim eject USB1 >/dev/null 2>&1; rc=$?
check "sim with an unknown action is a usage error" [ "$rc" -eq 2 ]
(unset TALVEN_SIM_DIR; "$talven" sim remove >/dev/null 2>&1); rc=$?
check "sim without TALVEN_SIM_DIR is a usage error" [ "$rc" -eq 2 ]

# monitor: the readers present, then one unplugged and plugged in again.
wait_for() {   # file, extended pattern, count: until the file holds that many matching lines (10 s at most)
  for _ in $(seq 200); do
    [ "$(grep -cE -- "$2" "$1")" -ge "$3" ] && return 0
    kill -0 "$monitor_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
"$talven" --simulate=3 monitor --json >"$work/monitor" 2>"$work/monitor.err" &
monitor_pid=$!
check "monitor: three readers present" wait_for "$work/monitor" '"event":"present"' 3
"$talven" sim unplug USB2 >/dev/null
check "monitor: USB2 left" wait_for "$work/monitor" '"event":"left","reader":"USB2"' 1
out=$("$talven" --simulate=3 list)
check "list while USB2 is unplugged shows two readers: $out" [ "$(grep -c available <<<"$out")" -eq 2 ]
"$talven" sim plug USB2 >/dev/null
check "monitor: USB2 arrived" wait_for "$work/monitor" '"event":"arrived","reader":"USB2"' 1
kill -INT "$monitor_pid"
wait "$monitor_pid"; rc=$?
monitor_pid=
check "monitor ends at SIGINT with exit 0 (got $rc; $(cat "$work/monitor.err"))" [ "$rc" -eq 0 ]
check "monitor: every line a JSON object with a time" python3 -c '
import json, sys
for line in open(sys.argv[1]):
    o = json.loads(line)
    assert o["time"].endswith("Z") and "T" in o["time"], o
    assert o["event"] in ("present", "left", "arrived"), o
' "$work/monitor"
check "monitor: nothing else arrived or left" [ "$(grep -cE '"event":"(left|arrived)"' "$work/monitor")" -eq 2 ]

# The text form: time stamp, event, reader.
"$talven" --simulate=1 monitor >"$work/monitor.txt" &
monitor_pid=$!
check "monitor (text): USB1 present" wait_for "$work/monitor.txt" \
  '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z  present  USB1  SIMREAD Card reader 2.10$' 1
kill -TERM "$monitor_pid"
wait "$monitor_pid"; rc=$?
monitor_pid=
check "monitor ends at SIGTERM with exit 0" [ "$rc" -eq 0 ]

[ "$failures" -eq 0 ] && echo "simulated readers: all passed"
exit $((failures > 0))
