#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# constant_time.sh CHECK TARGET: runs the constant-time check for TARGET
# under memcheck. Passes when memcheck reports nothing, or, for "leaky",
# when it does report the secret-indexed lookup (the check can fail).
set -uo pipefail
check=$1 target=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
valgrind -q --error-exitcode=99 --track-origins=yes "$check" "$target" >"$log" 2>&1
rc=$?
cat "$log"
if [ "$target" = leaky ]; then
  if [ $rc -eq 99 ] && grep -q "uninitialised value" "$log"; then
    echo "leaky lookup reported, as it must be"
    exit 0
  fi
  echo "the leaky lookup went unreported (exit $rc)"
  exit 1
fi
exit $rc
