#!/usr/bin/env bash
# The install scenarios against the windows build's setup.exe under Wine:
#   tests/e2e/wine_e2e.sh <windows-build-folder>
# Each group of scenarios runs in a fresh Wine prefix of its own, with
# Wine's reg in place of vtreg (lib.sh with VT_TARGET=wine). What Wine
# cannot set up (a limited user, a file held by another process, X11 browser
# windows) each group skips by itself, with a note.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/setup.exe" ]; then
  echo "usage: $0 <windows-build-folder with setup.exe>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
# Every group makes its own prefixes; a prefix of the caller's is left alone.
unset WINEPREFIX
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed" >&2
  exit 2
fi

groups=(quiet_switches platform_gates machine_install toolbar_files dictionary custom_buttons
        failing_payloads payload_cabinets search_defaults limited_user keyboard_and_windows
        quiet_kwx_flags install_log planted_links)
passed=0
failed=0
started=$(date +%s)
for group in "${groups[@]}"; do
  group_started=$(date +%s)
  output=$(VT_TARGET=wine bash "$here/${group}_test.sh" "$build" 2>&1)
  rc=$?
  result=$(printf '%s\n' "$output" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1)
  seconds=$(($(date +%s) - group_started))
  if [ -z "$result" ]; then
    # Ended before its count: everything it printed tells why.
    failed=$((failed + 1))
    echo "$group: no result (exit code $rc, ${seconds} s)"
    printf '%s\n' "$output" | sed 's/^/    /'
    continue
  fi
  read -r group_passed _ group_failed _ <<<"$result"
  passed=$((passed + group_passed))
  failed=$((failed + group_failed))
  if [ "$rc" -ne 0 ] && [ "$group_failed" -eq 0 ]; then
    failed=$((failed + 1))
    result="$result, but exit code $rc"
  fi
  echo "$group: $result (${seconds} s)"
  printf '%s\n' "$output" | grep -E '^(FAIL|NOTE)' | sed 's/^/    /'
done

echo "Wine end-to-end: $(($(date +%s) - started)) s"
if [ "$failed" -gt 0 ] && [ -d "$build/wine-failures" ]; then
  echo "What failing checks left (reg's output and exit code, registry, install log): $build/wine-failures"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
