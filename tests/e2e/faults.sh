# shellcheck shell=bash disable=SC2034  # the names are for the tests that source this
# Shared set-up of the fault tests (fault_*_test.sh), sourced after lib.sh
# and scenarios.sh. Stand-in only: the faults are made on the stand-in
# machine's own files. Every run of the installer is bounded in time, and a
# run that hangs or dies of a signal is a failed check by itself.

FAULT_MOUNTS=()
FAULT_PIDS=()
fault_cleanup() {
  local pid mount
  # Only those still running as this shell's own jobs: a process that was
  # waited for is gone, and its number may belong to another program by now
  # (another test's display, say).
  for pid in "${FAULT_PIDS[@]}"; do
    jobs -rp | grep -qx "$pid" || continue
    pkill -KILL -P "$pid" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
  done
  for mount in "${FAULT_MOUNTS[@]}"; do umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null; done
  cleanup_e2e
}
trap fault_cleanup EXIT

# The sample toolbar library, as the main build carries it.
PAYLOAD="$BUILD/payload/sample_toolbar.so"
PAYLOAD_BYTES=$(stat -c %s "$PAYLOAD")
# Longest any single run may take; far above a normal run's second.
FAULT_TIMEOUT=${FAULT_TIMEOUT:-60}

registry_db() { printf '%s/registry.db' "$VANTOR_ROOT"; }

# Lays out the current machine (folders, registry) without installing.
seed_machine() { "$BUILD/vtreg" query 'HKLM\SOFTWARE' >/dev/null 2>&1; }

# Runs the installer of a profile ("" for the main build) with switches, at
# most FAULT_TIMEOUT seconds; RC as the shell sees it, standard error in
# E2E_STDERR. Extra environment for the run: FAULT_ENV=(NAME=VALUE ...).
FAULT_ENV=()
run_bounded() {
  local profile=$1 exe
  shift
  if [ -n "$profile" ]; then exe="$PROFILES/setup-$profile"; else exe="$BUILD/setup"; fi
  env "${FAULT_ENV[@]}" timeout -k 5 "$FAULT_TIMEOUT" "$exe" "$@" 2>"$E2E_STDERR"
  RC=$?
}

# The run ended by itself with an exit code of its own: no hang, no signal.
expect_ended() {
  if [ "$RC" -eq 124 ] || [ "$RC" -eq 137 ]; then
    fail "${1:-setup} did not end within ${FAULT_TIMEOUT}s"
  elif [ "$RC" -gt 128 ]; then
    fail "${1:-setup} died of signal $((RC - 128))"
  else
    pass
  fi
}

# The sqlite3 shell's integrity check of the machine's registry database.
expect_registry_intact() {
  expect_eq "$(sqlite3 "file:$(registry_db)?mode=ro" 'PRAGMA integrity_check' 2>&1)" ok \
    "integrity of the registry database${1:+ ($1)}"
}

# No entry at all in the user's temporary folder.
expect_temp_empty() { expect_entries "$TEMP_FOLDER"; }

# Whether this process may mount a file system (root in a container that
# allows it); the fault tests fall back to what needs no privilege.
can_mount() {
  local probe
  probe=$(mktemp -d)
  if mount -t tmpfs -o size=16k tmpfs "$probe" 2>/dev/null; then
    umount "$probe"
    rmdir "$probe"
    return 0
  fi
  rmdir "$probe"
  return 1
}

# Mounts a tmpfs of the given size in KiB on a host folder (made when
# missing); it is unmounted when the test ends.
mount_tmpfs() {
  local dir=$1 kib=$2
  mkdir -p "$dir"
  mount -t tmpfs -o "size=${kib}k" tmpfs "$dir" || return 1
  FAULT_MOUNTS+=("$dir")
}
unmount() {
  local dir=$1 kept=() m
  umount "$dir" || fail "could not unmount $dir"
  for m in "${FAULT_MOUNTS[@]}"; do [ "$m" = "$dir" ] || kept+=("$m"); done
  FAULT_MOUNTS=("${kept[@]}")
}
