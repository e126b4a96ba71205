#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each one: first every input kept
# in fuzz/regressions/<name>/, then the fuzzer itself from the seeds in
# fuzz/corpus/<name>/ for a few seconds.
#
#   scripts/fuzz.sh        5 seconds a target (the test run)
#   scripts/fuzz.sh 600    600 seconds a target (a longer run)
#
# FUZZ_BUILD names another build folder than build/fuzz.
#
# The seeds are never changed; what a run finds new stays in a temporary
# folder. An input that fails is copied to build/fuzz/findings/<name>/, to be
# fixed and then kept as a regression case.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=${1:-5}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds per target]" >&2; exit 2 ;;
esac

build=${FUZZ_BUILD:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target vt_fuzz -j 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A leak is a finding too; the fuzzer's own checks stop at the first fault.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

passed=0
failed=0
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  name=${name#fuzz_}
  target=$build/fuzz_$name
  findings=$build/findings/$name
  ok=1

  regressions=()
  if [ -d "fuzz/regressions/$name" ]; then
    mapfile -t regressions < <(find "fuzz/regressions/$name" -type f | sort)
  fi
  if [ ${#regressions[@]} -gt 0 ] &&
    ! "$target" -timeout=10 "${regressions[@]}" >"$work/$name.regressions.log" 2>&1; then
    echo "fuzz: $name: a regression input fails again" >&2
    tail -n 40 "$work/$name.regressions.log" >&2 || true
    ok=0
  fi

  mkdir -p "$work/$name"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name: the fuzzer found a fault" >&2
    grep -E 'ERROR|runtime error|check failed|SUMMARY|^    #[0-9]' "$work/$name.log" | head -n 40 >&2 || true
    mkdir -p "$findings"
    find "$work" -maxdepth 1 -type f -name "$name-*" -exec cp {} "$findings/" \;
    echo "fuzz: $name: the failing input is in $findings" >&2
    ok=0
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log")
  echo "fuzz: $name: ${runs:-?} runs in ${seconds} s (${rate:-?}/s), ${#regressions[@]} regression inputs"
  if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
