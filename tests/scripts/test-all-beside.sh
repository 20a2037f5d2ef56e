#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# test-all-beside.sh SOURCE_DIR: scripts/test-all.sh on stand-in suites in a
# scratch copy. With a guest suite, the suites named beside it (here lint
# and packages, wherever they stand in the order) run while the guest runs, at
# the idle priority, each once, and their results count, a failure too; with
# TALVEN_BESIDE_GUEST= every suite runs in turn.
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() { echo "FAILED: $*"; bad=1; }

mkdir -p "$work/scripts/test-suites.d"
cp "$src/scripts/test-all.sh" "$work/scripts/"
printf '#!/bin/bash\nexit 0\n' >"$work/scripts/setup.sh"
chmod +x "$work/scripts/"*.sh
d=$work/scripts/test-suites.d
# Each stand-in notes its name and scheduling policy. A beside suite waits
# for the guest to be running and tells it so; the guest, when beside suites
# are expected, waits (bounded) until both have.
cat >"$d/10-first.sh" <<'S'
echo "first $(chrt -p $BASHPID | sed -n 's/.*policy: //p')" >>"$build/order"; count first 1 0
S
for s in 30-lint 55-packages; do
  name=${s#*-}
  cat >"$d/$s.sh" <<S
echo "$name \$(chrt -p \$BASHPID | sed -n 's/.*policy: //p')" >>"\$build/order"
if [ -n "\${EXPECT_BESIDE:-}" ]; then
  for _ in \$(seq 100); do [ -f "\$build/guest-running" ] && break; sleep 0.1; done
  [ -f "\$build/guest-running" ] && touch "\$build/beside-$name"
fi
if [ $name = packages ]; then count $name 0 1; else count $name 1 0; fi
S
done
cat >"$d/50-guest.sh" <<'S'
echo "guest $(chrt -p $BASHPID | sed -n 's/.*policy: //p')" >>"$build/order"
touch "$build/guest-running"
if [ -n "${EXPECT_BESIDE:-}" ]; then
  for _ in $(seq 100); do [ -f "$build/beside-lint" ] && [ -f "$build/beside-packages" ] && break; sleep 0.1; done
fi
rm "$build/guest-running"
count guest 1 0
S
cat >"$d/60-last.sh" <<'S'
echo "last $(chrt -p $BASHPID | sed -n 's/.*policy: //p')" >>"$build/order"; count last 1 0
S

run() {   # NAME=VALUE... [-- SUITE...]: test-all.sh in a fresh build folder
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  rm -rf "$work/build"
  set +e
  out=$(cd "$work" && env "${envs[@]}" bash scripts/test-all.sh "$@" 2>&1)
  rc=$?
  set -e
}

run EXPECT_BESIDE=1 "TALVEN_BESIDE_GUEST=lint packages"
[ "$rc" -ne 0 ] || fail "a failing suite beside the guest left the run passing"
[ "$(tail -1 <<<"$out")" = "4 passed, 1 failed" ] || fail "beside: totals '$(tail -1 <<<"$out")'"
for name in first lint guest packages last; do
  [ "$(grep -c "^$name " "$work/build/order")" = 1 ] || fail "beside: $name did not run exactly once"
done
for name in lint packages; do
  [ -f "$work/build/beside-$name" ] || fail "beside: $name did not run while the guest ran"
  grep -qx "$name SCHED_IDLE" "$work/build/order" || fail "beside: $name is not at the idle priority"
done
grep -qx "guest SCHED_OTHER" "$work/build/order" || fail "beside: the guest suite is not at the normal priority"
grep -q "^packages (beside guest) .* 0 passed, 1 failed" <<<"$out" || fail "beside: the summary lacks the packages line"

run TALVEN_BESIDE_GUEST=
[ "$(tail -1 <<<"$out")" = "4 passed, 1 failed" ] || fail "in turn: totals '$(tail -1 <<<"$out")'"
[ "$(cut -d' ' -f1 "$work/build/order" | tr '\n' ' ')" = "first lint guest packages last " ] ||
  fail "in turn: order $(tr '\n' ' ' <"$work/build/order")"
! grep -q SCHED_IDLE "$work/build/order" || fail "in turn: a suite ran at the idle priority"

# Without the guest, a suite named beside it runs in its place, normally.
run EXPECT_BESIDE= "TALVEN_BESIDE_GUEST=lint packages" -- packages last
[ "$(tail -1 <<<"$out")" = "1 passed, 1 failed" ] || fail "alone: totals '$(tail -1 <<<"$out")'"
[ "$(tr '\n' ' ' <"$work/build/order")" = "packages SCHED_OTHER last SCHED_OTHER " ] ||
  fail "alone: $(tr '\n' ' ' <"$work/build/order")"
exit $bad
