#!/usr/bin/env bash
# The tests' wine wrapper (tests/support/wine_start.sh), against a stand-in
# wine on PATH that fails as Wine does when it cannot make a process: the
# command runs again only then, at most three times, and every other
# outcome reaches the caller as it was. Works in a temporary folder.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tests/support/counts.sh"
. "$here/tests/support/wine_start.sh"

# The stand-in: FAILS_LEFT runs fail with the mapping message, then it ends
# with FINAL_RC and, when not 0, its own message on standard error.
mkdir "$work/bin"
cat >"$work/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(($(cat "$RUNS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$RUNS"
if [ "$n" -le "$FAILS_LEFT" ]; then
  echo "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
  exit 1
fi
echo "ran with: $*"
[ "$FINAL_RC" -eq 0 ] || echo "the program's own error" >&2
exit "$FINAL_RC"
STANDIN
chmod +x "$work/bin/wine"
export PATH="$work/bin:$PATH" RUNS="$work/runs"

# failures-before final-rc | expected runs, exit code, notes
while read -r fails final runs rc notes; do
  rm -f "$RUNS"
  FAILS_LEFT=$fails FINAL_RC=$final wine 'C:\x\setup.exe' /q >"$work/out" 2>"$work/err"
  got_rc=$?
  got="$(cat "$RUNS") $got_rc $(grep -c '^NOTE: Wine could not make the process of setup.exe' "$work/err")"
  if [ "$got" = "$runs $rc $notes" ]; then pass; else
    fail "$fails failed starts, then $final: runs, exit code, notes [$got], expected [$runs $rc $notes]"
  fi
  # The last run's standard error reaches the caller, and its output once.
  if [ "$runs" -le "$fails" ]; then
    grep -q 'failed to map the shared user data' "$work/err" && pass ||
      fail "$fails failed starts: Wine's message was not passed on"
  elif [ "$(cat "$work/out")" = "ran with: C:\\x\\setup.exe /q" ]; then pass; else
    fail "$fails failed starts, then $final: output [$(cat "$work/out")]"
  fi
  if [ "$final" -ne 0 ] && [ "$runs" -gt "$fails" ]; then
    grep -q "^the program's own error$" "$work/err" && pass ||
      fail "$fails failed starts, then $final: the program's standard error was lost"
  fi
done <<'CASES'
0 0 1 0 0
0 3 1 3 0
2 0 3 0 2
2 5 3 5 2
3 0 3 1 3
CASES

echo "wine-start: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
