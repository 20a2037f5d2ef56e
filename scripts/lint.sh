#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# lint.sh NATIVE_BUILD_DIR: the licence line of every source file, then
# cppcheck and clang-tidy over the library, the platform layer and the tools;
# any finding fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?native build directory with compile_commands.json}
cd "$root"
status=0
# Every source file carries its licence identifier line.
"$root/scripts/check-spdx.sh" || status=1
cppcheck --std=c++17 --enable=warning,performance,portability --inline-suppr --quiet --error-exitcode=1 \
  -I . --suppress=missingIncludeSystem api platform transport reader crypto tools pcsc gadget tests/guest || status=1
files=$(git ls-files 'platform/*.cpp' 'transport/*.cpp' 'reader/*.cpp' 'crypto/*.cpp' 'tools/*.cpp' 'pcsc/*.cpp' 'gadget/*.cpp' 'tests/guest/*.cpp' |
        while read -r f; do grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if ! echo "$files" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null | grep -E 'warning:|error:'; then
  :
else
  status=1
fi
exit $status
