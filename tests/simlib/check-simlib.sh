#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-simlib.sh NATIVE_BUILD_DIR SOURCE_DIR: libtalven-sim.so.1 in place of
# libtalven.so.1. The C examples of the documentation (the "From C" section,
# docs/examples/talven_example.c) and a Python ctypes program, all made for
# the real library, run on the simulated one unchanged: through
# LD_LIBRARY_PATH, and the "From C" example also linked with -ltalven-sim. Then the library's settings: more readers, the
# cards' state file, cards taken out and put back, and what it never opens.
# Prints "ok: ..." / "FAILED: ..." per check; exit 1 when any failed.
set -uo pipefail
build=$(cd "${1:?native build directory}" && pwd)
source_dir=$(cd "${2:?source directory}" && pwd)
simlib=$build/simlib
swap=$simlib/talven-sim   # holds libtalven.so.1, which is the simulated library
demo=$source_dir/tests/simlib/ctypes_demo.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work   # the simulation's marker folder lands here
unset TALVEN_SIM_READERS TALVEN_SIM_STATE TALVEN_SIM_DIR TALVEN_MUTEX_DIR
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1"; failed=$((failed + 1)); }
check() {   # what, command...: the command's status decides
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
quiet() { "$@" >/dev/null 2>&1; }

# The same 26 functions under the same version node as libtalven.so.1.
exports() { nm -D --defined-only --with-symbol-versions "$1" | awk '{print $3}' | LC_ALL=C sort; }
real_exports=$(exports "$build/api/libtalven.so.1")
sim_exports=$(exports "$simlib/libtalven-sim.so.1")
check "the same exports and versions as libtalven.so.1" [ "$sim_exports" = "$real_exports" ]
check "26 functions under TALVEN_1" [ "$(grep -c '@@TALVEN_1$' <<<"$sim_exports")" -eq 26 ]
check "its SONAME is libtalven-sim.so.1" \
  bash -c "readelf -d '$simlib/libtalven-sim.so.1' | grep -q 'SONAME.*\[libtalven-sim.so.1\]'"
# No SCSI generic code inside: no ioctl imported, no sysfs path for nodes.
check "imports no ioctl" bash -c "! nm -D --undefined-only '$simlib/libtalven-sim.so.1' | grep -qw ioctl"
check "holds no SCSI generic node search" bash -c "! grep -qa 'scsi_generic' '$simlib/libtalven-sim.so.1'"

# The C example, as the documentation shows it.
doc=$(grep -l '^### From C' "$source_dir"/README.md "$source_dir"/docs/*.md 2>/dev/null | head -1)
sed -n '/^### From C/,/^### /p' "$doc" | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' >"$work/example.c"
check "the C example found in ${doc#$source_dir/}" grep -q 'CT_open' "$work/example.c"
cc -Wall -Werror -I "$source_dir/api" "$work/example.c" -L "$build/api" -ltalven -o "$work/example" ||
  bad "the C example builds against libtalven.so"
check "the C example needs libtalven.so.1" bash -c "readelf -d '$work/example' | grep -q 'NEEDED.*\[libtalven.so.1\]'"
out=$(LD_LIBRARY_PATH=$swap "$work/example" 2>&1); rc=$?
check "C example with LD_LIBRARY_PATH: exit 0 ($out)" [ $rc -eq 0 ]
check "C example: the demo card's ATR" grep -qx 'ATR 3B021450' <<<"$out"
check "C example: SELECT 9000" grep -qx 'SELECT: 9000' <<<"$out"
cc -Wall -Werror -I "$source_dir/api" "$work/example.c" -L "$simlib" -ltalven-sim -o "$work/example-sim" ||
  bad "the C example builds with -ltalven-sim"
out=$(LD_LIBRARY_PATH=$simlib "$work/example-sim" 2>&1); rc=$?
check "C example linked with -ltalven-sim: exit 0 ($out)" [ $rc -eq 0 ]

# The example program libtalven-dev ships (docs/examples/), as docs/linux.md builds it.
cc -Wall -Wextra -I "$source_dir/api" "$source_dir/docs/examples/talven_example.c" -L "$build/api" -ltalven \
  -o "$work/talven_example" || bad "docs/examples/talven_example.c builds against libtalven.so"
out=$(LD_LIBRARY_PATH=$swap "$work/talven_example" 2>&1); rc=$?
check "docs/examples/talven_example.c on the simulated library: exit 0 ($out)" [ $rc -eq 0 ]
check "talven_example reads the demo card's EF 0101" grep -qx 'READ BINARY: 9000, 44656D6F20636172642C204546203031' <<<"$out"

# The ctypes program, also unchanged.
out=$(LD_LIBRARY_PATH=$swap python3 "$demo" 2>&1); rc=$?
check "ctypes program: exit 0" [ $rc -eq 0 ]
check "ctypes program reads EF 0101" grep -q 'READ SW 9000 Demo card, EF 01' <<<"$out"

# More readers: TALVEN_SIM_READERS; reader 4 of 3 is not there; a bad count is said.
export LD_LIBRARY_PATH=$swap
check "TALVEN_SIM_READERS=3: USB3 answers" quiet env TALVEN_SIM_READERS=3 python3 "$demo" USB3
out=$(TALVEN_SIM_READERS=3 python3 "$demo" USB4 2>&1); rc=$?
check "TALVEN_SIM_READERS=3: no USB4" [ $rc -eq 2 ]
check "TALVEN_SIM_READERS=19: USB19 answers" quiet env TALVEN_SIM_READERS=19 python3 "$demo" USB19
out=$(TALVEN_SIM_READERS=40 python3 "$demo" USB1 2>&1); rc=$?
check "TALVEN_SIM_READERS=40: said on stderr, one reader" \
  bash -c "[ $rc -eq 0 ] && grep -q 'TALVEN_SIM_READERS=40 is not a count' <<<'$out'"

# The state file: an update in one run is there in the next, in --sim-state's format.
state=$work/cards.state
out=$(TALVEN_SIM_READERS=2 TALVEN_SIM_STATE=$state python3 "$demo" USB2 "Kept across runs" 2>&1)
check "state: the update is saved ($out)" grep -q '^USB2 EF 0101 4B65707420' "$state"
out=$(TALVEN_SIM_READERS=2 TALVEN_SIM_STATE=$state python3 "$demo" USB2 2>&1)
check "state: the next run reads it back" grep -q 'READ SW 9000 Kept across runs' <<<"$out"
out=$(TALVEN_SIM_READERS=2 TALVEN_SIM_STATE=$state python3 "$demo" USB1 2>&1)
check "state: the other reader's card is its own" grep -q 'READ SW 9000 Demo card, EF 01' <<<"$out"
if [ -x "$build/talven" ]; then
  out=$("$build/talven" --simulate=2 --sim-state "$state" read -r USB2 --select 0101 --offset 0 --length 16 2>&1)
  check "state: talven --sim-state reads the same file ($out)" grep -q 'Kept across runs' <<<"$out"
fi

# Cards that come and go: the removal file in TALVEN_SIM_DIR.
export TALVEN_SIM_DIR=$work/presence
mkdir -p "$TALVEN_SIM_DIR"
touch "$TALVEN_SIM_DIR/USB1.removed"
out=$(python3 "$demo" USB1 2>&1); rc=$?
check "card out: the reset fails with FFFF ($out)" bash -c "[ $rc -eq 1 ] && grep -q 'SW FFFF' <<<'$out'"
rm "$TALVEN_SIM_DIR/USB1.removed"
check "card back: every command answers" quiet python3 "$demo" USB1
unset TALVEN_SIM_DIR

# Never a device: no open under /dev or /sys, whatever the library does.
if strace -f -qq -e trace=open,openat,mkdir -o "$work/trace" python3 "$demo" USB1 >/dev/null 2>&1; then
  check "strace saw the library opened" grep -q 'talven-sim/libtalven.so.1' "$work/trace"
  check "its markers are the simulation's, apart from the real readers'" \
    bash -c "grep -q '$work/talven-sim-mutex-' '$work/trace' && ! grep -qE '/run/talven|/tmp/talven-mutex-' '$work/trace'"
  check "opens nothing under /dev or /sys" bash -c "! grep -E '\"/(dev|sys)/' '$work/trace' | grep -v '/dev/null\|/dev/urandom\|/dev/tty'"
else
  bad "the ctypes program under strace"
fi

echo "simulated library: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
