# Starting programs under Wine on a busy machine, sourced by every test that
# runs one. Wine keeps a fixed address in each new process for the data it
# shares with all of them; when the host has already put something there
# ("failed to map the shared user data"), Wine ends before the program's
# first instruction. That says nothing of the program: the same command is
# run again, at most three times, with a note. Any other outcome, good or
# bad, is the caller's.
#
# wine takes the place of the command of that name. The program's standard
# error reaches the caller once it has ended.
wine() {
  local err attempt rc
  err=$(mktemp) || return 125
  for attempt in 1 2 3; do
    command wine "$@" 2>"$err"
    rc=$?
    if [ "$rc" -eq 0 ] || ! grep -q 'failed to map the shared user data' "$err"; then
      break
    fi
    echo "NOTE: Wine could not make the process of $(basename "${1//\\//}"), attempt $attempt" >&2
  done
  cat "$err" >&2
  rm -f "$err"
  return "$rc"
}
