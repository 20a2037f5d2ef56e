#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-machine.sh MACHINE DIR VERSION WORK: checks one machine's files of a
# Windows kit, MACHINE x86 or x64, where DIR holds them as the kit does
# (bin/MACHINE/{TALVEN.dll,talven.exe}, sim/MACHINE/TALVEN.dll,
# lib/MACHINE/{libTALVEN.dll.a,TALVEN.lib}, include/talven.h and the export
# list, TALVEN.def or TALVEN-x64.def). Exports, imports and the PE machine of
# each binary; a C program linked against each import library (mingw's, and
# TALVEN.lib with clang and lld-link, no SDK) and run under Wine of that
# machine on the simulated-reader DLL, which reaches no device, and so is the
# kit's example when DIR has one; the version resources; talven.exe on the
# simulated reader (list, atr, apdu, read).
# Scratch files go to WORK.
set -euo pipefail
machine=$1; dir=$2; version=$3; work=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
fail() { echo "FAIL ($machine): $*"; exit 1; }
case "$machine" in
  x86) triple=i686-w64-mingw32; msvc=i686-pc-windows-msvc; dlltool_machine=i386; lld_machine=x86
       kind=nt; format=pei-i386; def=$dir/TALVEN.def ;;
  x64) triple=x86_64-w64-mingw32; msvc=x86_64-pc-windows-msvc; dlltool_machine=i386:x86-64; lld_machine=x64
       kind=nt64; format=pei-x86-64; def=$dir/TALVEN-x64.def ;;
  *) echo "usage: $0 x86|x64 DIR VERSION WORK" >&2; exit 2 ;;
esac
rm -rf "$work"; mkdir -p "$work/app"
app=$work/app
run() { (cd "$app" && "$source_dir/tests/wine/wine-run.sh" "$kind" "$@" | tr -d '\r'); }

for file in bin/$machine/TALVEN.dll bin/$machine/talven.exe sim/$machine/TALVEN.dll; do
  [ -f "$dir/$file" ] || fail "no $file"
  "$source_dir/tests/wine/pe-objdump.sh" "$dir/$file" -f | grep -q "file format $format\$" || fail "$file is not $format"
done
"$source_dir/tests/wine/check-dll.sh" "$dir/bin/$machine/TALVEN.dll" "$def"
"$here/check-sim-dll.sh" "$dir/sim/$machine/TALVEN.dll" "$def"

# An application linked against each import library. kernel32.def names
# the stdcall symbols of x86; x64 symbols carry no decoration.
"$triple-gcc" -O2 -Wall -Wextra -Werror "$here/kit_demo.c" -I "$dir/include" -L "$dir/lib/$machine" -lTALVEN \
  -o "$app/demo_mingw.exe"
if [ "$machine" = x64 ]; then
  sed 's/@[0-9]*$//' "$here/kernel32.def" >"$work/kernel32.def"
else
  cp "$here/kernel32.def" "$work/kernel32.def"
fi
llvm-dlltool -m "$dlltool_machine" -k -d "$work/kernel32.def" -l "$work/kernel32.lib"
clang --target="$msvc" -O2 -Wall -Wextra -Werror -c "$here/kit_demo.c" -I "$dir/include" -o "$work/kit_demo.obj"
lld-link /nologo /machine:"$lld_machine" /entry:KitEntry /subsystem:console /nodefaultlib "$work/kit_demo.obj" \
  "$dir/lib/$machine/TALVEN.lib" "$work/kernel32.lib" /out:"$app/demo_msvc.exe"
for exe in demo_mingw.exe demo_msvc.exe; do
  "$source_dir/tests/wine/pe-objdump.sh" "$app/$exe" -f | grep -q "file format $format\$" || fail "$exe is not $format"
  names=$("$source_dir/tests/wine/pe-objdump.sh" "$app/$exe" -p | sed -n '/DLL Name: TALVEN.dll/,/^$/p' |
          awk 'NF == 3 && $1 != "DLL" {print $3}' | LC_ALL=C sort | tr '\n' ' ')
  [ "$names" = "BinToCHex CT_close CT_open ICC_read_file ICC_reset ICC_tsi_api SHA1 " ] ||
    fail "$exe imports from TALVEN.dll: '$names'"
