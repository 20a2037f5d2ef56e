#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds both targets and runs every test: the native suites, the Windows
# DLL's suites under 32-bit Wine (NT, 98 and ME kinds), the export and import
# checks. Installs what is missing first. Build trees go to ./build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh || exit 1
jobs=$(nproc)
build=${TALVEN_BUILD_DIR:-$root/build}
failed=0
passed=0
summary=()

run_suite() {   # name builddir cmake-args...
  local name=$1 dir=$2; shift 2
  echo "=== $name"
  if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed=$((failed + 1)); summary+=("$name: configure FAILED"); return
  fi
  if ! ninja -C "$dir" >"$dir.build.log" 2>&1; then
    tail -50 "$dir.build.log"; failed=$((failed + 1)); summary+=("$name: build FAILED"); return
  fi
  local out
  out=$(cd "$dir" && ctest -j "$jobs" --output-on-failure 2>&1)
  local rc=$?
  echo "$out" | grep -E 'tests passed|Test +#|FAILED|Failed' | tail -60
  local p f
  p=$(echo "$out" | sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 \1/p')
  if [ -n "$p" ]; then
    f=${p#* }; p=${p% *}; p=$((p - f))
  else
    p=0; f=1
  fi
  [ $rc -ne 0 ] && [ "$f" -eq 0 ] && f=1
  passed=$((passed + p)); failed=$((failed + f))
  summary+=("$name: $p passed, $f failed")
}

mkdir -p "$build"
run_suite native "$build/native"
run_suite windows "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
for extra in "$root"/scripts/test-suites.d/*.sh; do
  [ -f "$extra" ] && . "$extra"
done

echo "=== summary (${SECONDS}s)"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
