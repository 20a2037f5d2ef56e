# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: every native test program once under valgrind
# memcheck (the native build above), failing on any error or definite leak;
# as many at once as there are jobs (memcheck runs a program on one core).
echo "=== valgrind"
need_native
vg_failed=0
vg_passed=0
vg_done() {   # name status
  if [ "$2" -eq 0 ]; then
    vg_passed=$((vg_passed + 1))
  else
    echo "valgrind: $1 FAILED"; tail -40 "$build/valgrind.$1.log"; vg_failed=$((vg_failed + 1))
  fi
}
# The longest first (by ctest's record of each test's time, when the native
# suite has run): the one long program then runs beside the short ones
# instead of after them.
in_parallel vg_done < <(cd "$build/native" && ctest --show-only=json-v1 -L valgrind 2>/dev/null | python3 -c '
import json, shlex, sys
vg = "valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite"
cost = {}
try:
    for line in open("Testing/Temporary/CTestCostData.txt"):
        if line.startswith("---"):
            break
        name, _, seconds = line.split()
        cost[name] = float(seconds)
except (OSError, ValueError):
    pass
tests = json.load(sys.stdin).get("tests", [])
for t in sorted(tests, key=lambda t: -cost.get(t["name"], 0.0)):
    name, command = t["name"], " ".join(shlex.quote(a) for a in t["command"])
    print(f"{name}\tcd \"$build/native\" && {vg} {command} >\"$build/valgrind.{name}.log\" 2>&1")')
[ $((vg_passed + vg_failed)) -gt 0 ] || vg_failed=1   # no program found is a failure too
count valgrind "$vg_passed" "$vg_failed"
