#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets and runs one of them for a number of seconds,
# in BUILD/asan: the ASan+UBSan tree of the sanitizers suite, built by clang
# with fuzzing coverage (TALVEN_SANITIZE=fuzzer), which holds the tests and
# the fuzz targets:
#   scripts/fuzz.sh TARGET SECONDS        e.g. scripts/fuzz.sh fuzz_card_ops 600
#   scripts/fuzz.sh --build               only build
#   scripts/fuzz.sh --cmake-args          the tree's CMake options, one a line
# Targets: fuzz_hex_decode fuzz_crypto_text fuzz_card_ops fuzz_ct_open fuzz_pcsc_transmit fuzz_atr_decode fuzz_script_parse fuzz_card_state fuzz_gadget_bot.
# The seeds in fuzz/corpus/TARGET are read, never written; what the run finds
# goes to BUILD/fuzz-corpus/TARGET (kept between runs), a crashing input to
# BUILD/fuzz-artifacts/TARGET/, the log to BUILD/fuzz-logs/TARGET.log, where
# BUILD is $TALVEN_BUILD_DIR or ./build. Exit status: libFuzzer's (0 clean).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVEN_BUILD_DIR:-$root/build}
dir=$build/asan
tree_args=(-DTALVEN_SANITIZE=fuzzer -DTALVEN_BENCH=OFF -DTALVEN_WERROR=ON)
if [ "${1:-}" = "--cmake-args" ]; then
  printf '%s\n' "${tree_args[@]}"
  exit
fi
# The targets' scratch folders stay in the build tree.
mkdir -p "$build/tmp"
export TMPDIR=$build/tmp

build_fuzzers() {
  mkdir -p "$build"
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja "${tree_args[@]}" >"$build/fuzz.configure.log" 2>&1 ||
      { cat "$build/fuzz.configure.log"; return 1; }
  fi
  ninja -C "$dir" fuzzers >"$build/fuzz.build.log" 2>&1 || { tail -50 "$build/fuzz.build.log"; return 1; }
}

if [ "${1:-}" = "--build" ]; then
  build_fuzzers
  exit
fi
if [ $# -ne 2 ]; then
  sed -n '2,11p' "$0"
  exit 2
fi
target=$1 seconds=$2
# TALVEN_FUZZ_BUILT=1: the caller has just built them (several runs at once
# must not run ninja on one tree together).
[ "${TALVEN_FUZZ_BUILT:-}" = 1 ] || build_fuzzers || exit 1
binary=$dir/fuzz/$target
[ -x "$binary" ] || { echo "no fuzz target $target"; exit 2; }
work=$build/fuzz-corpus/$target
artifacts=$build/fuzz-artifacts/$target
mkdir -p "$work" "$artifacts" "$build/fuzz-logs"
log=$build/fuzz-logs/$target.log
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1
rc=$?
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
echo "$target: ${seconds}s, ${execs:-?} executions, exit $rc (log $log)"
if [ $rc -ne 0 ]; then
  grep -E "ERROR|fuzz check failed|SUMMARY|Test unit written" "$log" | head -20
fi
exit $rc
