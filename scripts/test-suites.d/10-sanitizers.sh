# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the whole native suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, and the tests that run threads or signal
# handlers (ctest label concurrency) under ThreadSanitizer, which has
# nothing to check in the others.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# clang builds the ASan+UBSan tree, so that both compilers build the whole
# native tree (GCC the others) without a tree of its own; with fuzzing
# coverage, it is also the fuzz suite's tree (scripts/fuzz.sh owns its
# options).
mapfile -t asan_args < <(scripts/fuzz.sh --cmake-args)
CC=clang CXX=clang++ run_suite asan-ubsan "$build/asan" "${asan_args[@]}"
TALVEN_SUITE_TARGETS=concurrency_tests run_suite tsan "$build/tsan" -DTALVEN_SANITIZE=thread -DTALVEN_BENCH=OFF \
  -- -L concurrency
