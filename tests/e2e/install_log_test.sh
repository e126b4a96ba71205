#!/usr/bin/env bash
# The install log: a failing quiet install names the step that failed, its
# error and the path, and 1603; an administrator's machine run logs in the
# program's folder, other runs in the user's temporary folder; a log that
# cannot be written (read-only, its name taken by a folder, its disk full)
# changes neither the outcome nor the time a run takes.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

LIBRARY_RE='C:\\Program Files\\Vantor\\VantorToolbar1\.dll'
STAGED_RE='C:\\Program Files\\Vantor\\VantorSetup-[0-9]+-[0-9]+\.tmp'

# The registration fails: its HRESULT, after every earlier step's success.
fresh_machine
run_setup_profile failregister /q /m
expect_rc "$EXIT_FAILED" "failregister /q /m"
expect_log_line 'start: setup [^ ]+, command line ".*/q /m", Windows [0-9]+\.[0-9]+\.[0-9]+ .+, administrator: yes'
expect_log_line "register the browser host: ok"
expect_log_line "extract the toolbar library: ok, $STAGED_RE"
expect_log_line "place the toolbar library: ok, $LIBRARY_RE"
expect_log_line "check the toolbar library's SHA-256 against the build's: ok, $LIBRARY_RE"
expect_log_line "write the setup values: done, HKLM\\\\Software\\\\Vantor\\\\Vantor Toolbar\\\\4\\.0\\\\Setup\\\\"
expect_log_ends "register the toolbar library: failed, 0x80004005, $LIBRARY_RE" 1603
# An administrator's machine run, which deployment tools start as SYSTEM,
# logs where only administrators may write, nothing in the temporary folder.
if [ -e "$(host_path "$MACHINE_INSTALL_LOG")" ]; then pass; else fail "no log in $FOLDER"; fi
if [ -e "$(host_path "$INSTALL_LOG")" ]; then fail "a machine run logged in $TEMP_FOLDER"; else pass; fi
# Each run appends: one start line each.
run_setup_profile noregister /q /m
expect_rc "$EXIT_FAILED" "noregister /q /m"
expect_log_ends "find DllRegisterServer: failed, error 127, $LIBRARY_RE" 1603
run_setup_profile notalibrary /q /m
expect_rc "$EXIT_FAILED" "notalibrary /q /m"
expect_log_ends "load the toolbar library: failed, error [1-9][0-9]*, $LIBRARY_RE" 1603
expect_eq "$(log_text | grep -c ' start: ')" 3 "start lines after three runs"
expect_eq "$(tr -d '\r' <"$(host_path "$MACHINE_INSTALL_LOG")" | grep -c ' start: ')" 3 \
  "start lines in the machine's log"

# A library other than the one the build recorded is never loaded.
run_setup_profile wrongdigest /q /m
expect_rc "$EXIT_FAILED" "wrongdigest /q /m"
expect_log_ends "check the toolbar library's SHA-256 against the build's: failed, error 13, $LIBRARY_RE" 1603
if log_text | tail -n 3 | grep -q 'load the toolbar library'; then
  fail "the library that differs was loaded"
else pass; fi
expect_entries "$FOLDER"

# An install folder that the system refuses: the error and the folder. A
# limited user's run logs in the temporary folder, "/m" or not.
if on_wine; then
  note "no limited user under Wine: the refused write is left out"
else
  fresh_machine "[user]" "administrator = false"
  run_setup /q /m
  expect_rc "$EXIT_FAILED" "/q /m as a limited user"
  if [ -e "$(host_path "$INSTALL_LOG")" ]; then pass; else fail "no log in $TEMP_FOLDER"; fi
  expect_log_line 'start: .*administrator: no'
  expect_log_ends "extract the toolbar library: failed, error (3|5), C:\\\\Program Files\\\\Vantor\\\\" 1603
fi

# A run as SYSTEM, as a deployment tool starts one, logs where only
# administrators may write, "/m" or not.
if on_wine; then
  note "Wine runs no program as SYSTEM: the SYSTEM run is left out"
else
  fresh_machine "[user]" "name = SYSTEM"
  run_setup /q
  expect_rc 0 "/q as SYSTEM"
  if tr -d '\r' <"$(host_path "$MACHINE_INSTALL_LOG")" 2>/dev/null | grep -q 'command line "/q"'; then
    pass
  else fail "no log in $FOLDER for a run as SYSTEM"; fi
fi

# The time of a run with a log that can be written, in milliseconds.
timed_run() {
  local started
  started=$(date +%s%N)
  "$@"
  ELAPSED=$((($(date +%s%N) - started) / 1000000))
}
fresh_machine
timed_run run_setup /q
expect_rc 0 "/q with a log"
baseline=$ELAPSED
# A run whose log cannot be written: it installs, in no more time than a
# run with a log (a generous margin for a busy machine).
expect_installs_without_log() {
  local what=$1
  shift
  timed_run "$@"
  expect_rc 0 "$what"
  RUNS=$((RUNS + 1))
  expect_value "$SEEN_CU" Registered "REG_DWORD 0x$RUNS"
  if [ "$ELAPSED" -le $((baseline * 3 + 2000)) ]; then pass; else
    fail "$what took ${ELAPSED} ms, a run with a log ${baseline} ms"
  fi
  echo "$what: ${ELAPSED} ms (with a log: ${baseline} ms)"
}
RUNS=1
if on_wine; then
  note "Wine appends to a read-only file: the read-only log is left out"
else
  before=$(cat "$(host_path "$INSTALL_LOG")")
  set_read_only "$INSTALL_LOG"
  expect_installs_without_log "log read-only" run_setup /q
  expect_eq "$(cat "$(host_path "$INSTALL_LOG")")" "$before" "the read-only log is unchanged"
  chmod u+w "$(host_path "$INSTALL_LOG")"
fi
rm -f "$(host_path "$INSTALL_LOG")"
mkdir "$(host_path "$INSTALL_LOG")"
expect_installs_without_log "log name taken by a folder" run_setup /q
rmdir "$(host_path "$INSTALL_LOG")"
if on_wine; then
  note "no full disk under Wine"
else
  run_disk_full() {
    LD_PRELOAD="$BUILD/vt_enospc_shim.so" VT_ENOSPC_DIR="$(host_path "$INSTALL_LOG")" \
      VT_ENOSPC_BUDGET="$1" run_setup /q
  }
  # No room at all, and room for part of the start line only.
  expect_installs_without_log "log on a full disk" run_disk_full 0
  expect_eq "$(stat -c %s "$(host_path "$INSTALL_LOG")")" 0 "bytes in the log on a full disk"
  rm -f "$(host_path "$INSTALL_LOG")"
  expect_installs_without_log "log's disk full in its first line" run_disk_full 40
  expect_eq "$(stat -c %s "$(host_path "$INSTALL_LOG")")" 40 "bytes in the log whose disk filled"
fi

# At 1 MiB the log is moved aside before the line that would pass it.
rm -f "$(host_path "$INSTALL_LOG")"
head -c $((1024 * 1024 - 10)) /dev/zero | tr '\0' x >"$(host_path "$INSTALL_LOG")"
run_setup /q
expect_rc 0 "/q with a full log"
expect_eq "$(stat -c %s "$(host_path "$OLD_INSTALL_LOG")")" $((1024 * 1024 - 10)) "bytes in the old log"
expect_log_line 'exit code 0'
expect_eq "$(log_text | grep -c ' start: ')" 1 "start lines in the new log"

finish
