#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# run.sh BUILD_DIR [benchmark flags]: builds and runs the crypto benchmark of
# a native build and prints each pair's ratio (ours / OpenSSL, CPU time,
# median of 7 repetitions, the benchmarks interleaved at random so that a
# change in the machine's load falls on both sides of a pair alike).
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [benchmark flags]}
shift
cmake --build "$build" --target crypto_bench
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
for flag in sha_ni avx2 bmi2 avx512f; do
  if grep -qw $flag /proc/cpuinfo; then echo "  has $flag"; else echo "  no $flag"; fi
done
exec "$build/bench/crypto_bench" --benchmark_min_time=0.2 --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
