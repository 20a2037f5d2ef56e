# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: static analysis (cppcheck, clang-tidy).
echo "=== lint"
if scripts/lint.sh "$build/native"; then
  passed=$((passed + 1)); summary+=("lint: 1 passed, 0 failed")
else
  failed=$((failed + 1)); summary+=("lint: 0 passed, 1 failed")
fi
