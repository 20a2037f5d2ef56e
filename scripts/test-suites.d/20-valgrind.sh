# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: every native test program once under valgrind
# memcheck (the native build above), failing on any error or definite leak.
echo "=== valgrind"
need_native
vg_failed=0
vg_passed=0
while IFS=$'\t' read -r vg_name vg_command; do
  if (cd "$build/native" && eval "valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite $vg_command" \
        >"$build/valgrind.$vg_name.log" 2>&1); then
    vg_passed=$((vg_passed + 1))
  else
    echo "valgrind: $vg_name FAILED"; tail -40 "$build/valgrind.$vg_name.log"; vg_failed=$((vg_failed + 1))
  fi
done < <(cd "$build/native" && ctest --show-only=json-v1 -L valgrind 2>/dev/null | python3 -c '
import json, shlex, sys
for t in json.load(sys.stdin).get("tests", []):
    print(t["name"] + "\t" + " ".join(shlex.quote(a) for a in t["command"]))')
count valgrind "$vg_passed" "$vg_failed"
