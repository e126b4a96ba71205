#!/usr/bin/env bash
# Installs that meet another install on one machine. Every install holds
# the machine's install lock from before its first step to after its last:
#   - two quiet "/m" installs started at the same moment, on new machines and
#     on machines with an earlier install, both succeed, one after the
#     other: "/m"'s marker is 1, the registry is whole and holds nothing that
#     lives only around a registration, the library the registry names is
#     complete (as is any earlier one still beside it), no temporary file is
#     left;
#   - an install that finds the lock held past its wait (made short through
#     VANTOR_INSTALL_WAIT_SECONDS) ends with 1618, installs nothing, leaves
#     the marker alone and says why in the log;
#   - an install waiting for the lock goes on as soon as the holder lets go;
#   - a holder killed while an install waits leaves the lock abandoned: the
#     waiting install takes it over, says so in the log, and installs;
#   - a program that made the lock's global name first, as a mutex every user
#     may take, and holds it: without private namespaces the install ends at
#     once with 1618 and says why; with them (Windows 6.0 on) the name is not
#     the lock's, and the install runs.
# The holder of these is vt_hold_install_lock, which takes the program's own
# lock, or squats its global name. Every wait here is for an event (a file, a log line),
# bounded; none is for a time.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"
# shellcheck source=../support/display.sh
. "$(dirname "$0")/../support/display.sh"

HOLDER="$BUILD/vt_hold_install_lock"
EXIT_ALREADY_RUNNING=$((1618 % 256))

# Starts two installs (ARGS) that wait on a shared flock and are let go at
# once; their exit codes land in RC1 and RC2.
run_two_at_once() {
  local gate="$SCENARIO_DIR/gate" first second
  : >"$gate"
  exec 4>"$gate"
  flock -x 4
  (flock -s "$gate" true && exec timeout -k 5 "$FAULT_TIMEOUT" "$BUILD/setup" "$@") 4>&- 2>>"$E2E_STDERR" &
  first=$!
  (flock -s "$gate" true && exec timeout -k 5 "$FAULT_TIMEOUT" "$BUILD/setup" "$@") 4>&- 2>>"$E2E_STDERR" &
  second=$!
  FAULT_PIDS+=("$first" "$second")
  # Both are waiting on the gate when their flock processes exist.
  waits_for 10 test "$(pgrep -c -f "flock -s $gate")" -ge 2
  flock -u 4
  exec 4>&-
  wait "$first"
  RC1=$?
  wait "$second"
  RC2=$?
}

# What one /m install leaves: the marker, the values it wrote, nothing that
# lives only around a registration, one complete library that the
# registration names.
expect_one_install() {
  local what=$1 registered dll
  expect_registry_intact "$what"
  expect_temp_empty
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_no_value "$SETUP_LM" IsInstalling
  expect_no_value "$SETUP_LM" TargetBrand
  expect_no_value "$SETUP_LM" TargetHome
  expect_no_key "$SETUP_CU"
  expect_value "$SETUP_LM" EnableSitegrade "REG_DWORD 0x0"
  expect_value "$SETUP_LM" InstallerSystemSearch "REG_DWORD 0x1"
  expect_value "$SETUP_LM" EnableUsageStats "REG_DWORD 0x0"
  expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
  expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
  # The registration names a complete library of the folder. An earlier
  # install's library stays beside it when that install's process still had
  # it loaded as this one looked (the numbered names are for that); it is
  # complete too, and nothing else is there.
  registered=$(reg_value "$TOOLBAR_CLASS\\InprocServer32" "" | sed 's/^REG_SZ //')
  case $registered in
    "$FOLDER\\VantorToolbar"[0-9]*.dll) expect_same_file "$registered" "$PAYLOAD" ;;
    *) fail "$what: the registration names [$registered]" ;;
  esac
  for dll in "$(host_path "$FOLDER")"/*; do
    case ${dll##*/} in
      VantorToolbar[0-9]*.dll) if cmp -s "$dll" "$PAYLOAD"; then pass; else fail "$what: partial ${dll##*/}"; fi ;;
      # The machine runs' log.
      VantorToolbarSetup.log | VantorToolbarSetup.old.log) ;;
      *) fail "$what: unexpected ${dll##*/} in the install folder" ;;
    esac
  done
}

for round in 1 2 3 4; do
  fresh_machine
  what="round $round"
  if [ "$round" -gt 2 ]; then
    run_bounded "" /q /m /s:fr
    expect_rc 0 "install before $what"
    what="$what, after an install"
  fi
  run_two_at_once /q /m
  for RC in "$RC1" "$RC2"; do
    expect_ended "two at once, $what"
    expect_rc 0 "two at once, $what"
  done
  expect_one_install "$what"
  # Every install that ran took the lock.
  expect_eq "$(log_text | grep -c 'take the install lock: done')" \
    "$(log_text | grep -c ' exit code 0$')" "$what: installs that took the lock"
done

