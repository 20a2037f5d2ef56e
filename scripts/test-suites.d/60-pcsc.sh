# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: PC/SC programs from Debian (pcscd, opensc-tool,
# pcsc_scan, scriptor, pyscard) against the reader driver of the native
# build and its simulated reader, in a private mount namespace. Each check
# counts as one.
echo "=== pcsc clients"
pcsc_start=$SECONDS
need_native
pcsc_out=$("$root/tests/pcsc/clients.sh" "$build/native" 2>&1)
pcsc_rc=$?
echo "$pcsc_out" | grep -E '^(FAILED|pcsc clients:)'
pcsc_passed=$(echo "$pcsc_out" | grep -c '^ok: ')
pcsc_failed=$(echo "$pcsc_out" | grep -c '^FAILED: ')
if [ $pcsc_rc -ne 0 ] && [ "$pcsc_failed" -eq 0 ]; then
  echo "$pcsc_out" | tail -30; pcsc_failed=1
fi
echo "pcsc clients: $((SECONDS - pcsc_start))s"
count "pcsc clients" "$pcsc_passed" "$pcsc_failed"
