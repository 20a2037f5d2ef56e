# SPDX-License-Identifier: BSD-3-Clause
# talven list --atr and talven monitor on the USB reader: list --atr resets
# the card and shows its ATR; monitor reports the reader present, then gone
# when the gadget is unbound (gadget-up.sh down) and arrived when it is bound
# again, from the kernel's uevents, time-stamped, and ends at SIGINT. Every
# wait is on the monitor's own output, bounded.
set -u
. tests/guest/lib/drives.sh
[ -x "$talven" ] || { echo "skip: no native build"; exit 77; }
reader_up
monitor=
trap '[ -n "$monitor" ] && kill "$monitor" 2>/dev/null; gadget/gadget-up.sh down >/dev/null 2>&1' EXIT

expect 0 "^USB1   $reader +available +SIMREAD .*  ATR 3B 02 14 50$" -- "$talven" list --atr
expect 0 '"card":"present","atr":"3B021450"' -- "$talven" --json list --atr

wait_for() {   # extended pattern, count: until the monitor printed that many such lines (30 s at most)
  local until=$((SECONDS + 30))
  while [ $SECONDS -lt $until ]; do
    [ "$(grep -cE -- "$1" "$work/monitor")" -ge "$2" ] && return 0
    kill -0 "$monitor" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
"$talven" --json monitor >"$work/monitor" 2>"$work/monitor.err" &
monitor=$!
check "monitor: the reader present at $reader" wait_for "\"event\":\"present\",\"reader\":\"USB1\".*\"node\":\"$reader\"" 1
gadget/gadget-up.sh down
check "monitor: the reader left when the gadget was unbound" wait_for "\"event\":\"left\",\"reader\":\"USB1\"" 1
expect 6 "no reader" -- "$talven" list --atr
reader_up
check "monitor: the reader arrived when it was bound again" wait_for "\"event\":\"arrived\",\"reader\":\"USB1\".*\"node\":\"$reader\"" 1
kill -INT "$monitor"
wait "$monitor"; rc=$?
monitor=
check "monitor ends at SIGINT with exit 0 ($rc; $(cat "$work/monitor.err"))" test "$rc" -eq 0
cat "$work/monitor"
check "monitor: time stamps on every line" bash -c "! grep -vE '^\\{\"time\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z\",' '$work/monitor'"
expect 0 "ATR 3B 02 14 50" -- "$talven" list --atr
finish
