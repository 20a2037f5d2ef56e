# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the native build (GCC, Release: -O3) and
# its ctest suite: the library, crypto, the program, the PC/SC driver's parts.
run_suite native "$build/native" "${native_args[@]}"
