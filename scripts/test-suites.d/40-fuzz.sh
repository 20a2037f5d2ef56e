# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: each libFuzzer target for a bounded time
# (TALVEN_FUZZ_SECONDS, 30 by default); a target passes when its run ends
# cleanly. Longer runs: scripts/fuzz.sh TARGET SECONDS.
echo "=== fuzz"
fuzz_seconds=${TALVEN_FUZZ_SECONDS:-30}
if TALVEN_BUILD_DIR="$build" scripts/fuzz.sh --build; then
  for fuzz_target in fuzz_hex_decode fuzz_crypto_text fuzz_card_ops fuzz_ct_open fuzz_pcsc_transmit fuzz_atr_decode fuzz_script_parse fuzz_card_state fuzz_gadget_bot; do
    if TALVEN_BUILD_DIR="$build" scripts/fuzz.sh "$fuzz_target" "$fuzz_seconds"; then
      count "fuzz $fuzz_target" 1 0
    else
      count "fuzz $fuzz_target" 0 1
    fi
  done
else
  count fuzz 0 1 "build FAILED"
fi
