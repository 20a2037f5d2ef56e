# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: every native test program once under valgrind
# memcheck (the native build above), failing on any error or definite leak;
# as many at once as there are jobs (memcheck runs a program on one core).
echo "=== valgrind"
need_native
vg_failed=0
vg_passed=0
declare -A vg_pid_name=()
vg_collect() {   # waits for one program and counts it
  local pid rc
  wait -n -p pid "${!vg_pid_name[@]}"
  rc=$?
  if [ $rc -eq 0 ]; then
    vg_passed=$((vg_passed + 1))
  else
    echo "valgrind: ${vg_pid_name[$pid]} FAILED"; tail -40 "$build/valgrind.${vg_pid_name[$pid]}.log"
    vg_failed=$((vg_failed + 1))
  fi
  unset "vg_pid_name[$pid]"
}
while IFS=$'\t' read -r vg_name vg_command; do
  while [ ${#vg_pid_name[@]} -ge "$jobs" ]; do vg_collect; done
  (cd "$build/native" && eval "valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite $vg_command" \
     >"$build/valgrind.$vg_name.log" 2>&1) &
  vg_pid_name[$!]=$vg_name
done < <(cd "$build/native" && ctest --show-only=json-v1 -L valgrind 2>/dev/null | python3 -c '
import json, shlex, sys
for t in json.load(sys.stdin).get("tests", []):
    print(t["name"] + "\t" + " ".join(shlex.quote(a) for a in t["command"]))')
while [ ${#vg_pid_name[@]} -gt 0 ]; do vg_collect; done
[ $((vg_passed + vg_failed)) -gt 0 ] || vg_failed=1   # no program found is a failure too
count valgrind "$vg_passed" "$vg_failed"
