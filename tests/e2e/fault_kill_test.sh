#!/usr/bin/env bash
# A quiet install killed with SIGKILL at chosen points (under gdb: while the
# library is written into the install folder, before its rename, in the
# middle of a registry commit, inside the library's registration, after
# it) and after varied delays. Proves that afterwards the stand-in registry
# opens and passes SQLite's integrity check, that every value the killed
# run had written by then is there, that no partial library lies under a
# loadable name, and that the next install succeeds and leaves exactly the
# registry values and files of a good install, with nothing left behind.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"

GDB_LOG="$SCENARIO_DIR/gdb.log"

# Runs "setup ARGS" under gdb and kills it with SIGKILL at a point: LIBRARY
# is a regex naming the shared object whose load stops the run first (only
# its symbols are read, which keeps gdb quick), BREAK a location in it, and
# KILL_AFTER=(gdb -ex arguments) what runs from there before the kill.
# Succeeds when the run reached the point and died of the signal there.
KILL_AFTER=()
killed_at() {
  local library=$1 location=$2
  shift 2
  timeout -k 5 "$FAULT_TIMEOUT" gdb -q -batch -nx -iex 'set auto-solib-add off' \
    -iex 'set startup-with-shell off' -ex "catch load $library" -ex run \
    -ex "sharedlibrary $library" -ex 'delete 1' -ex "break $location" -ex continue \
    "${KILL_AFTER[@]}" -ex 'signal SIGKILL' --args "$BUILD/setup" "$@" >"$GDB_LOG" 2>&1
  # gdb reports the signal's end, or a process gone before it could look.
  grep -q '^\(Thread .* hit \)\?Breakpoint 2, ' "$GDB_LOG" &&
    grep -Eq 'terminated with signal SIGKILL|No such process' "$GDB_LOG"
}

# What must hold after any kill: the registry opens and is whole, and every
# library under a name an install would load is complete.
expect_after_kill() {
  local what=$1 dll
  if reg query "$SETUP_LM" >/dev/null 2>&1 || reg query 'HKLM\SOFTWARE' >/dev/null 2>&1; then
    pass
  else
    fail "$what: the registry does not open: $(reg query 'HKLM\SOFTWARE' 2>&1 | head -1)"
  fi
  expect_registry_intact "$what"
  for dll in "$(host_path "$FOLDER")"/VantorToolbar*.dll; do
    [ -e "$dll" ] || continue
    if cmp -s "$dll" "$PAYLOAD"; then pass; else fail "$what: partial library ${dll##*/}"; fi
  done
}

# The next install after a kill: a good install's values and files, the
# library registered once more (REGISTERED: the count it had before).
expect_next_install() {
  local what=$1 registered=$2
  run_bounded "" /q /m
  expect_ended "/q /m after $what"
  expect_rc 0 "/q /m after $what"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_no_value "$SETUP_LM" IsInstalling
  expect_no_value "$SETUP_LM" TargetBrand
  expect_no_value "$SETUP_LM" TargetHome
  expect_value "$SETUP_LM" InstallerSystemSearch "REG_DWORD 0x1"
  expect_value "$SEEN_LM" Registered "REG_DWORD $(printf '0x%x' $((registered + 1)))"
  expect_value "$SEEN_LM" TargetBrand "REG_SZ VNTR"
  expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
  expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
  expect_entries "$BUTTONS" VANTORNEWS.XML
  expect_temp_empty
  expect_registry_intact "after the next install"
}

# One file of a payload under its private name in a folder, and exactly the
# other names given, the install log's aside.
expect_staged_and() {
  local folder=$1 staged
  shift
  staged=$(entries_besides_log "$(host_path "$folder")" | grep -Ex 'VantorSetup-[0-9]+-[0-9]+\.tmp')
  expect_eq "$(printf '%s\n' "$staged" | grep -c .)" 1 "payloads under a private name in $folder"
  if [ -n "$staged" ]; then
    expect_eq "$(entries_besides_log "$(host_path "$folder")" | grep -vxF "$staged" | sort | tr '\n' ' ')" \
      "$(if [ $# -gt 0 ]; then printf '%s\n' "$@" | sort | tr '\n' ' '; fi)" "other entries of $folder"
  fi
}

# A machine with one good install ("/s:fr"), about to be killed in a second.
prepared_machine() {
  fresh_machine
  run_bounded "" /q /m /s:fr
  expect_rc 0 "good install before the kill"
}

if ! timeout 30 gdb -q -batch -nx -ex run --args /bin/true >/dev/null 2>&1; then
  note "gdb cannot run programs here: only the kills after a delay run"
