#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Nothing acknowledged that was not done: every command that writes, with
# its output on /dev/full and into a full file system (a small tmpfs in a
# private mount namespace), fails with exit 15 and says why; the same for
# standard error, and for the simulation's log and state files.
#   tool_output_test.sh TALVEN
set -uo pipefail
talven=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-output-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '00A4000C020101\n00B0000004\n' >"$work/script"
printf abc >"$work/abc"
# Every command that prints, one command line each (words split at blanks).
commands=(
  "--version" "--json --version" "--help" "read --help"
  "--simulate list" "--simulate --json list" "--simulate atr" "atr --decode 3BE000008131FE45EB"
  "--simulate apdu 00A4000C020101" "--simulate --json apdu 00A4000C020101"
  "--simulate script $work/script" "--simulate --json script $work/script"
  "--simulate ping -n 3" "--simulate --json ping -n 3"
  "--simulate read --select 0101 --length 16" "--simulate write --select 0101 4142"
  "des -e -k 0123456789ABCDEF 00" "tdes -e -k 0123456789ABCDEFFEDCBA9876543210 00"
  "mac -k 0123456789ABCDEF 00" "retail-mac -k 0123456789ABCDEFFEDCBA9876543210 00"
  "sha1 616263" "sha1 -f $work/abc" "completion bash"
)

# check_full WHERE ARGS...: standard output into WHERE fails the run.
check_full() {
  local where=$1; shift
  # shellcheck disable=SC2086 # the command lines are split on purpose
  "$talven" "$@" >"$where" 2>"$work/err"
  local rc=$?
  [ "$rc" -eq 15 ] || fail "talven $* > $where: exit $rc, wanted 15; stderr: $(cat "$work/err")"
  grep -Eq "cannot write standard output: No space left on device" "$work/err" ||
    fail "talven $* > $where: no message: $(cat "$work/err")"
}

for line in "${commands[@]}"; do
  read -ra words <<<"$line"
  # The command itself works: the failures below are the output's.
  "$talven" "${words[@]}" >/dev/null 2>"$work/err" || fail "talven $line: exit $?: $(cat "$work/err")"
  check_full /dev/full "${words[@]}"
done

# Standard error full: the code still tells (there is nowhere to say it).
"$talven" --simulate --trace atr >/dev/null 2>/dev/full
rc=$?; [ "$rc" -eq 15 ] || fail "--trace atr with stderr on /dev/full: exit $rc, wanted 15"
# An error keeps its own code when standard output fails too.
"$talven" --simulate apdu 00A4000C020777 >/dev/full 2>"$work/err"
rc=$?; [ "$rc" -eq 1 ] || fail "failing apdu on /dev/full: exit $rc, wanted 1"
# A closed standard output is no success either.
"$talven" sha1 616263 >&- 2>"$work/err"
rc=$?; [ "$rc" -eq 15 ] || fail "sha1 with standard output closed: exit $rc, wanted 15"

# A full file system: a tmpfs of a few pages, filled up, in a mount
# namespace of its own (nothing is mounted on the host).
full_fs() {
  local mnt=$work/mnt
  mkdir -p "$mnt"
  mount -t tmpfs -o size=64k,mode=0755 talven-full "$mnt" || return 77
  dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null
  for line in "${commands[@]}"; do
    read -ra words <<<"$line"
    rm -f "$mnt/out"
    check_full "$mnt/out" "${words[@]}"
  done
  # The simulation's files: the log cannot be appended, the state cannot be
  # replaced; the code is the file's and the old state is kept whole.
  "$talven" --simulate --sim-log "$mnt/log" apdu 00A4000C020101 >/dev/null 2>"$work/err"
  rc=$?; [ "$rc" -eq 9 ] && grep -q "cannot write $mnt/log" "$work/err" ||
    fail "--sim-log on a full file system: exit $rc: $(cat "$work/err")"
  rm -f "$mnt/filler"
  "$talven" --simulate --sim-state "$mnt/state" write --select 0101 4142 >/dev/null 2>"$work/err" ||
    fail "first --sim-state run: $(cat "$work/err")"
  cp "$mnt/state" "$work/state.before"
  dd if=/dev/zero of="$mnt/filler" bs=4k 2>/dev/null
  "$talven" --simulate --sim-state "$mnt/state" write --select 0103 4344 >/dev/null 2>"$work/err"
  rc=$?; [ "$rc" -eq 9 ] || fail "--sim-state on a full file system: exit $rc, wanted 9: $(cat "$work/err")"
  cmp -s "$mnt/state" "$work/state.before" || fail "the state file changed when it could not be replaced"
  ls "$mnt" | grep -v "^\(filler\|state\|out\|log\)$" | grep -q . && fail "files left behind: $(ls "$mnt")"
  return 0
}
export -f full_fs check_full fail
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
  export talven work
  out=$(unshare -m --propagation private bash -c "$(declare -p commands); failures=0; full_fs; rc=\$?; [ \$rc -eq 77 ] && exit 77; exit \$failures" 2>&1)
  rc=$?
  if [ "$rc" -eq 77 ]; then
    echo "note: cannot mount a tmpfs here; the full-file-system checks were skipped"
  elif [ "$rc" -ne 0 ]; then
    echo "$out"; failures=$((failures + rc))
  fi
else
  echo "note: no private mount namespace here; the full-file-system checks were skipped"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all output checks passed"
