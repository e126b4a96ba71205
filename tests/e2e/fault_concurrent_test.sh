#!/usr/bin/env bash
# Two quiet installs started at the same moment on one machine, on new
# machines (both lay the machine out at once) and on machines with an
# earlier install. Both share the temporary name of the library and race
# for the numbered names, so either may fail; proves that both end by
# themselves (no hang, no crash) as a success or a failed install, that the
# registry is whole and holds no value that lives only around a
# registration, that every library under a loadable name is complete, that
# no temporary file is left, and that the next install is a clean one.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"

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
  for _ in $(seq 100); do
    [ "$(pgrep -c -f "flock -s $gate")" -ge 2 ] && break
    sleep 0.02
  done
  flock -u 4
  exec 4>&-
  wait "$first"
  RC1=$?
  wait "$second"
  RC2=$?
}

successes=0
for round in 1 2 3 4 5 6; do
  fresh_machine
  what="round $round"
  if [ "$round" -gt 3 ]; then
    run_bounded "" /q /m /s:fr
    expect_rc 0 "install before $what"
    what="$what, after an install"
  fi
  run_two_at_once /q /m
  for RC in "$RC1" "$RC2"; do
    expect_ended "two at once, $what"
    case $RC in
      0) successes=$((successes + 1)) && pass ;;
      "$EXIT_FAILED") pass ;;
      *) fail "two at once, $what: exit code $RC" ;;
    esac
  done
  echo "$what: exit codes $RC1 $RC2"
  expect_registry_intact "$what"
  expect_temp_empty
  expect_no_value "$SETUP_LM" IsInstalling
  expect_no_value "$SETUP_LM" TargetBrand
  expect_no_key "$SETUP_CU"
  if [ "$RC1" -eq 0 ] || [ "$RC2" -eq 0 ]; then
    # A success started after the other's first step: its end is the last
    # word on "/m"'s marker, and its registration is on record. (What the
    # library saw of the values that live only around a registration is not
    # looked at: the other install may have deleted them just then.)
    expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
    expect_no_value "$SETUP_LM" TargetHome
    expect_value "$SETUP_LM" EnableSitegrade "REG_DWORD 0x0"
    expect_value "$SETUP_LM" InstallerSystemSearch "REG_DWORD 0x1"
    expect_value "$SETUP_LM" EnableUsageStats "REG_DWORD 0x0"
    expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
    expect_key "$TOOLBAR_CLASS\\InprocServer32"
    expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
  fi
  for dll in "$(host_path "$FOLDER")"/*; do
    [ -e "$dll" ] || continue
    case ${dll##*/} in
      VantorToolbar[12].dll) if cmp -s "$dll" "$PAYLOAD"; then pass; else fail "$what: partial ${dll##*/}"; fi ;;
      *) fail "$what: unexpected ${dll##*/} in the install folder" ;;
    esac
  done

  # Nothing is left that a later install trips over.
  run_bounded "" /q /m
  expect_rc 0 "the install after $what"
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$PAYLOAD"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_temp_empty
done
# Either may fail in a round, but installs at once are not all failures.
if [ "$successes" -gt 0 ]; then pass; else fail "no install started at the same moment succeeded"; fi

finish
