# Starting programs under Wine on a busy machine, sourced by every test that
# runs one. Wine keeps a fixed address in each new process for the data it
# shares with all of them; when the host has already put something there
# ("failed to map the shared user data"), Wine ends before the program's
# first instruction, with whatever exit code (0 too, with nothing on
# standard output). That says nothing of the program: whenever the message
# comes, the same command is run again, at most three times, with a note;
# when no attempt started, the exit code is never 0 (125, when Wine's was).
# Any other outcome, good or bad, is the caller's.
#
# wine takes the place of the command of that name. Standard error sent to
# a file is written there as the program runs (tests wait on what it
# traces), and Wine's message is looked for in what the run added to it.
# Standard error sent elsewhere (/dev/null, a pipe) goes through a file of
# our own and reaches the caller when the run has ended: Wine's services
# inherit it and outlive the run, so a pipe would not end with it.
wine() {
  local message='failed to map the shared user data' attempt rc start err mapped
  for attempt in 1 2 3; do
    mapped=
    if [ -f /dev/stderr ]; then
      start=$(stat -L -c %s /dev/stderr)
      command wine "$@"
      rc=$?
      grep -q "$message" < <(tail -c +"$((start + 1))" /dev/stderr) && mapped=yes
    else
      err=$(mktemp) || return 125
      command wine "$@" 2>"$err"
      rc=$?
      cat "$err" >&2
      grep -q "$message" "$err" && mapped=yes
      rm -f "$err"
    fi
    [ -n "$mapped" ] || return "$rc"
    echo "NOTE: Wine could not make the process of $(basename "${1//\\//}"), attempt $attempt" >&2
  done
  [ "$rc" -ne 0 ] || rc=125
  return "$rc"
}
