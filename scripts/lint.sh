#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# lint.sh NATIVE_BUILD_DIR: the licence line of every source file, the
# include direction of the layers, then cppcheck and clang-tidy over the
# library, the platform layer and the tools, and the layout: every C and C++
# file of the tree must be as clang-format leaves it (the nearest
# .clang-format); any finding fails. TALVEN_LINT_FORMAT=0 skips the layout
# check (another clang-format version may lay code out otherwise).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?native build directory with compile_commands.json}
cd "$root"
status=0
# Every source file carries its licence identifier line.
"$root/scripts/check-spdx.sh" || status=1
# Includes follow the layers: front ends -> reader -> transport -> platform.
"$root/scripts/check-includes.sh" || status=1
cppcheck --std=c++17 --enable=warning,performance,portability --inline-suppr --quiet --error-exitcode=1 \
  -I . --suppress=missingIncludeSystem api platform transport reader crypto tools pcsc gadget tests/guest || status=1
files=$(git ls-files 'platform/*.cpp' 'transport/*.cpp' 'reader/*.cpp' 'crypto/*.cpp' 'tools/*.cpp' 'pcsc/*.cpp' 'gadget/*.cpp' 'tests/guest/*.cpp' |
        while read -r f; do grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" && echo "$f"; done)
# clang-tidy exits non-zero on a finding, so the findings are read from its
# output rather than from the pipeline's status. The commands are the GCC
# tree's: a GCC-only option there is no finding.
tidy_out=$(echo "$files" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
  --extra-arg=-Wno-unused-command-line-argument 2>/dev/null)
if echo "$tidy_out" | grep -E 'warning:|error:'; then
  status=1
fi
if [ "${TALVEN_LINT_FORMAT:-1}" = 1 ]; then
  sources=$(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
  if ! out=$(echo "$sources" | xargs -n 32 clang-format --dry-run --Werror 2>&1); then
    # One line per file that differs from what clang-format makes of it.
    unformatted=$(sed -n 's/^\([^ :][^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
    if [ -n "$unformatted" ]; then
      sed 's/$/: not as clang-format leaves it (clang-format -i FILE)/' <<<"$unformatted"
      echo "lint: $(wc -l <<<"$unformatted") of $(wc -l <<<"$sources") C and C++ files differ from clang-format"
    else
      echo "$out" | tail -20
    fi
    status=1
  fi
fi
exit $status
