#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-includes.sh: the include direction of the library's layers. Calls go
# front end (the exports' header api/, tools/, pcsc/, udev/) -> reader/ ->
# transport/ -> platform/; a layer includes its own headers and those below
# it, never one above, and a front end includes reader/ but nothing below it.
# crypto/ stands beside them and needs only api/; the program may use it.
# Prints each include that goes the wrong way and fails when there is one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The folders a layer's files may include, besides their own.
allowed() {
  case "$1" in
    platform) echo "" ;;
    transport) echo "platform" ;;
    reader) echo "transport platform api" ;;
    crypto) echo "api" ;;
    api) echo "" ;;
    # Front ends: the reader, the exports' header, and the simulated devices
    # the program and the driver can run on. The program also hashes a file
    # of any size through crypto/'s incremental SHA-1, which the one-shot
    # export cannot do in constant memory.
    tools) echo "reader api sim crypto" ;;
    pcsc | udev) echo "reader api sim" ;;
  esac
}

status=0
for layer in platform transport reader crypto api tools pcsc udev; do
  ok=" $layer $(allowed "$layer") "
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(echo "${rest#*:}" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*/\1/')
    # Only the project's own folders count; a path without a folder is local.
    [ -d "$target" ] || continue
    case "$ok" in
      *" $target "*) ;;
      *) echo "$file:$line: $layer/ includes $target/, against the layers' direction"; status=1 ;;
    esac
  done < <(git ls-files "$layer/*.h" "$layer/*.cpp" "$layer/*.c" | xargs -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+/' /dev/null)
done
# The reader's headers that front ends include are their whole view of it:
# they include no transport or platform header either.
for header in reader/reader_api.h reader/exchange_result.h reader/reader_names.h reader/reader_system.h; do
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"(transport|platform)/' "$header" /dev/null |
    while IFS= read -r hit; do
      echo "${hit%:*}: a header of the inward reader API includes a layer below it"
    done | grep . && status=1
done
exit $status
