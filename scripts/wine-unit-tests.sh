#!/usr/bin/env bash
# Runs the unit tests of the windows build's 64-bit test twin (x64-test-twin
# preset) under Wine, against the real Windows calls, in a fresh WINEPREFIX
# that is removed afterwards.
#
#   scripts/wine-unit-tests.sh <windows-build-dir> [test program arguments...]
#
# Prints the test program's summary and a closing "wine: N passed, N failed"
# line, and exits with the test program's exit code.
set -euo pipefail
. "$(dirname "$0")/../tests/support/wine_start.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 <windows-build-dir> [test program arguments...]" >&2
  exit 2
fi
build=$1
shift
exe="$build/unit_tests.exe"
if [ ! -f "$exe" ]; then
  echo "wine-unit-tests: $exe is missing; build the x64-test-twin preset first (the 64-bit twin that Wine runs)" >&2
  exit 2
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/vt-wine.XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/vt-wine-log.XXXXXX")
export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to fetch the .NET and HTML runtimes while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A Western locale, so that the ANSI code page is 1252 as on the stand-in.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix" "$log"
}
trap cleanup EXIT

started=$(date +%s)
wine wineboot --init >/dev/null 2>&1 || true
booted=$(date +%s)

set +e
wine "$exe" "$@" >"$log" 2>&1
status=$?
set -e
finished=$(date +%s)

# Everything but the line pairs of passing tests: failures with their
# details, skips with their reasons, and gtest's summary.
tr -d '\r' <"$log" | grep -v -e '^\[ RUN      \]' -e '^\[       OK \]' || true

# gtest's summary lines: "[==========] N tests from M test suites ran.",
# "[  PASSED  ] N tests.", "[  SKIPPED ] N tests, listed below:".
count() { tr -d '\r' <"$log" | sed -n "s/^\[$1\] \([0-9]*\) tests\{0,1\}[ ,.].*/\1/p" | tail -n 1; }
ran=$(count '==========')
passed=$(count '  PASSED  ')
skipped=$(count '  SKIPPED ')
failed=$((${ran:-0} - ${passed:-0} - ${skipped:-0}))
echo "wine: prefix made in $((booted - started)) s, tests ran in $((finished - booted)) s"
echo "wine: ${passed:-0} passed, ${failed} failed, ${skipped:-0} skipped"
if [ -z "$ran" ] && [ "$status" -eq 0 ]; then
  echo "wine-unit-tests: the test program printed no summary" >&2
  status=1
fi
exit "$status"
