#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Files the built program reads: sha1 -f streams a large (sparse) file in
# constant memory, under an address-space limit far below its size, and
# gives sha1sum's digest; "-" is standard input for sha1 -f as for script.
#   tool_input_test.sh TALVEN
set -uo pipefail
talven=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-input-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
upper() { tr a-f A-F; }

# 64 MiB of holes with a few bytes written at the start, in the middle and
# at the end, and a limit of 24 MiB of address space.
big=$work/big
truncate -s 64M "$big"
printf 'start' | dd of="$big" conv=notrunc status=none
printf 'middle' | dd of="$big" bs=1 seek=$((32 << 20)) conv=notrunc status=none
printf 'end' | dd of="$big" bs=1 seek=$(((64 << 20) - 3)) conv=notrunc status=none
want=$(sha1sum "$big" | cut -d' ' -f1 | upper)
limit_kb=$((24 << 10))
if (ulimit -v "$limit_kb" && "$talven" --version >/dev/null 2>&1); then
  got=$(ulimit -v "$limit_kb" && "$talven" sha1 -f "$big" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 0 ] && [ "$got" = "$want" ] ||
    fail "sha1 -f of 64 MiB under a 24 MiB limit: exit $rc, '$got', wanted $want: $(cat "$work/err")"
else
  # A sanitizer build reserves more address space than any useful limit.
  echo "note: the program does not start under a $limit_kb KiB limit; the memory check was skipped"
  got=$("$talven" sha1 -f "$big") && [ "$got" = "$want" ] || fail "sha1 -f of 64 MiB: '$got', wanted $want"
fi

# Standard input, from a file and from a pipe.
head -c 300000 /dev/urandom >"$work/random"
want=$(sha1sum "$work/random" | cut -d' ' -f1 | upper)
got=$("$talven" sha1 -f - <"$work/random") && [ "$got" = "$want" ] || fail "sha1 -f - from a file: '$got'"
got=$(cat "$work/random" | "$talven" --json sha1 -f -)
[ "$got" = "{\"sha1\":\"$want\"}" ] || fail "sha1 -f - from a pipe: '$got', wanted $want"
got=$("$talven" sha1 -f - </dev/null) && [ "$got" = DA39A3EE5E6B4B0D3255BFEF95601890AFD80709 ] ||
  fail "sha1 -f - of nothing: '$got'"   # FIPS 180 digest of the empty message
got=$(printf '00A4000C020101\n' | "$talven" --simulate script -) && grep -q "^1 < 90 00" <<<"$got" ||
  fail "script - : $got"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all input checks passed"
