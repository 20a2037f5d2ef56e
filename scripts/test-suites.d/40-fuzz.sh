# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: each libFuzzer target for a bounded time
# (TALVEN_FUZZ_SECONDS, 30 by default), as many at once as there are jobs
# (each run is one process); a target passes when its run ends cleanly.
# Longer runs: scripts/fuzz.sh TARGET SECONDS.
echo "=== fuzz"
fuzz_seconds=${TALVEN_FUZZ_SECONDS:-30}
fuzz_done() {   # target status
  if [ "$2" -eq 0 ]; then count "fuzz $1" 1 0; else count "fuzz $1" 0 1; fi
}
if TALVEN_BUILD_DIR="$build" scripts/fuzz.sh --build; then
  in_parallel fuzz_done < <(
    for fuzz_target in fuzz_hex_decode fuzz_crypto_text fuzz_card_ops fuzz_ct_open fuzz_pcsc_transmit fuzz_atr_decode \
      fuzz_script_parse fuzz_card_state fuzz_gadget_bot; do
      printf '%s\tTALVEN_BUILD_DIR="$build" TALVEN_FUZZ_BUILT=1 scripts/fuzz.sh %s %s\n' "$fuzz_target" "$fuzz_target" \
        "$fuzz_seconds"
    done)
else
  count fuzz 0 1 "build FAILED"
fi
