#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-dll.sh DLL DEF: the DLL (x86 or x64) exports exactly the names of
# DEF, undecorated, and imports only KERNEL32, USER32 and msvcrt. DEF lists
# "NAME = NAME@N" (x86) or plain names (x64).
set -euo pipefail
dll=$1; def=$2
here=$(cd "$(dirname "$0")" && pwd)
dump=$("$here/pe-objdump.sh" "$dll" -p)
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[\s*[0-9]*\] //p' | sort)
expected=$(sed -n 's/^ \{1,\}\([A-Za-z0-9_]\{1,\}\)\( = .*\)\{0,1\}$/\1/p' "$def" | sort)
if [ "$exports" != "$expected" ]; then
  echo "export table differs from $def:"; diff <(echo "$expected") <(echo "$exports") || true; exit 1
fi
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')
for lib in $imports; do
  case "$lib" in KERNEL32.DLL|USER32.DLL|MSVCRT.DLL) ;; *) echo "unexpected import library $lib"; exit 1 ;; esac
done
echo "exports: $(wc -l <<<"$exports") names, all undecorated; imports: $imports"