else
  # While the library is written into the install folder under its private
  # name: only "/m"'s marker has been written; the old library is untouched;
  # the partial file has a name no install loads, and the next install
  # deletes it. (The payload's own WriteFile, stored or expanded from its
  # cabinet: the install log writes before and after it.)
  prepared_machine
  KILL_AFTER=(-ex 'break os::WriteFile' -ex continue)
  if killed_at vantorsetup vt::StagedPayload::Write /q /m /s:de; then pass; else
    fail "no kill in WriteFile"
  fi
  KILL_AFTER=()
  expect_after_kill "kill while extracting"
  expect_entries "$TEMP_FOLDER"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_value "$SETUP_LM" TargetHome "REG_SZ fr"
  expect_staged_and "$FOLDER" VantorToolbar1.dll
  expect_next_install "a kill while extracting" 1

  # Written whole, the old library deleted, just before the rename: no
  # library under a name an install loads, the new one under its private
  # name until the next install deletes it.
  prepared_machine
  if killed_at vantorsetup vt::StagedPayload::Place /q /m /s:de; then pass; else
    fail "no kill before the rename"
  fi
  expect_after_kill "kill before the rename"
  expect_staged_and "$FOLDER"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_no_file "$FOLDER\\VantorToolbar1.dll"
  expect_next_install "a kill before the rename" 1

  # In the middle of a registry commit, at several of its writes to the
  # log: every value of an earlier call is there, the torn call is not half
  # there (the database is whole).
  for stop in 1 2 5 8; do
    prepared_machine
    KILL_AFTER=(-ex 'catch syscall pwrite64' -ex "ignore 3 $((stop - 1))" -ex continue)
    if killed_at vantorsetup vt::RunBrandScripts /q /m /s:de; then pass; else fail "no kill in the brand scripts"; fi
    KILL_AFTER=()
    if grep -Eq 'Catchpoint 3 \((call to|returned from) syscall' "$GDB_LOG"; then pass; else fail "no registry write reached (stop $stop)"; fi
    expect_after_kill "kill in a registry commit, stop $stop"
    expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
    expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
    expect_value "$SETUP_LM" TargetHome "REG_SZ fr"
    expect_entries "$FOLDER" VantorToolbar1.dll
    expect_next_install "a kill in a registry commit (stop $stop)" 1
  done

  # Inside the library's registration: the values written for it are all
  # there, this run's "/s:de" included.
  prepared_machine
  if killed_at VantorToolbar DllRegisterServer /q /m /s:de; then pass; else fail "no kill in DllRegisterServer"; fi
  expect_after_kill "kill inside the registration"
  expect_value "$SETUP_LM" IsInstalling "REG_DWORD 0x1"
  expect_value "$SETUP_LM" TargetBrand "REG_SZ VNTR"
  expect_value "$SETUP_LM" TargetHome "REG_SZ de"
  expect_value "$SETUP_LM" EnableSitegrade "REG_DWORD 0x0"
  expect_value "$SETUP_LM" EnableUsageStats "REG_DWORD 0x0"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_value "$SEEN_LM" Registered "REG_DWORD 0x1"
  expect_next_install "a kill inside the registration" 1

  # After the registration, before the custom buttons: the clean-up around
  # the call is done and the registration recorded.
  prepared_machine
  rm "$(host_path "$BUTTONS\\VANTORNEWS.XML")"
  if killed_at vantorsetup vt::InstallCustomButtons /q /m /s:de; then pass; else fail "no kill before the buttons"; fi
  expect_after_kill "kill before the custom buttons"
  expect_no_value "$SETUP_LM" IsInstalling
  expect_no_value "$SETUP_LM" TargetBrand
  expect_value "$SETUP_LM" TargetHome "REG_SZ de"
  expect_value "$SEEN_LM" Registered "REG_DWORD 0x2"
  expect_value "$SEEN_LM" TargetHome "REG_SZ de"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_entries "$BUTTONS"
  expect_next_install "a kill before the custom buttons" 2
fi

# Kills after delays spread over a normal run's length, without a debugger.
prepared_machine
start=$(date +%s%N)
run_bounded "" /q /m
run_ns=$(($(date +%s%N) - start))
for eighth in 1 2 3 4 5 6 7; do
  prepared_machine
  "$BUILD/setup" /q /m /s:de 2>/dev/null &
  pid=$!
  sleep "$(awk -v ns=$((run_ns * eighth / 8)) 'BEGIN { printf "%.3f", ns / 1e9 }')"
  # Unless it has ended already: its number may be another program's now.
  jobs -rp | grep -qx "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  expect_after_kill "kill after $eighth/8 of a run"
  registered=$(reg_value "$SEEN_LM" Registered | awk '{print $2}')
  expect_next_install "a kill after $eighth/8 of a run" "$((registered))"
done

finish
