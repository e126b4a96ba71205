#!/usr/bin/env bash
# The stand-in registry's database damaged, read-only, or locked by another
# program for longer than any sensible wait, under a quiet "/m" install.
# Proves that the registry calls fail with Windows' registry error codes
# (1009 a corrupt database, 1013 one that cannot be written, 1016 one whose
# I/O fails, as vtreg shows them), that reads still work where the database
# can be read, that the installer ends by itself as a failed install (1603),
# in seconds, without a crash, and, where the fault goes away (a lock
# released), that the next install succeeds. Also the machine's own lock
# kept by a stuck program: the install waits for it only so long.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"

PROGRAM_FILES_DIR='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion'
# Any run under a held lock ends long before the time limit: only its
# first registry call waits out the busy timeout (once in the installer,
# once in the toolbar library, which has its own connection).
LOCKED_RUN_LIMIT=30

# A machine after one good "/m" install.
prepared_machine() {
  fresh_machine
  run_bounded "" /q /m
  expect_rc 0 "good install before the fault"
}

# A write through vtreg fails with this registry error code.
expect_write_fails() {
  local code=$1 what=$2 out
  out=$(env "${FAULT_ENV[@]}" timeout -k 5 "$FAULT_TIMEOUT" "$BUILD/vtreg" add 'HKCU\Software\Probe' \
    /v v /d x /f 2>&1)
  expect_eq "$(printf '%s\n' "$out" | grep -o 'error [0-9]*' | tail -1)" "error $code" "vtreg add, $what"
}
# A read through vtreg works and gives the seeded program-files folder.
expect_read_works() {
  expect_eq "$(env "${FAULT_ENV[@]}" "$BUILD/vtreg" query "$PROGRAM_FILES_DIR" /v ProgramFilesDir 2>&1 |
    grep -c 'REG_SZ    C:\\Program Files$')" 1 "vtreg query, $1"
}
expect_read_fails() {
  local code=$1 what=$2
  expect_eq "$(env "${FAULT_ENV[@]}" "$BUILD/vtreg" query "$PROGRAM_FILES_DIR" 2>&1 |
    grep -o 'error [0-9]*' | tail -1)" "error $code" "vtreg query, $what"
}
# The install under the fault: ends by itself, as a failed install, in time.
install_fails() {
  local what=$1 limit=${2:-$FAULT_TIMEOUT} start elapsed
  start=$(date +%s)
  run_bounded "" /q /m
  elapsed=$(($(date +%s) - start))
  expect_ended "/q /m, $what"
  expect_rc "$EXIT_FAILED" "/q /m, $what"
  if [ "$elapsed" -le "$limit" ]; then pass; else fail "/q /m, $what: took ${elapsed}s"; fi
}

# ---- Damaged: the registry cannot be read, every call fails with 1009.
damage_header() { printf 'not a database!!' | dd of="$(registry_db)" conv=notrunc status=none; }
damage_table() {
  # The root page of the values table, overwritten with ones.
  local page
  page=$(sqlite3 "$(registry_db)" "SELECT rootpage FROM sqlite_schema WHERE name = 'vals'")
  head -c 4096 /dev/zero | tr '\0' '\377' |
    dd of="$(registry_db)" bs=4096 seek=$((page - 1)) conv=notrunc status=none
}
damage_length() { truncate -s 5000 "$(registry_db)"; }
for damage in damage_header damage_table damage_length; do
  prepared_machine
  "$damage"
  install_fails "$damage"
  expect_write_fails 1009 "$damage"
  if [ "$damage" != damage_table ]; then
    # The whole database is unreadable: reads fail too, and the stand-in
    # says why on standard error.
    expect_read_fails 1009 "$damage"
    expect_stderr_has "vantor stand-in: cannot create the registry of $VANTOR_ROOT"
  fi
  # Nothing of the library was registered anew.
  expect_entries "$TEMP_FOLDER"
done

# ---- Read-only: reads work, writes fail with 1013.
# Without write permission on the file: root writes regardless, so as root
# the installer runs without the capabilities that override file
# permissions (the build may lie where no other user can reach it).
prepared_machine
chmod a-w "$(registry_db)"
if [ "$(id -u)" -eq 0 ]; then
  FAULT_ENV=(setpriv --bounding-set=-dac_override,-dac_read_search env)
