# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: each libFuzzer target for a bounded time
# (TALVEN_FUZZ_SECONDS, 30 by default), as many at once as there are jobs
# (each run is one process); a target passes when its run ends cleanly.
# Longer runs: scripts/fuzz.sh TARGET SECONDS.
echo "=== fuzz"
fuzz_seconds=${TALVEN_FUZZ_SECONDS:-30}
fuzz_targets=(fuzz_hex_decode fuzz_crypto_text fuzz_card_ops fuzz_ct_open fuzz_pcsc_transmit fuzz_atr_decode
  fuzz_script_parse fuzz_card_state fuzz_gadget_bot)
if TALVEN_BUILD_DIR="$build" scripts/fuzz.sh --build; then
  declare -A fuzz_pid_target=()
  fuzz_collect() {   # waits for one run and counts it
    local pid rc
    wait -n -p pid "${!fuzz_pid_target[@]}"
    rc=$?
    if [ $rc -eq 0 ]; then
      count "fuzz ${fuzz_pid_target[$pid]}" 1 0
    else
      count "fuzz ${fuzz_pid_target[$pid]}" 0 1
    fi
    unset "fuzz_pid_target[$pid]"
  }
  for fuzz_target in "${fuzz_targets[@]}"; do
    while [ ${#fuzz_pid_target[@]} -ge "$jobs" ]; do fuzz_collect; done
    TALVEN_BUILD_DIR="$build" TALVEN_FUZZ_BUILT=1 scripts/fuzz.sh "$fuzz_target" "$fuzz_seconds" &
    fuzz_pid_target[$!]=$fuzz_target
  done
  while [ ${#fuzz_pid_target[@]} -gt 0 ]; do fuzz_collect; done
else
  count fuzz 0 1 "build FAILED"
fi