done

# Both run on the simulated reader: the demo card's ATR and EF 0101, and
# SHA-1("abc") of FIPS 180.
cp "$dir/sim/$machine/TALVEN.dll" "$app/"
first16=$(printf 'Demo card, EF 01' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
abc=$(printf abc | sha1sum | cut -c1-40 | tr a-f A-F)
want="reset 9000 3B021450
select 9000
read 9000 $first16
sha1 9000 $abc"
for exe in demo_mingw.exe demo_msvc.exe; do
  got=$(run "./$exe")
  [ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") || true; fail "$exe on the simulated reader"; }
done

# The kit's example, built from the kit as its README says (mingw), on the
# simulated reader.
if [ -f "$dir/examples/talven_example.c" ]; then
  "$triple-gcc" -O2 -Wall -Wextra -Werror "$dir/examples/talven_example.c" -I "$dir/include" -L "$dir/lib/$machine" \
    -lTALVEN -o "$app/talven_example.exe"
  want="SHA-1 of \"abc\": $abc
reset: 9000, ATR 3B021450
SELECT EF 0101: 9000
READ BINARY: 9000, $first16"
  got=$(run ./talven_example.exe)
  [ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") || true; fail "examples/talven_example.c on the simulated reader"; }
fi

# The simulator says what it is, in its trace line and its version resource.
trace=$(cd "$app" && TALVEN_WINEDEBUG=-all,+debugstr "$source_dir/tests/wine/wine-run.sh" "$kind" ./demo_msvc.exe 2>&1 >/dev/null)
grep -q 'OutputDebugStringA "TALVEN.dll: simulator build' <<<"$trace" || fail "no simulator trace line: $trace"
"$triple-gcc" -O2 -Wall -Wextra -Werror "$here/version_info.c" -lversion -o "$work/version_info.exe"
versions=$(cd "$dir" && "$source_dir/tests/wine/wine-run.sh" "$kind" "$work/version_info.exe" "bin/$machine/TALVEN.dll" \
  "bin/$machine/talven.exe" "sim/$machine/TALVEN.dll" | tr -d '\r')
echo "$versions"
while read -r file original simulator; do
  line=$(grep "^$file: " <<<"$versions") || fail "no version line for $file"
  [[ "$line" == "$file: $version $version $version.0 $original | "* ]] || fail "version resource of $file"
  [[ "$line" == *" ($machine) | The TALVEN authors | Copyright (c) 2026 The TALVEN authors; BSD-3-Clause licence" ]] ||
    fail "machine, company and copyright in the version resource of $file"
  if [ "$simulator" = yes ]; then
    [[ "$line" == *SIMULATOR* ]] || fail "$file does not say it is the simulator"
  else
    [[ "$line" != *SIMULATOR* ]] || fail "$file says it is the simulator"
  fi
done <<<"bin/$machine/TALVEN.dll TALVEN.dll no
bin/$machine/talven.exe talven.exe no
sim/$machine/TALVEN.dll TALVEN.dll yes"

# The machine's talven.exe beside its simulated-reader DLL.
cp "$dir/bin/$machine/talven.exe" "$app/"
got=$(run ./talven.exe --version)
[[ "$got" == "talven $version "* ]] || fail "talven.exe --version: $got"
got=$(run ./talven.exe list)
[ "$got" = "USB1   available" ] || fail "talven.exe list on the simulated reader: $got"
got=$(run ./talven.exe atr)
[[ "$got" == *"3B 02 14 50"* ]] || fail "talven.exe atr on the simulated reader: $got"
got=$(run ./talven.exe apdu 00A4000C020101)
[[ "$got" == *"< 90 00"* ]] || fail "talven.exe apdu on the simulated reader: $got"
got=$(run ./talven.exe read --select 0101 --offset 0 --length 16)
[[ "$got" == "0000  44 65 6D 6F 20 63 61 72 64 2C 20 45 46 20 30 31  Demo card, EF 01" ]] ||
  fail "talven.exe read on the simulated reader: $got"
echo "$machine: exports, imports, machine, versions, both links and talven.exe checked"
