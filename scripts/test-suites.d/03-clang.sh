# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the native tree built by clang (warnings as errors)
# and its ctest suite.
CC=clang CXX=clang++ run_suite clang "$build/clang" -DTALVEN_BENCH=OFF
