#!/usr/bin/env bash
# The tests' wine wrapper (tests/support/wine_start.sh), against a stand-in
# wine on PATH that fails as Wine does when it cannot make a process: the
# command runs again only then, at most three times, every other outcome
# reaches the caller as it was, and standard error sent to a file is there
# while the program runs. Works in a temporary folder.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tests/support/counts.sh"
. "$here/tests/support/display.sh"
. "$here/tests/support/wine_start.sh"

# The stand-in: FAILS_LEFT runs fail with the mapping message (and exit code
# START_RC: Wine at times says 0 for a process it never made), then it ends
# with FINAL_RC and, when not 0, its own message on standard error. With
# GO set it first says "started" and waits (10 s at most) for that file.
mkdir "$work/bin"
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(($(cat "$RUNS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$RUNS"
if [ "$n" -le "$FAILS_LEFT" ]; then
  echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
  exit "$START_RC"
fi
if [ -n "${GO:-}" ]; then
  echo started >&2
  for _ in $(seq 100); do [ -e "$GO" ] && break; sleep 0.1; done
fi
echo "ran with: $*"
[ "$FINAL_RC" -eq 0 ] || echo "the program's own error" >&2
exit "$FINAL_RC"
STANDIN
chmod +x "$work/bin/wine"
export PATH="$work/bin:$PATH" RUNS="$work/runs"

# Standard error to a file, or through a pipe.
run_wine() {
  if [ "$1" = file ]; then
    wine 'C:\x\setup.exe' /q >"$work/out" 2>"$work/err"
  else
    wine 'C:\x\setup.exe' /q 2> >(cat >"$work/err") >"$work/out"
    local rc=$?
    wait "$!"
    return "$rc"
  fi
}

# failures-before final-rc failed-start-rc | expected runs, exit code, notes
for mode in file pipe; do
  while read -r fails final start runs rc notes; do
    rm -f "$RUNS"
    FAILS_LEFT=$fails FINAL_RC=$final START_RC=$start run_wine "$mode"
    got_rc=$?
    got="$(cat "$RUNS") $got_rc $(grep -c '^NOTE: Wine could not make the process of setup.exe' "$work/err")"
    what="$mode: $fails failed starts (exit code $start), then $final"
    if [ "$got" = "$runs $rc $notes" ]; then pass; else
      fail "$what: runs, exit code, notes [$got], expected [$runs $rc $notes]"
    fi
    # Wine's messages and the last run's standard error reach the caller,
    # and the program's output once.
    if [ "$(grep -c 'failed to map the shared user data' "$work/err")" -eq "$((runs < fails ? runs : fails))" ]; then
      pass
    else
      fail "$what: Wine's messages were not passed on once each"
    fi
    if [ "$runs" -gt "$fails" ]; then
      if [ "$(cat "$work/out")" = "ran with: C:\\x\\setup.exe /q" ]; then pass; else
        fail "$what: output [$(cat "$work/out")]"
      fi
    fi
    if [ "$final" -ne 0 ] && [ "$runs" -gt "$fails" ]; then
      grep -q "^the program's own error$" "$work/err" && pass ||
        fail "$what: the program's standard error was lost"
    fi
  done <<'CASES'
0 0 1 1 0 0
0 3 1 1 3 0
2 0 1 3 0 2
2 5 1 3 5 2
3 0 1 3 1 3
1 0 0 2 0 1
2 4 0 3 4 2
3 0 0 3 125 3
CASES
done

# Standard error sent to a file is there while the program still runs.
rm -f "$RUNS"
(FAILS_LEFT=1 FINAL_RC=0 START_RC=1 GO="$work/go" wine 'C:\x\setup.exe' >"$work/out" 2>"$work/err") &
if waits_for 5 grep -q '^started$' "$work/err"; then pass; else
  fail "standard error reached its file only after the run"
fi
touch "$work/go"
wait "$!" && pass || fail "the waiting run did not end well"

echo "wine-start: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
