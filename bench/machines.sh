#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# machines.sh [BUILD_ROOT] [ROUNDS]: the crypto exports of the 32-bit DLL
# (32-bit Wine), the x64 DLL (64-bit Wine) and the native library, timed by
# crypto_calls_bench in one run: ROUNDS rounds (default 3), each running
# the three in turn, so that a change in the machine's load falls on all
# three alike; each figure is the median over the rounds of the program's
# median. Needs the build trees windows/, windows64/ and native/ of
# BUILD_ROOT (default ./build). Prints ns per call and the ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
for tree in windows windows64 native; do
  [ -f "$build/$tree/build.ninja" ] || { echo "no build tree $build/$tree" >&2; exit 2; }
  ninja -C "$build/$tree" crypto_calls_bench >/dev/null
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  TALVEN_WINE_ROOT=$build/windows/wine "$root/tests/wine/wine-run.sh" nt \
    "$build/windows/bench/crypto_calls_bench.exe" "$build/windows/release/TALVEN.dll" | tr -d '\r' >"$out/x86.$r"
  TALVEN_WINE_ROOT=$build/windows64/wine "$root/tests/wine/wine-run.sh" nt64 \
    "$build/windows64/bench/crypto_calls_bench.exe" "$build/windows64/release/TALVEN.dll" | tr -d '\r' >"$out/x64.$r"
  "$build/native/bench/crypto_calls_bench" >"$out/native.$r"
done
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
# Median over the rounds, per machine and case.
median() {   # machine: "name bytes ns" lines
  cat "$out/$1".* | awk '{k = $1 " " $2; v[k] = v[k] " " $3} END {for (k in v) print k, v[k]}' |
    while read -r name bytes values; do
      printf '%s %s %s\n' "$name" "$bytes" "$(tr ' ' '\n' <<<"$values" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')"
    done | sort
}
join -j1 <(median x86 | awk '{print $1 "/" $2, $3}') <(median x64 | awk '{print $1 "/" $2, $3}') |
  join -j1 - <(median native | awk '{print $1 "/" $2, $3}') |
  awk 'BEGIN {printf "%-16s %12s %12s %12s %9s %12s\n", "case (bytes)", "x86 DLL ns", "x64 DLL ns", "native ns", "x86/x64", "x64/native"}
       {printf "%-16s %12.1f %12.1f %12.1f %9.2f %12.2f\n", $1, $2, $3, $4, $2 / $3, $3 / $4}'
