# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the Debian packages, built from a copy of the tree,
# checked with lintian and dpkg -c, installed into a throwaway root and used
# there (tests/packages/check-debian.sh). The Windows kit is a ctest test of
# the Windows build (windows_kit).
echo "=== packages"
if tests/packages/check-debian.sh "$root" "$build/deb" >"$build/deb.log" 2>&1; then
  tail -3 "$build/deb.log"
  count packages 1 0
else
  tail -40 "$build/deb.log"
  count packages 0 1
fi
