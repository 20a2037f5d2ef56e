#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# make-manpage.sh TALVEN OUT: writes the man page of the talven program from
# its own texts: the overview of "talven --help", each command's
# "talven COMMAND --help" (the commands as the overview lists them) and
# "talven --version". The texts keep their layout (no-fill blocks).
set -euo pipefail
talven=$1; out=$2
overview=$("$talven" --help)
version=$("$talven" --version)

# roff: backslashes, a leading dot or quote, and minus signs.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
block() { echo ".nf"; roff; echo ".fi"; }

summary=$(sed -n 2p <<<"$overview" | sed -e 's/\.$//' -e 's/^\(.\)/\L\1/')
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$overview" | sed -n 's/^  \([a-z0-9-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "make-manpage.sh: no commands in $talven --help" >&2; exit 1; }
{
  echo ".TH TALVEN 1 \"\" \"$(roff <<<"$version")\" \"User Commands\""
  echo ".SH NAME"
  echo "talven \\- $(roff <<<"$summary")"
  echo ".SH SYNOPSIS"
  sed -n '1s/^Usage: //p' <<<"$overview" | block
  echo ".SH DESCRIPTION"
  sed '1d' <<<"$overview" | block
  echo ".SH COMMANDS"
  for c in $commands; do
    echo ".SS $(roff <<<"$c")"
    "$talven" "$c" --help | block
  done
  echo ".SH VERSION"
  roff <<<"$version"
} >"$out.tmp"
mv "$out.tmp" "$out"
