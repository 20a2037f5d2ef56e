#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# manpage_test.sh SOURCE_DIR MAN_PAGE...: man(1) formats each page without
# a warning, and talven(1) answers what its readers ask it: what an exit
# status means, where the state file and the markers are, every TALVEN_*
# variable the code reads, the pages to see also, a date.
set -euo pipefail
source_dir=$1; shift
fail() { echo "FAIL: $*"; exit 1; }
for page in "$@"; do
  # man -l reads the page as man would install it; --warnings shows roff's
  # complaints (an unknown request, a line too long to break...).
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  name=$(basename "$page")
  case "$name" in
    talven.1)
      for section in NAME SYNOPSIS DESCRIPTION COMMANDS 'EXIT STATUS' ENVIRONMENT FILES 'SEE ALSO'; do
        grep -qx "$section" <<<"$text" || fail "$name has no $section section"
      done
      # "What does exit 14 mean?"
      sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text" | grep -A1 -E '^ +14 ' | grep 'may not open' >/dev/null ||
        fail "$name does not say what exit status 14 means"
      # "Where is my state file?"
      sed -n '/^FILES$/,/^[A-Z]/p' <<<"$text" | grep 'sim-state' >/dev/null || fail "$name: no state file under FILES"
      sed -n '/^FILES$/,/^[A-Z]/p' <<<"$text" | grep '/run/talven/' >/dev/null || fail "$name: no marker directory under FILES"
      for see in 'pcscd(8)' 'opensc-tool(1)' 'scriptor(1)' 'talven-probe(8)'; do
        sed -n '/^SEE ALSO$/,/^[A-Z]/p' <<<"$text" | grep -F "$see" >/dev/null || fail "$name: SEE ALSO lacks $see"
      done
      # --version is an option, not a command.
      sed -n '/^COMMANDS$/,/^[A-Z]/p' <<<"$text" | grep -E '^   [^ ].*version' >/dev/null && fail "$name lists --version as a command"
      # Every TALVEN_ variable that the program, the library or the driver reads.
      # (Names of variables appear in the code as string literals only.)
      vars=$(grep -rhoE '"TALVEN_[A-Z0-9_]+"' "$source_dir"/{tools,platform,reader,transport,crypto,pcsc} |
               tr -d '"' | sort -u)
      [ -n "$vars" ] || fail "no TALVEN_ variable found in the code: the search is broken"
      for v in $vars; do
        sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' <<<"$text" | grep "$v" >/dev/null || fail "$name: $v is read by the code but not under ENVIRONMENT"
      done
      # A date in the footer.
      tail -n 1 <<<"$text" | grep -E '[0-9]{4}-[0-9]{2}-[0-9]{2}' >/dev/null || fail "$name has no date"
      ;;
    talven-probe.8)
      for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' 'SEE ALSO'; do
        grep -qx "$section" <<<"$text" || fail "$name has no $section section"
      done
      ;;
  esac
  echo "ok: $name"
done
