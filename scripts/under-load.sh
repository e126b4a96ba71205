#!/usr/bin/env bash
# Runs a command while every core of the machine is kept busy by another
# process, to show checks that pass only on an idle machine:
#
#   bash scripts/under-load.sh [-n TIMES] COMMAND [ARGUMENT]...
#
# stress-ng runs one CPU worker a core (at the normal priority, as another
# user's build would) from before the command's start to its end. With -n
# the command runs TIMES times in a row, stopping at the first failure.
# Exits with the command's exit code.
set -uo pipefail

times=1
if [ "${1:-}" = -n ]; then
  times=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-n TIMES] COMMAND [ARGUMENT]..." >&2
  exit 2
fi
command -v stress-ng >/dev/null || {
  echo "under-load: stress-ng is missing (scripts/setup-deps.sh installs it)" >&2
  exit 2
}

stress-ng --cpu "$(nproc)" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT

status=0
for run in $(seq "$times"); do
  started=$(date +%s)
  "$@"
  status=$?
  echo "under-load: run $run of $times: exit code $status, $(($(date +%s) - started)) s"
  [ "$status" -eq 0 ] || break
done
exit "$status"
