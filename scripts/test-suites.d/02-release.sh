# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the native tree as users and packagers build it,
# CMAKE_BUILD_TYPE=Release (-O3), with warnings as errors, and its ctest
# suite. (The Windows suite's tree is a Release build already.)
run_suite release "$build/release-native" -DCMAKE_BUILD_TYPE=Release -DTALVEN_BENCH=OFF