fi
if [ "$(id -u)" -ne 0 ] || env "${FAULT_ENV[@]}" true 2>/dev/null; then
  expect_read_works "database without write permission"
  expect_write_fails 1013 "database without write permission"
  install_fails "database without write permission"
  # The earlier install's marker could not be set back to 0.
  FAULT_ENV=()
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_registry_intact "database without write permission"
else
  note "cannot drop the capabilities that override permissions: the permission case is skipped"
fi
FAULT_ENV=()

# On a read-only file system (the database file bind-mounted read-only).
if can_mount; then
  prepared_machine
  db=$(registry_db)
  if mount --bind "$db" "$db"; then
    FAULT_MOUNTS+=("$db")
    mount -o remount,ro,bind "$db" "$db" || fail "could not make the database's mount read-only"
  else
    fail "could not bind-mount the database"
  fi
  expect_read_works "read-only file system"
  expect_write_fails 1013 "read-only file system"
  install_fails "read-only file system"
  unmount "$db"
  run_bounded "" /q /m
  expect_rc 0 "/q /m, file system writable again"
else
  note "mount refused: the read-only file system case is skipped"
fi

# ---- Locked by another program that does not let go: a database shell in
# a transaction. Writes fail with 1016 (reads too when it locks readers
# out), and the install still ends in seconds.
# The shell reads its commands from a FIFO this script keeps open, so it
# holds the lock until the FIFO is closed.
HOLDER=
hold_database() {
  local ready="$SCENARIO_DIR/holder.out" commands="$SCENARIO_DIR/holder.in"
  rm -f "$commands"
  mkfifo "$commands"
  sqlite3 "$(registry_db)" <"$commands" >"$ready" 2>&1 &
  HOLDER=$!
  FAULT_PIDS+=("$HOLDER")
  exec 5>"$commands"
  printf '%s\n' "$1" "INSERT INTO keys(parent, name, fold, written) VALUES(1, 'held', 'HELD', 0);" \
    '.print locked' >&5
  for _ in $(seq 100); do grep -q locked "$ready" && break; sleep 0.05; done
  grep -q locked "$ready" || fail "the database shell did not take the lock: $(cat "$ready")"
}
# At the end of its input the shell rolls back and lets go.
release_database() {
  exec 5>&-
  wait "$HOLDER"
}

prepared_machine
hold_database 'BEGIN IMMEDIATE;'
install_fails "database locked by a writer" "$LOCKED_RUN_LIMIT"
expect_read_works "database locked by a writer"
expect_write_fails 1016 "database locked by a writer"
release_database
run_bounded "" /q /m
expect_rc 0 "/q /m after the writer let go"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_registry_intact "after the writer let go"

prepared_machine
hold_database 'PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;'
install_fails "database locked exclusively" "$LOCKED_RUN_LIMIT"
expect_read_fails 1016 "database locked exclusively"
release_database
run_bounded "" /q /m
expect_rc 0 "/q /m after the exclusive lock went"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_registry_intact "after the exclusive lock went"

# ---- The machine's own lock, which serialises laying out a new machine,
# kept by a stuck program: the install waits a bounded time for it and then
# goes on (the machine is laid out already), and succeeds.
prepared_machine
flock "$VANTOR_ROOT/.machine.lock" sleep 120 &
HOLDER=$!
FAULT_PIDS+=("$HOLDER")
for _ in $(seq 100); do flock -n "$VANTOR_ROOT/.machine.lock" true || break; sleep 0.05; done
start=$(date +%s)
run_bounded "" /q /m
expect_ended "/q /m, the machine's lock kept"
expect_rc 0 "/q /m, the machine's lock kept"
elapsed=$(($(date +%s) - start))
if [ "$elapsed" -le "$LOCKED_RUN_LIMIT" ]; then pass; else fail "/q /m, the machine's lock kept: took ${elapsed}s"; fi
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
pkill -P "$HOLDER" 2>/dev/null
kill "$HOLDER" 2>/dev/null
wait "$HOLDER" 2>/dev/null

finish
