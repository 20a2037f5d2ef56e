#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds and runs the tests, suite by suite. Every file
# scripts/test-suites.d/NN-NAME.sh is the suite NAME; they run in NN order.
#   scripts/test-all.sh               every suite
#   scripts/test-all.sh SUITE...      only these (e.g. native lint)
#   scripts/test-all.sh --list        the suites' names
# Installs what is missing first (scripts/setup.sh, once). Build trees go to
# ./build, or $TALVEN_BUILD_DIR; a suite builds the trees it needs (a no-op
# when they are up to date), so each runs alone on existing trees. Every
# test's scratch files go to BUILD/tmp, never /tmp. The summary gives each
# suite's time; its last line is "N passed, N failed". Exit 0 when nothing
# failed. In a run with the guest, some suites run beside it (below).
#
# A suite file is sourced by this script. It may use:
#   run_suite NAME DIR [CMAKE-ARG...] [-- CTEST-ARG...]
#                       configure (warnings as errors), build, run ctest, count
#   build_tree DIR [CMAKE-ARG...]   configure and build only; 1 on failure
#   TALVEN_SUITE_TARGETS="T..."      (before either) build only these targets
#   need_native, need_windows, need_windows64   the trees, built when needed
#   count NAME PASSED FAILED [NOTE] add results to the totals and summary
#   in_parallel DONE < LINES        "NAME<TAB>COMMAND" lines, $jobs at once
#   $root $build $jobs $native_args $windows_args $windows64_args
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
suites_dir=$root/scripts/test-suites.d

suite_name() { local b; b=$(basename "$1" .sh); echo "${b#[0-9]*-}"; }

