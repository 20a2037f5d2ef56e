#!/bin/bash
# check-sim-dll.sh DLL DEF: the simulated-reader DLL has the release DLL's
# exports and system imports (check-dll.sh), and imports none of the calls
# that open a device, load a support library or choose a transport by the
# Windows version: those are bound to the simulation inside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../wine/check-dll.sh" "$1" "$2"
imported=$(i686-w64-mingw32-objdump -p "$1" | sed -n '/DLL Name: KERNEL32.dll/,/^$/p' | awk 'NF == 3 && $1 != "DLL" {print $3}')
for call in CreateFileA DeviceIoControl CloseHandle GetVersionExA LoadLibraryA; do
  if grep -qx "$call" <<<"$imported"; then
    echo "the simulated-reader DLL imports $call"; exit 1
  fi
done
echo "no device, library-loading or version call imported"
