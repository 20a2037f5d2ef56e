#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-kit.sh BUILD_DIR VERSION: packs the Windows kit of BUILD_DIR (a
# built Windows tree), unpacks it and checks it as a user gets it: the file
# list, SHA256SUMS, CRLF texts, the DLLs' exports and imports, the version
# resources; then builds kit_demo.c against each import library (mingw's,
# and TALVEN.lib with clang and lld-link, no SDK) and runs both under Wine on
# the simulated-reader DLL, which reaches no device.
set -euo pipefail
build=$1; version=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
work=$build/kit-test
rm -rf "$work"; mkdir -p "$work/out"
export TALVEN_WINE_ROOT=$build/wine-kit   # a Wine server of its own: the markers meet no other suite's
objdump=i686-w64-mingw32-objdump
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
TALVEN.def
bin/TALVEN.dll
bin/talven.exe
examples/talven_example.c
include/talven.h
lib/TALVEN.lib
lib/libTALVEN.dll.a
sim/TALVEN.dll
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
  tr -d '\r' <"$kit/README-windows.txt" | grep -qxF "$heading" || fail "README-windows.txt lacks \"$heading\""
done
tr -d '\r' <"$kit/README-windows.txt" | head -1 | grep -qxF "# TALVEN $version on Windows: the kit, C and Visual Basic" ||
  fail "README-windows.txt does not start with its title"
! grep -q '<!--' "$kit/README-windows.txt" || fail "README-windows.txt carries the document's comments"

"$source_dir/tests/wine/check-dll.sh" "$kit/bin/TALVEN.dll" "$kit/TALVEN.def"
"$source_dir/tests/kit/check-sim-dll.sh" "$kit/sim/TALVEN.dll" "$kit/TALVEN.def"

# An application linked against each import library.
app=$work/app; mkdir -p "$app"
i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror "$here/kit_demo.c" -I "$kit/include" -L "$kit/lib" -lTALVEN \
  -o "$app/demo_mingw.exe"
llvm-dlltool -m i386 -k -d "$here/kernel32.def" -l "$work/kernel32.lib"
clang --target=i686-pc-windows-msvc -O2 -Wall -Wextra -Werror -c "$here/kit_demo.c" -I "$kit/include" \
  -o "$work/kit_demo.obj"
lld-link /nologo /entry:KitEntry /subsystem:console /nodefaultlib "$work/kit_demo.obj" "$kit/lib/TALVEN.lib" \
  "$work/kernel32.lib" /out:"$app/demo_msvc.exe"
for exe in demo_mingw.exe demo_msvc.exe; do
  names=$($objdump -p "$app/$exe" | sed -n '/DLL Name: TALVEN.dll/,/^$/p' | awk 'NF == 3 && $1 != "DLL" {print $3}' | LC_ALL=C sort | tr '\n' ' ')
  [ "$names" = "BinToCHex CT_close CT_open ICC_read_file ICC_reset ICC_tsi_api SHA1 " ] ||
    fail "$exe imports from TALVEN.dll: '$names'"
done

# Both run on the simulated reader: the demo card's ATR and EF 0101, and
# SHA-1("abc") of FIPS 180.
cp "$kit/sim/TALVEN.dll" "$app/"
first16=$(printf 'Demo card, EF 01' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
abc=$(printf abc | sha1sum | cut -c1-40 | tr a-f A-F)
want="reset 9000 3B021450
select 9000
read 9000 $first16
sha1 9000 $abc"
for exe in demo_mingw.exe demo_msvc.exe; do
  got=$(cd "$app" && "$source_dir/tests/wine/wine-run.sh" nt "./$exe" | tr -d '\r')
  [ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") || true; fail "$exe on the simulated reader"; }
done

# The kit's example, built from the kit as its README says (mingw), on the
# simulated reader.
i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror "$kit/examples/talven_example.c" -I "$kit/include" -L "$kit/lib" \
  -lTALVEN -o "$app/talven_example.exe"
want="SHA-1 of \"abc\": $abc
reset: 9000, ATR 3B021450
SELECT EF 0101: 9000
READ BINARY: 9000, $first16"
got=$(cd "$app" && "$source_dir/tests/wine/wine-run.sh" nt ./talven_example.exe | tr -d '\r')
[ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") || true; fail "examples/talven_example.c on the simulated reader"; }

# The simulator says what it is, in its trace line and its version resource.
trace=$(cd "$app" && TALVEN_WINEDEBUG=-all,+debugstr "$source_dir/tests/wine/wine-run.sh" nt ./demo_msvc.exe 2>&1 >/dev/null)
grep -q 'OutputDebugStringA "TALVEN.dll: simulator build' <<<"$trace" || fail "no simulator trace line: $trace"
i686-w64-mingw32-gcc -O2 -Wall -Wextra -Werror "$here/version_info.c" -lversion -o "$work/version_info.exe"
versions=$(cd "$kit" && "$source_dir/tests/wine/wine-run.sh" nt "$work/version_info.exe" bin/TALVEN.dll \
  bin/talven.exe sim/TALVEN.dll | tr -d '\r')
echo "$versions"
while read -r file original simulator; do
  line=$(grep "^$file: " <<<"$versions") || fail "no version line for $file"
  [[ "$line" == "$file: $version $version $version.0 $original | "* ]] || fail "version resource of $file"
  [[ "$line" == *" | The TALVEN authors | Copyright (c) 2026 The TALVEN authors; BSD-3-Clause licence" ]] ||
    fail "company and copyright in the version resource of $file"
  if [ "$simulator" = yes ]; then
    [[ "$line" == *SIMULATOR* ]] || fail "$file does not say it is the simulator"
  else
    [[ "$line" != *SIMULATOR* ]] || fail "$file says it is the simulator"
  fi
done <<<"bin/TALVEN.dll TALVEN.dll no
bin/talven.exe talven.exe no
sim/TALVEN.dll TALVEN.dll yes"

# The kit's talven.exe beside the simulated-reader DLL.
cp "$kit/bin/talven.exe" "$app/"
got=$(cd "$app" && "$source_dir/tests/wine/wine-run.sh" nt ./talven.exe --version | tr -d '\r')
[[ "$got" == "talven $version "* ]] || fail "talven.exe --version: $got"
got=$(cd "$app" && "$source_dir/tests/wine/wine-run.sh" nt ./talven.exe atr | tr -d '\r')
[[ "$got" == *"3B 02 14 50"* ]] || fail "talven.exe atr on the simulated reader: $got"
echo "kit talven-$version-win32.zip: $(wc -l <<<"$expected") files, sums, exports, imports, versions and both links checked"
