# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the tests that need a real kernel (tests/guest/*.sh),
# all in one boot of the qemu guest (scripts/vm/run.sh), against the build
# trees above. Each guest test counts as one.
echo "=== guest"
guest_log=$build/guest.log
guest_start=$SECONDS
need_native && need_windows
# Every guest test has its own limit (300 s); the whole run's is for a guest
# that hangs. Under emulation on two busy cores the tests together have
# taken over 900 s (run.sh's default), so the bound here is 2400 s.
TALVEN_BUILD_DIR=$build "$root/scripts/vm/run.sh" --disks --timeout 2400 --log "$build/guest-console.log" \
  -- scripts/vm/guest-tests.sh >"$guest_log" 2>&1
guest_rc=$?
grep -E '^(GUEST-TEST|  [^ ]*\| )' "$guest_log"
guest_passed=$(grep -c '^GUEST-TEST PASS' "$guest_log")
guest_failed=$(grep -c '^GUEST-TEST FAIL' "$guest_log")
if [ $guest_rc -ne 0 ] && [ "$guest_failed" -eq 0 ]; then
  # The guest did not boot or did not report: that is a failure too.
  tail -30 "$guest_log"; guest_failed=1
fi
echo "guest: $((SECONDS - guest_start))s"
count guest "$guest_passed" "$guest_failed"