if [ "${1:-}" = "--list" ]; then
  for f in "$suites_dir"/*.sh; do suite_name "$f"; done
  exit 0
fi

selected=()
for want in "$@"; do
  found=
  for f in "$suites_dir"/*.sh; do
    [ "$(suite_name "$f")" = "$want" ] && found=$f
  done
  [ -n "$found" ] || { echo "test-all.sh: no suite '$want' (scripts/test-all.sh --list)" >&2; exit 2; }
  selected+=("$found")
done
if [ ${#selected[@]} -eq 0 ]; then
  selected=("$suites_dir"/*.sh)
else
  # Named suites run in the directory's order, each once.
  mapfile -t selected < <(printf '%s\n' "${selected[@]}" | sort -u)
fi

scripts/setup.sh || exit 1
jobs=${TALVEN_JOBS:-$(nproc)}
build=${TALVEN_BUILD_DIR:-$root/build}
mkdir -p "$build/tmp"
# Scratch files of everything below (tests, scripts, compilers) stay in the
# build tree.
export TMPDIR=$build/tmp TALVEN_TEST_TMPDIR=$build/tmp
# The native and the 32-bit Windows trees are built as users and packagers
# build a release (-O3); the sanitizer trees and the x64 Windows tree in the
# default type, so that each build type is built (warnings as errors) and
# tested by both compilers.
native_args=(-DTALVEN_WERROR=ON -DCMAKE_BUILD_TYPE=Release)
windows64_args=(-DTALVEN_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake")
# The kit's x64 half comes from the x64 tree (built first) rather than from
# a second x64 build inside the 32-bit tree.
windows_args=(-DTALVEN_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
  -DTALVEN_KIT_X64_TREE="$build/windows64")
failed=0
passed=0
summary=()

# Configures DIR (quick when nothing changed) and builds it. Logs beside
# it: DIR.configure.log, DIR.build.log. One build of a tree at a time (a
# suite beside the guest asks for the same trees as the guest suite).
build_tree() {   # dir cmake-args...
  local dir=$1 lock rc=0; shift
  mkdir -p "$(dirname "$dir")"
  exec {lock}>"$dir.lock"
  flock "$lock"
  # shellcheck disable=SC2086 # a list of target names
  if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; rc=1
  elif ! ninja -C "$dir" -j "$jobs" ${TALVEN_SUITE_TARGETS:-} >"$dir.build.log" 2>&1; then
    grep -E -A12 'error|FAILED' "$dir.build.log" | head -60; rc=1
  fi
  exec {lock}>&-
  return $rc
}

need_native() { build_tree "$build/native" "${native_args[@]}" || { count native-build 0 1 "build FAILED"; return 1; }; }
need_windows64() { build_tree "$build/windows64" "${windows64_args[@]}" || { count windows64-build 0 1 "build FAILED"; return 1; }; }
need_windows() {
  need_windows64 || return 1
  build_tree "$build/windows" "${windows_args[@]}" || { count windows-build 0 1 "build FAILED"; return 1; }
}

# in_parallel DONE < LINES: runs each line "NAME<TAB>COMMAND" (COMMAND by
# eval, in a subshell, standard input closed), as many at once as there are
# jobs, and calls DONE NAME STATUS in this shell as each ends.
in_parallel() {   # done-function
  local done=$1 name command
  local -A running=()
  while IFS=$'\t' read -r name command; do
    while [ ${#running[@]} -ge "$jobs" ]; do in_parallel_reap; done
    (eval "$command") </dev/null &
    running[$!]=$name
  done
  while [ ${#running[@]} -gt 0 ]; do in_parallel_reap; done
}
in_parallel_reap() {   # waits for one of in_parallel's running jobs
  local pid rc
  wait -n -p pid "${!running[@]}"
  rc=$?
  "$done" "${running[$pid]}" $rc
  unset "running[$pid]"
}

count() {   # name passed failed [note]
  passed=$((passed + $2)); failed=$((failed + $3))
  summary+=("$1: $2 passed, $3 failed${4:+ ($4)}")
}

run_suite() {   # name dir cmake-args... [-- ctest-args...]
  local name=$1 dir=$2; shift 2
  local cmake_args=() ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_args=("$@")
  echo "=== $name"
  if ! build_tree "$dir" -DTALVEN_WERROR=ON "${cmake_args[@]}"; then
    count "$name" 0 1 "build FAILED"; return
  fi
  local out rc p f
  out=$(cd "$dir" && ctest -j "$jobs" --output-on-failure "${ctest_args[@]}" 2>&1)
  rc=$?
  echo "$out" | grep -E 'tests passed|Test +#|FAILED|Failed' | tail -60
  p=$(echo "$out" | sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p')
  if [ -n "$p" ]; then
    f=${p#* }; p=${p% *}; p=$((p - f))
  else
    p=0; f=1
  fi
  [ $rc -ne 0 ] && [ "$f" -eq 0 ] && f=1
  count "$name" "$p" "$f"
}

timings=()
run_one() {   # suite-file: runs it here and adds its time to the summary
  local name start first p0 f0
  name=$(suite_name "$1")
  start=$SECONDS first=${#summary[@]} p0=$passed f0=$failed
  . "$1"
  cd "$root"
  timings+=("$name|$((SECONDS - start))|$((passed - p0))|$((failed - f0))|$first|${#summary[@]}")
}

# Suites that share nothing with the guest (no device, no fixed port, their
# own scratch folders) run beside the guest suite, at the idle scheduling
# priority: the emulated guest keeps about one core of two busy and takes
# the CPU back whenever it wants it. Each runs in a subshell, its output held
# back and printed, with its results, when the guest suite has ended.
# TALVEN_BESIDE_GUEST="" runs every suite in turn. (The packages suite beside
# it too gained nothing on two cores: what the guest leaves, lint fills.)
beside_guest=" ${TALVEN_BESIDE_GUEST-lint} "
guest_selected=
for file in "${selected[@]}"; do [ "$(suite_name "$file")" = guest ] && guest_selected=1; done
deferred=() beside_pids=()
declare -A is_beside=()
if [ -n "$guest_selected" ]; then
  for file in "${selected[@]}"; do
    if [[ "$beside_guest" == *" $(suite_name "$file") "* ]]; then
      deferred+=("$file") is_beside[$file]=1
    fi
  done
fi
start_beside() {   # starts the deferred suites
  local file name
  for file in "${deferred[@]}"; do
    name=$(suite_name "$file")
    rm -f "$build/beside.$name.result"
    (
      chrt --idle -p 0 $BASHPID >/dev/null 2>&1 || renice -n 19 -p $BASHPID >/dev/null
      passed=0 failed=0 summary=() timings=()
      run_one "$file"
      { echo "$passed $failed"; echo "${timings[0]}"; printf '%s\n' "${summary[@]}"; } >"$build/beside.$name.result"
    ) >"$build/beside.$name.log" 2>&1 </dev/null &
    beside_pids+=($!)
  done
}
end_beside() {   # waits for them and adds their output and results
  local file name p f t line i=0
  for file in "${deferred[@]}"; do
    name=$(suite_name "$file")
    wait "${beside_pids[$i]}"
    i=$((i + 1))
    echo "=== (beside the guest) $name"
    cat "$build/beside.$name.log"
    if { read -r p f && read -r t; } <"$build/beside.$name.result" 2>/dev/null; then
      local first=${#summary[@]}
      while IFS= read -r line; do summary+=("$line"); done < <(tail -n +3 "$build/beside.$name.result")
      passed=$((passed + p)) failed=$((failed + f))
      IFS='|' read -r name t p f _ _ <<<"$t"
      timings+=("$name (beside guest)|$t|$p|$f|$first|${#summary[@]}")
    else
      count "$name" 0 1 "ended without results"
      timings+=("$name (beside guest)|0|0|1|$((${#summary[@]} - 1))|${#summary[@]}")
    fi
  done
  deferred=()
}

for file in "${selected[@]}"; do
  name=$(suite_name "$file")
  # A suite beside the guest runs with it, wherever it stands in the order.
  [ -n "${is_beside[$file]:-}" ] && continue
  if [ "$name" = guest ]; then
    start_beside
    run_one "$file"
    end_beside
  else
    run_one "$file"
  fi
done

echo "=== summary (${SECONDS}s)"
for t in "${timings[@]}"; do
  IFS='|' read -r name took p f from to <<<"$t"
  printf '%-24s %4ss  %s passed, %s failed\n' "$name" "$took" "$p" "$f"
  for ((i = from; i < to; i++)); do echo "    ${summary[$i]}"; done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
