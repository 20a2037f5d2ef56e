# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: static analysis (cppcheck, clang-tidy).
echo "=== lint"
if need_native; then
  if scripts/lint.sh "$build/native"; then count lint 1 0; else count lint 0 1; fi
fi
