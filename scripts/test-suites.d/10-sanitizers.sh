# SPDX-License-Identifier: BSD-3-Clause
# Sourced by test-all.sh: the whole native suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_suite asan-ubsan "$build/asan" -DTALVEN_SANITIZE=address,undefined -DTALVEN_BENCH=OFF
run_suite tsan "$build/tsan" -DTALVEN_SANITIZE=thread -DTALVEN_BENCH=OFF
