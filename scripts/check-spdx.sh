#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-spdx.sh [--list]: every file Git tracks starts with the licence
# identifier line in its language's comment form (after a #! line, or after
# the Attribute line a Visual Basic module must open with). Files that cannot
# carry a comment are exempt, listed below. --list prints the files that
# lack it and exits 0; without it any such file fails the check.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
id='SPDX-License-Identifier: BSD-3-Clause'

# Exempt: the licence texts themselves, data that a program reads byte for
# byte (fuzz seeds, expected file lists), and formats without comments.
exempt() {
  case "$1" in
    LICENSE | debian/copyright | debian/changelog | debian/source/format) return 0 ;;
    fuzz/corpus/*) return 0 ;;              # seeds: raw inputs of the fuzz targets
    tests/packages/expected/*.files) return 0 ;; # expected dpkg -c listings
    *.json) return 0 ;;
  esac
  return 1
}

# The identifier line each kind of file carries.
expected_line() {
  case "$1" in
    *.cpp | *.h | *.c | *.rc | *.rc.in) echo "// $id" ;;
    *.def) echo "; $id" ;;
    *.bas) echo "' $id" ;;
    *.map) echo "/* $id */" ;;
    *.md) echo "<!-- $id -->" ;;
    *.[1-8] | *.[1-8].in) echo ".\\\" $id" ;;
    *) echo "# $id" ;;
  esac
}

missing=0
while IFS= read -r f; do
  exempt "$f" && continue
  [ -f "$f" ] || continue
  want=$(expected_line "$f")
  first=$(head -n 1 "$f" | tr -d '\r')
  case "$first" in
    '#!'* | 'Attribute VB_Name'*) line=$(sed -n 2p "$f" | tr -d '\r') ;;
    *) line=$first ;;
  esac
  if [ "$line" != "$want" ]; then
    if [ "${1:-}" = --list ]; then echo "$f"; else echo "no licence line ($want): $f"; fi
    missing=1
  fi
done < <(git ls-files --cached --others --exclude-standard)
[ "${1:-}" = --list ] && exit 0
[ $missing -eq 0 ] && echo "every source file carries the licence identifier"
exit $missing
