# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the 32-bit Windows build (mingw-w64, Release) and
# its ctest suite: the DLL under Wine as NT, 98 and ME, the export and import
# checks, the kit (whose x64 half is the x64 tree's, built here first).
need_windows64 && run_suite windows "$build/windows" "${windows_args[@]}"
