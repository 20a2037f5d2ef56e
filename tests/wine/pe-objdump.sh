#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# pe-objdump.sh FILE [OBJDUMP ARGS...]: the mingw objdump of FILE's machine
# (x86 or x64, from the PE header's machine field) run on FILE.
set -euo pipefail
file=$1; shift
pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
machine=$(od -An -tx2 -j $((pe + 4)) -N2 "$file" | tr -d ' ')
case "$machine" in
  8664) objdump=x86_64-w64-mingw32-objdump ;;
  014c) objdump=i686-w64-mingw32-objdump ;;
  *) echo "$file: PE machine $machine is neither x86 nor x64" >&2; exit 2 ;;
esac
exec "$objdump" "$@" "$file"
