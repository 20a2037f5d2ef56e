#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-kit.sh BUILD_DIR VERSION: packs the Windows kit of BUILD_DIR (a
# built x86 Windows tree, which builds the x64 half too), unpacks it and
# checks it as a user gets it: the file list, SHA256SUMS, CRLF texts, and
# for each machine (check-machine.sh) the DLLs' exports and imports, the
# version resources, kit_demo.c built against each import library (mingw's,
# and TALVEN.lib with clang and lld-link, no SDK) and run under Wine of that
# machine on the simulated-reader DLL, which reaches no device, and
# talven.exe there.
set -euo pipefail
build=$1; version=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$build/kit-test
rm -rf "$work"; mkdir -p "$work/out"
export TALVEN_WINE_ROOT=$build/wine-kit   # a Wine server of its own: the markers meet no other suite's
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
zip=$work/out/talven-$version-win32.zip
[ -f "$zip" ] || fail "no $zip"
(cd "$work" && cmake -E tar xf "$zip")
kit=$work/talven-$version-win32
[ -d "$kit" ] || fail "the ZIP has no top folder talven-$version-win32"

expected="LICENSE.txt
README-windows.txt
SHA256SUMS
TALVEN-x64.def
TALVEN.def
bin/x64/TALVEN.dll
bin/x64/talven.exe
bin/x86/TALVEN.dll
bin/x86/talven.exe
examples/talven_example.c
include/talven.h
lib/x64/TALVEN.lib
lib/x64/libTALVEN.dll.a
lib/x86/TALVEN.lib
lib/x86/libTALVEN.dll.a
sim/x64/TALVEN.dll
sim/x86/TALVEN.dll
vb/Talven.bas"
actual=$(cd "$kit" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || { diff <(echo "$expected") <(echo "$actual") || true; fail "kit file list"; }

# Every file but SHA256SUMS itself is listed, and every sum holds.
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$kit/SHA256SUMS" | LC_ALL=C sort)
[ "$listed" = "$(grep -v '^SHA256SUMS$' <<<"$expected")" ] || fail "SHA256SUMS does not list the kit's files"
(cd "$kit" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS"

for text in vb/Talven.bas README-windows.txt LICENSE.txt examples/talven_example.c; do
  [ "$(grep -c $'\r$' "$kit/$text")" -eq "$(wc -l <"$kit/$text")" ] || fail "$text has lines without CRLF"
done
cmp -s <(tr -d '\r' <"$kit/vb/Talven.bas") <(tr -d '\r' <"$source_dir/api/Talven.bas") || fail "vb/Talven.bas differs from api/Talven.bas"
cmp -s "$kit/include/talven.h" "$source_dir/api/talven.h" || fail "include/talven.h"
cmp -s <(tr -d '\r' <"$kit/LICENSE.txt") "$source_dir/LICENSE" || fail "LICENSE.txt differs from LICENSE"
cmp -s <(tr -d '\r' <"$kit/examples/talven_example.c") "$source_dir/docs/examples/talven_example.c" ||
  fail "examples/talven_example.c differs from docs/examples/talven_example.c"
# The README is the Windows guide: its sections for a Visual Basic caller are there.
for heading in '### Buffers' '### Hexadecimal text: what a Visual Basic caller must know' '## talven.exe'; do
  # (grep reads its whole input: an early exit would end tr with SIGPIPE,
  # which pipefail counts as a failure)
  tr -d '\r' <"$kit/README-windows.txt" | grep -xF "$heading" >/dev/null || fail "README-windows.txt lacks \"$heading\""
done
head -1 "$kit/README-windows.txt" | tr -d '\r' | grep -qxF "# TALVEN $version on Windows: the kit, C and Visual Basic" ||
  fail "README-windows.txt does not start with its title"
! grep -q '<!--' "$kit/README-windows.txt" || fail "README-windows.txt carries the document's comments"

# Each machine's half: exports, imports, versions, both links and
# talven.exe on its simulated-reader DLL (check-machine.sh).
"$here/check-machine.sh" x86 "$kit" "$version" "$work/x86"
"$here/check-machine.sh" x64 "$kit" "$version" "$work/x64"
echo "kit talven-$version-win32.zip: $(wc -l <<<"$expected") files, sums and both machines checked"
