#!/usr/bin/env bash
# The quiet end-to-end tests once more, against the sanitizer build: setup,
# vtreg and the test profiles' installers built with AddressSanitizer and
# UndefinedBehaviorSanitizer, with LeakSanitizer on.
#
#   scripts/sanitize-e2e.sh [build folder]    (default build/sanitize)
#
# The tests send the programs' standard error away, so each report goes to a
# file of its own instead, and a test that passed still fails when one was
# written while it ran.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${1:-build/sanitize}
# The quiet ones: the wizard tests need a display and a browser engine, which
# the sanitizer build does not cover.
tests=(quiet_install_test.sh quiet_switches_test.sh machine_install_test.sh
  limited_user_test.sh platform_gates_test.sh search_defaults_test.sh toolbar_files_test.sh
  dictionary_test.sh custom_buttons_test.sh failing_payloads_test.sh vtreg_test.sh
  fault_registry_values_test.sh)

cmake --preset sanitize -B "$build" >/dev/null
cmake --build "$build" -j 2

reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan:exitcode=86"
# Leaks inside the desktop libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan:exitcode=86"
# The comparison with Wine's reg belongs to the plain run; here only vtreg
# itself is under watch.
export VTREG_TEST_WINE=0

passed=0
failed=0
for test in "${tests[@]}"; do
  ok=1
  if ! DISPLAY= bash "tests/e2e/$test" "$build"; then
    echo "sanitize-e2e: $test failed" >&2
    ok=0
  fi
  if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitize-e2e: $test: sanitizer reports:" >&2
    cat "$reports"/* >&2
    rm -f "$reports"/*
    ok=0
  fi
  if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

echo "sanitize-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
