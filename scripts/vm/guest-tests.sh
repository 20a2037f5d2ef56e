#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs inside the guest (scripts/vm/run.sh --disks -- scripts/vm/guest-tests.sh):
# every tests/guest/*.sh in name order, or the ones named, each under a time
# limit with its output kept in a log. One line per test:
#   GUEST-TEST PASS|FAIL|SKIP name seconds
# after the test's own output, each line prefixed with "  name| ". A test passes with exit 0 and is
# skipped with exit 77 (what it needs was not built). Tests find the build
# trees through TALVEN_BUILD_DIR (default ./build). The guest has a virtio-scsi
# disk and a scsi_debug disk besides any reader, so no test may assume which
# /dev/sgN a device gets.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
export TALVEN_BUILD_DIR=${TALVEN_BUILD_DIR:-$root/build}
limit=${TALVEN_GUEST_TEST_TIMEOUT:-300}
logs=/tmp/guest-tests
mkdir -p "$logs"
if [ $# -gt 0 ]; then
  tests=()
  for name in "$@"; do tests+=("$root/tests/guest/${name%.sh}.sh"); done
else
  tests=("$root"/tests/guest/*.sh)
fi
failed=0
for t in "${tests[@]}"; do
  name=$(basename "$t" .sh)
  start=$SECONDS
  (cd "$root" && timeout -k 5 "$limit" bash "$t") >"$logs/$name.log" 2>&1
  rc=$?
  took=$((SECONDS - start))
  # A test ended by the time limit has not run its own clean-up: take its
  # reader off the bus, so that the next test starts from no gadget.
  [ $rc -eq 124 ] && (cd "$root" && gadget/gadget-up.sh down) >/dev/null 2>&1
  # What each test checked, then its verdict.
  [ $rc -eq 77 ] || sed "s/^/  $name| /" "$logs/$name.log"
  if [ $rc -eq 0 ]; then
    echo "GUEST-TEST PASS $name ${took}s"
  elif [ $rc -eq 77 ]; then
    echo "GUEST-TEST SKIP $name ${took}s: $(tail -1 "$logs/$name.log")"
  else
    [ $rc -eq 124 ] && echo "$name: timed out after ${limit}s" >>"$logs/$name.log"
    echo "GUEST-TEST FAIL $name ${took}s (exit $rc)"
    failed=$((failed + 1))
  fi
done
[ $failed -eq 0 ]