# The lock held by another program: start it, wait until it holds.
start_holder() {
  READY="$SCENARIO_DIR/ready.$RANDOM" RELEASE="$SCENARIO_DIR/release.$RANDOM"
  "$HOLDER" "$READY" "$RELEASE" "$@" 2>>"$E2E_STDERR" &
  HOLDER_PID=$!
  FAULT_PIDS+=("$HOLDER_PID")
  waits_for 20 test -e "$READY" || fail "the holder did not take the lock"
}
# An install in the background; its exit code lands in INSTALL_RCFILE.
start_install() {
  INSTALL_RCFILE="$SCENARIO_DIR/install.$RANDOM.rc"
  (
    timeout -k 5 "$FAULT_TIMEOUT" "$BUILD/setup" "$@" 2>>"$E2E_STDERR"
    echo $? >"$INSTALL_RCFILE"
  ) &
  FAULT_PIDS+=("$!")
}
logged_wait() { log_text 2>/dev/null | grep -q 'another install is running: waiting for it to end'; }
install_rc() {
  waits_for "$FAULT_TIMEOUT" test -s "$INSTALL_RCFILE" || fail "the waiting install did not end"
  RC=$(cat "$INSTALL_RCFILE" 2>/dev/null)
}

# Held past the wait: 1618, nothing installed, the marker untouched.
fresh_machine
seed_machine
start_holder
FAULT_ENV=(VANTOR_INSTALL_WAIT_SECONDS=1)
run_bounded "" /q /m
FAULT_ENV=()
expect_rc "$EXIT_ALREADY_RUNNING" "an install while another holds the machine"
# The program's folder holds the machine run's log alone.
expect_entries "$FOLDER"
expect_no_value "$SETUP_LM" ExeInstallSucceeded
expect_no_value "$SETUP_LM" IsInstalling
expect_log_line "another install is running: waiting for it to end, at most 1 s"
expect_log_ends "take the install lock: another install still runs; nothing was installed, Global.Vantor Toolbar 4\\.0 Setup" \
  "1618, another install is running"
# The holder's lock was never touched: it still holds it.
if kill -0 "$HOLDER_PID" 2>/dev/null; then pass; else fail "the holder ended early"; fi

# Let go while an install waits: that install goes on and succeeds.
start_install /q /m
waits_for 20 logged_wait || fail "the install did not wait for the holder"
expect_no_value "$SETUP_LM" ExeInstallSucceeded
: >"$RELEASE"
wait "$HOLDER_PID"
expect_eq "$?" 0 "the holder's exit code"
install_rc
expect_rc 0 "the install that waited for the holder"
expect_log_line "take the install lock: done, Global.Vantor Toolbar 4\\.0 Setup"
expect_one_install "after waiting"

# Killed while an install waits: the waiting install takes the lock over.
fresh_machine
seed_machine
start_holder
start_install /q /m
waits_for 20 logged_wait || fail "the install did not wait for the holder"
{
  kill -KILL "$HOLDER_PID"
  wait "$HOLDER_PID"
} 2>/dev/null
install_rc
expect_rc 0 "the install that waited for a killed holder"
expect_log_line "take the install lock: taken over from an install that ended without releasing it, Global.Vantor Toolbar 4\\.0 Setup"
expect_one_install "after a killed holder"
# And it gave the lock back: the next install takes it at once.
run_bounded "" /q /m
expect_rc 0 "the install after the takeover"
expect_eq "$(log_text | tail -n 40 | grep -c 'taken over')" 1 "a takeover is logged once"

# The global name squatted by a hostile program, on Windows XP: no wait of
# ten minutes (the default bound is in force), but 1618 at once.
fresh_machine
seed_machine
start_holder squat
started=$SECONDS
run_bounded "" /q /m
expect_rc "$EXIT_ALREADY_RUNNING" "an install whose lock's name another program squats"
if [ $((SECONDS - started)) -le 5 ]; then pass; else fail "the squatted lock took $((SECONDS - started)) s"; fi
expect_log_only "$FOLDER"
expect_no_value "$SETUP_LM" ExeInstallSucceeded
expect_log_line "install lock: no private namespace on this system .error 127., so a named mutex that only administrators and SYSTEM may take"
expect_log_ends "take the install lock: a mutex of that name that this program did not make \\(its owner or access is another user's\\) \\(error 5\\); nothing was installed, Global.Vantor Toolbar 4\\.0 Setup" \
  "1618, another install is running"
if logged_wait; then fail "the install waited for the squatter"; else pass; fi
: >"$RELEASE"
wait "$HOLDER_PID"

# The same on Windows 6.0: the lock is in the administrators' namespace.
fresh_machine "[windows]" "version = 6.0" "service_pack = 2" "build = 6002"
seed_machine
start_holder squat
run_bounded "" /q /m
expect_rc 0 "an install on Windows 6.0 beside a squatted global name"
expect_log_line "take the install lock: done, VantorToolbarSetup.Vantor Toolbar 4\\.0 Setup"
expect_one_install "beside a squatted global name"
: >"$RELEASE"
wait "$HOLDER_PID"

finish
