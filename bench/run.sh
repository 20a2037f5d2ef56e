#!/bin/bash
# run.sh BUILD_DIR [benchmark flags]: builds and runs the crypto benchmark of
# a native build and prints each pair's ratio (ours / OpenSSL, CPU time,
# median of 5 repetitions).
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [benchmark flags]}
shift
cmake --build "$build" --target crypto_bench
if grep -q sha_ni /proc/cpuinfo; then echo "processor: SHA extensions present"; else echo "processor: no SHA extensions"; fi
exec "$build/bench/crypto_bench" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
