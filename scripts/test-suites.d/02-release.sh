# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: both targets built as users and packagers build
# them, CMAKE_BUILD_TYPE=Release (-O3), warnings as errors. The native tree
# runs its whole ctest suite (seconds); the Windows tree its DLL checks and
# the NT kind under Wine (wine-nt, dll), as the 98 and ME kinds run the same
# code over other back ends and take most of the Windows suite's time.
run_suite release-native "$build/release-native" -DCMAKE_BUILD_TYPE=Release -DTALVEN_BENCH=OFF
run_suite release-windows "$build/release-windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -- -L 'wine-nt|dll'
