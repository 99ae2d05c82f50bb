#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs them; any report fails the run. Extra arguments go to the test program, e.g.
# scripts/sanitize.sh --gtest_filter='RegistryFile*'
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)" --target qv_unit_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/leaks.supp:print_suppressions=0"
build-sanitize/qv_unit_tests "$@"
