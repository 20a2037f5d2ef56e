# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the x64 Windows build (cmake/mingw-x86_64.cmake,
# the default build type) and its tests under 64-bit Wine (ctest label
# wine64): exports, the crypto and codec checks shared with the 32-bit
# suite, the card and slot cases over intercepted pass-through, talven.exe,
# the x64 request layout, and the x64 files as the kit holds them. The kit
# itself is a test of the x86 build.
run_suite windows64 "$build/windows64" "${windows64_args[@]}"
