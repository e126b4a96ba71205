#!/usr/bin/env bash
# The platform gates: a Windows older than 2000 SP3 or a browser older than
# 6.0 is refused with a box and exit code 1633 in every kind of run, before
# any switch is read; everything newer installs.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

OLD_WINDOWS='Error: Incompatible Windows Version | The Vantor Toolbar requires Windows 2000 with Service Pack 3, Windows XP, or newer to run. | ok'
OLD_BROWSER='Error: Old IE Version | The Vantor Toolbar will only run on IE version 6.0 or higher, but the copy on your computer is older than that.\n\nPlease install a newer version before installing the toolbar. | ok'

# How many times the toolbar library has registered itself on this machine,
# as the last run left it and as the runs so far should have.
registrations() { reg_value "$SEEN_CU" Registered | sed 's/^REG_DWORD //'; }
REGISTERED=0

# expect_run WHAT RC BOX SWITCHES...: one run, its exit code, its box (on the
# stand-in) and whether it got as far as registering the library.
expect_run() {
  local what=$1 rc=$2 box=$3
  shift 3
  clear_boxes
  run_setup "$@"
  expect_rc "$rc" "$what"
  if [ "$rc" = 0 ]; then REGISTERED=$((REGISTERED + 1)); fi
  if [ "$REGISTERED" = 0 ]; then
    expect_eq "$(registrations)" "" "registrations after $what"
  else
    expect_eq "$(registrations)" "$(printf '0x%x' "$REGISTERED")" "registrations after $what"
  fi
  if ! on_wine; then
    if [ -n "$box" ]; then
      expect_boxes "$box"
      expect_stderr_has "${box%% | *}"
    else
      expect_boxes
    fi
  fi
}

# The Windows version: a machine of that version (stand-in), or the
# version keys that Wine reports from.
set_windows() {
  local version=$1 sp=$2 build=$3
  if on_wine; then
    # One import rather than a Wine process for each value.
    local csd="" file="$SCENARIO_DIR/windows.reg"
    if [ "$sp" != 0 ]; then csd="Service Pack $sp"; fi
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion]' \
      "\"CurrentVersion\"=\"$version\"" "\"CurrentBuildNumber\"=\"$build\"" \
      "\"CurrentBuild\"=\"$build\"" "\"CSDVersion\"=\"$csd\"" '' \
      '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Windows]' \
      "\"CSDVersion\"=dword:$(printf '%08x' $((sp * 256)))" >"$file"
    reg import "Z:${file//\//\\}" >/dev/null 2>&1 ||
      fail "could not set the Windows version $version SP$sp"
  else
    fresh_machine "[windows]" "version = $version" "service_pack = $sp" "build = $build"
    REGISTERED=0
  fi
}

on_wine && fresh_machine
# Windows 2000 SP2, with every kind of run: the box comes before the
# command line is read, and nothing at all is written.
set_windows 5.0 2 2195
expect_run "/q on 2000 SP2" "$EXIT_UNSUPPORTED" "$OLD_WINDOWS" /q
expect_run "/q /d on 2000 SP2" "$EXIT_UNSUPPORTED" "$OLD_WINDOWS" /q /d
# Without "/q" this would be the wizard; the gate comes first.
expect_run "no switch on 2000 SP2" "$EXIT_UNSUPPORTED" "$OLD_WINDOWS"
expect_no_file "$FOLDER"
expect_no_key "HKCU\\Software\\Vantor"
expect_no_value "$MAIN" "Search Bar"

# Windows NT 4.0 is refused; 2000 SP3 and SP4, XP without a service pack
# and major version 6 install.
for row in "4.0 6 1381 refused" "5.0 3 2195 ok" "5.0 4 2195 ok" "5.1 0 2600 ok" "6.0 0 6000 ok"; do
  read -r version sp build outcome <<<"$row"
  set_windows "$version" "$sp" "$build"
  if [ "$outcome" = ok ]; then
    expect_run "/q on $version SP$sp" 0 "" /q
  else
    expect_run "/q on $version SP$sp" "$EXIT_UNSUPPORTED" "$OLD_WINDOWS" /q
  fi
done

# The browser: its "Version" under HKCU wins over the one under HKLM, an
# absent version is 6.0, and only the first two fields count.
if on_wine; then
  set_windows 5.1 2 2600
else
  fresh_machine
  REGISTERED=0
fi
reg_add "$IE_LM" /v Version /t REG_SZ /d 5.50.4807.2300
expect_run "/q with browser 5.50" "$EXIT_UNSUPPORTED" "$OLD_BROWSER" /q
expect_run "/q /d with browser 5.50" "$EXIT_UNSUPPORTED" "$OLD_BROWSER" /q /d
expect_no_value "$MAIN" "Search Bar"
reg_add "$IE_CU" /v Version /t REG_SZ /d 6.0.2900.2180
expect_run "/q with 6.0 for the user, 5.50 for the machine" 0 "" /q
reg_add "$IE_CU" /v Version /t REG_SZ /d 5.99
reg_add "$IE_LM" /v Version /t REG_SZ /d 7.0.5730.11
expect_run "/q with 5.99 for the user, 7.0 for the machine" "$EXIT_UNSUPPORTED" "$OLD_BROWSER" /q
reg delete "$IE_CU" /v Version /f >/dev/null 2>&1
reg delete "$IE_LM" /v Version /f >/dev/null 2>&1
expect_run "/q with no browser version" 0 "" /q
reg_add "$IE_LM" /v Version /t REG_SZ /d 10.0
expect_run "/q with browser 10.0" 0 "" /q

# Old Windows and an old browser: only the Windows box shows.
if ! on_wine; then
  fresh_machine "[windows]" "version = 5.0" "service_pack = 2"
  REGISTERED=0
  reg_add "$IE_LM" /v Version /t REG_SZ /d 5.0
  expect_run "/q on 2000 SP2 with browser 5.0" "$EXIT_UNSUPPORTED" "$OLD_WINDOWS" /q
fi

finish
