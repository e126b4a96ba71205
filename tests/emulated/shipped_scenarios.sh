#!/usr/bin/env bash
# The shipped 32-bit setup.exe itself, in one Wine prefix of the emulated
# x86 computer (tests/emulated/guest_job.sh runs it once in a prefix of
# 32-bit Windows and once in one of 64-bit Windows, VT_WOW64=1). Each run
# here costs seconds of emulation, so one machine carries the scenarios one
# after the other, and one reading of the saved registry lists a whole tree
# for several checks:
#   1. a quiet install: the library from the cabinet (the system's 32-bit
#      cabinet library), loaded and registered in our process, where the
#      table of docs/architecture.md says: its class in the 32-bit view only,
#      the user's settings in the shared HKCU;
#   2. "/q /m /o": the setup values and "Branding" in the 32-bit
#      view of HKLM (under WOW64: HKLM\Software\Wow6432Node, absent from the
#      64-bit view); "/q /d": the search defaults, HKLM's in the 32-bit view;
#   3. a registration that fails: 1603 and its log line; a damaged cabinet:
#      1603, the installed library as it was, no partial file;
#   4. the export from a 32-bit caller (check_export.exe of this build):
#      found by name and at ordinal 1, called __stdcall with a pointer and
#      with null, the stack pointer the same after the call, the reasons
#      right for Wine's default version and for its Windows XP, 2000 and
#      NT 4.0 modes, in which the quiet install's gate is checked too; the
#      same answers from a caller without a C runtime whose data covers
#      setup.exe's preferred range (block_caller.exe), and from an NSIS
#      installer through its System plug-in (VT_NSIS_CALLER, made on the
#      host);
#   5. the signed copy (VT_SIGNED, signed on the host) installs;
#   6. the wizard on a virtual display at 96 DPI: its outer size, a
#      screenshot (VT_SHOTS), Alt+F4 ends it with 1.
#
#   VT_TARGET=wine VT_WINE_TEMPLATE=<prefix> [VT_WOW64=1] tests/emulated/shipped_scenarios.sh <build>
# shellcheck source=../e2e/lib.sh
. "$(dirname "$0")/../e2e/lib.sh" "$1"
# shellcheck source=../e2e/scenarios.sh
. "$(dirname "$0")/../e2e/scenarios.sh"
here=$(cd "$(dirname "$0")/../.." && pwd)
LIBRARY="$BUILD/payload/sample_toolbar.dll"

# Every key and value under KEY in the registry VIEW (32 or 64):
# "KEY<tab>" and "KEY<tab>NAME    TYPE    DATA" lines, as reg query /s
# would list them. Read from the hives the machine's server saved, not
# through reg: under emulation on a busy machine, a program's start is the
# likeliest thing to fail.
listing() {
  saved_wine_registry || fail "the machine's registry could not be saved"
  perl "$here/tests/emulated/hive_listing.pl" "$WINEPREFIX" "$1" "${VT_WOW64:-0}" "$2"
}
long_key() {
  local key=$1
  case $key in
    HKLM\\*) key="HKEY_LOCAL_MACHINE\\${key#HKLM\\}" ;;
    HKCU\\*) key="HKEY_CURRENT_USER\\${key#HKCU\\}" ;;
  esac
  printf '%s' "$key"
}
# expect_listed LISTING KEY NAME "TYPE DATA" ("" name: the default value;
# "" data: absent). Names and keys without regard to case, as Windows.
expect_listed() {
  local listing=$1 key=$2 name=${3:-(Default)} want=$4 got
  # Through the environment: awk's -v would take the backslashes for escapes.
  got=$(printf '%s\n' "$listing" | K=$(long_key "$key") N=$name awk -F'\t' '
    BEGIN { k = ENVIRON["K"]; n = ENVIRON["N"] }
    tolower($1) == tolower(k) {
      line = $2; i = index(line, "    "); if (i == 0) next
      if (tolower(substr(line, 1, i - 1)) != tolower(n)) next
      rest = substr(line, i + 4); j = index(rest, "    ")
      if (j == 0) print rest; else print substr(rest, 1, j - 1) " " substr(rest, j + 4)
      exit }')
  expect_eq "$got" "$want" "$key \\ $name"
}
# The key is absent from the view.
expect_not_in_view() {
  local found
  found=$(listing "$1" "$2")
  if [ -n "$found" ]; then fail "$2 should be absent from the $1-bit view: $(head -n 3 <<<"$found")"; else pass; fi
}
# The same key as a 64-bit program names it, when a 32-bit one writes it.
wow_key() {
  local key=$1
  printf '%s' "HKLM\\Software\\Wow6432Node\\${key#HKLM\\Software\\}"
}

fresh_machine

# --- 1. A quiet install -----------------------------------------------------
run_setup /q
expect_rc 0 "/q"
# The install lock, made with its descriptor through the 32-bit records.
expect_log_line "take the install lock: done, Global.Vantor Toolbar 4\\.0 Setup"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_same_file "$FOLDER\\VantorToolbar1.dll" "$LIBRARY"
expect_entries "$TEMP_FOLDER"
user=$(listing 32 'HKCU\Software')
expect_listed "$user" "$SEEN_CU" IsInstalling "REG_DWORD 0x1"
expect_listed "$user" "$SEEN_CU" Registered "REG_DWORD 0x1"
expect_listed "$user" "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
expect_listed "$user" "$OPTIONS" HoverDictionary "REG_BINARY 00"
class=$(listing 32 "$TOOLBAR_CLASS")
expect_listed "$class" "$TOOLBAR_CLASS\\InprocServer32" "" "REG_SZ $FOLDER\\VantorToolbar1.dll"
expect_listed "$class" "$TOOLBAR_CLASS\\InprocServer32" ThreadingModel "REG_SZ Apartment"
if on_wow64; then
  # The 64-bit browser never sees the class; HKCU is one for both.
  expect_not_in_view 64 "$TOOLBAR_CLASS"
  expect_listed "$(listing 64 "$MAIN")" "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
fi

# --- 2. "/q /m" and "/q /d" -------------------------------------------------
run_setup /q /m /o /s:de
expect_rc 0 "/q /m /o"
machine=$(listing 32 'HKLM\Software\Vantor')
expect_listed "$machine" "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_listed "$machine" "$SETUP_LM" TargetHome "REG_SZ de"
expect_listed "$machine" "$SETUP_LM" IsInstalling ""
expect_listed "$machine" "$SEEN_LM" IsInstalling "REG_DWORD 0x1"
expect_listed "$machine" "$SEEN_LM" TargetBrand "REG_SZ VNTR"
expect_listed "$machine" "$BRANDING" OEM "REG_DWORD 0x1"
if on_wow64; then
  expect_not_in_view 64 'HKLM\Software\Vantor'
  wow=$(listing 64 "$(wow_key 'HKLM\Software\Vantor')")
  expect_listed "$wow" "$(wow_key "$SETUP_LM")" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_listed "$wow" "$(wow_key "$SEEN_LM")" Registered "REG_DWORD 0x1"
  expect_listed "$wow" "$(wow_key "$BRANDING")" OEM "REG_DWORD 0x1"
fi

run_setup /q /d
expect_rc 0 "/q /d"
SEARCH='http://search.vantor.example'
expect_listed "$(listing 32 "$MAIN")" "$MAIN" "Search Page" "REG_SZ $SEARCH"
expect_listed "$(listing 32 "$IE_LM\\Search")" "$IE_LM\\Search" SearchAssistant "REG_SZ $SEARCH/ie"
if on_wow64; then
  expect_listed "$(listing 64 "$MAIN")" "$MAIN" "Search Page" "REG_SZ $SEARCH"
  expect_listed "$(listing 64 "$(wow_key "$IE_LM\\Search")")" "$(wow_key "$IE_LM\\Search")" \
    SearchAssistant "REG_SZ $SEARCH/ie"
fi

# --- 3. Failures ------------------------------------------------------------
run_setup_profile failregister /q /m
expect_rc "$EXIT_FAILED" "failregister /q /m"
library_re=$(printf '%s' "$FOLDER\\VantorToolbar1.dll" | sed 's/[\\.()]/\\&/g')
expect_log_ends "register the toolbar library: failed, 0x80004005, $library_re" 1603
expect_listed "$(listing 32 "$SETUP_LM")" "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"

work=$(mktemp -d)
E2E_DIRS+=("$work")
offset=$(cabinets "$BUILD/setup.exe" | head -1)
cabinet_size=$(od -An -tu4 -j $((offset + 8)) -N4 "$BUILD/setup.exe" | tr -d ' ')
damage "$BUILD/setup.exe" "$work/damaged.exe" $((offset + cabinet_size / 2))
run_setup /q
expect_rc 0 "/q before the damaged cabinet"
wine_program setup "$work/damaged.exe" /q >/dev/null
RC=$?
expect_rc "$EXIT_FAILED" "/q with the cabinet's data damaged"
expect_same_file "$FOLDER\\VantorToolbar1.dll" "$LIBRARY"
expect_entries "$TEMP_FOLDER"

# --- 4. The export from a 32-bit caller -------------------------------------
# expect_export WHAT RESULT REASONS: one run of check_export (a pointer and
# null, by name and ordinal 1, the stack pointer).
expect_export() {
  local out
  if out=$(wine_program check "$BUILD/check_export.exe" "$BUILD/setup.exe" expect "$2" "$3" | tr -d '\r'); then
    pass
  else
    fail "the export, $1: $out"
  fi
}
wine_version() { reg_add 'HKCU\Software\Wine' /v Version /d "$1"; }
expect_export "Wine's default version" 1 0
# The same answer for a caller without a C runtime whose own data lies over
# setup.exe's whole preferred range, zeroed and then random
# (tests/wine/block_caller.c): nothing of ours may read that memory.
expect_block_caller() {
  local out
  if out=$(wine_program block "$BUILD/block_caller.exe" "$BUILD/setup.exe" "$2" "$3" | tr -d '\r'); then
    pass
  else
    fail "a caller whose data covers setup.exe's preferred range, $1: $out"
  fi
}
expect_block_caller "Wine's default version" 1 0
# An installer of another vendor that carries setup.exe and calls it through
# its System plug-in (nsis_caller.nsi, made on the host).
if [ -n "${VT_NSIS_CALLER:-}" ]; then
  mkdir "$work/nsis"
  cp "$VT_NSIS_CALLER" "$work/nsis/caller.exe"
  wine_program nsis "$work/nsis/caller.exe" >/dev/null
  RC=$?
  expect_rc 0 "the calling installer"
  expect_eq "$(tr -d '\r' <"$work/nsis/result.txt" 2>/dev/null)" "found same 1 0 1" \
    "the calling installer's addresses (by name, by ordinal), result, reasons, result with null"
else
  fail "no calling installer given (VT_NSIS_CALLER)"
fi
reg_add 'HKCU\Software\Vantor\Vantor Desktop' /v timestamp /t REG_DWORD /d 1
expect_export "the companion installed" 0 1
reg delete 'HKCU\Software\Vantor\Vantor Desktop' /f >/dev/null 2>&1
if out=$(wine_program check "$BUILD/check_export.exe" "$BUILD/setup.exe" product | tr -d '\r'); then
  pass
else
  fail "setup.exe as a product: $out"
fi
# Each mode with the system's version it gives (Windows XP SP3, 2000 SP4),
# which the run's log names: the mode did take.
for mode in winxp:5.1 win2k:5.0; do
  wine_version "${mode%:*}"
  expect_export "Wine's ${mode%:*} mode" 1 0
  run_setup /q
  expect_rc 0 "/q in Wine's ${mode%:*} mode"
  expect_eq "$(log_text | grep -o 'start: .*' | tail -n 1 | grep -o 'Windows [0-9]*\.[0-9]*')" \
    "Windows ${mode#*:}" "the Windows that /q saw in Wine's ${mode%:*} mode"
done
wine_version nt40
expect_export "Wine's nt40 mode" 0 4
expect_block_caller "Wine's nt40 mode" 0 4
run_setup /q
expect_rc "$EXIT_UNSUPPORTED" "/q in Wine's nt40 mode"
reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1

# --- 5. The signed product --------------------------------------------------
if [ -n "${VT_SIGNED:-}" ]; then
  wine_program setup "$VT_SIGNED" /q /m >/dev/null
  RC=$?
  expect_rc 0 "the signed copy /q /m"
  expect_listed "$(listing 32 "$SETUP_LM")" "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
else
  fail "no signed copy given (VT_SIGNED)"
fi

# --- 6. The wizard's window -------------------------------------------------
. "$here/tests/support/display.sh"
. "$here/tests/wine/wizard_title.sh"
title=$(wizard_title "$BUILD")
stop_wine_machine
start_xvfb "$work"
printf '%s\n' '<?xml version="1.0"?>' '<openbox_config xmlns="http://openbox.org/3.4/rc">' \
  '<keyboard></keyboard></openbox_config>' >"$work/openbox.xml"
start_openbox "$work" "$work/openbox.xml"
trap 'kill "$DISPLAY_WM" "$DISPLAY_XVFB" 2>/dev/null; cleanup_e2e' EXIT
fresh_machine
(
  wine "$BUILD/setup.exe" >"$work/wizard.log" 2>&1
  echo $? >"$work/wizard.rc"
) &
found=$(wine_program find "$BUILD/wizard_window.exe" find "$title" 120 | tr -d '\r')
case $found in
  *"window ("*") 700 x 485"*) pass ;;
  *) fail "the wizard window at 96 DPI: [$found], setup.exe said [$(head -c 300 "$work/wizard.log")]" ;;
esac
xid=$(xdotool search --onlyvisible --name "$(title_pattern "$title")" 2>/dev/null | head -1)
if [ -n "$xid" ]; then
  pass
  mkdir -p "${VT_SHOTS:-$work/shots}"
  xwd -root -silent -out "${VT_SHOTS:-$work/shots}/wizard.xwd" || fail "no screenshot"
  # Pressed through the X server's keyboard once the window has the focus
  # (tests/wine/wizard_window_test.sh says why not --window).
  waits_for 30 take_focus "$xid" || fail "the wizard window did not take the input focus"
  xdotool key --clearmodifiers alt+F4
else
  fail "no X window titled \"$title\""
fi
if waits_for 60 test -s "$work/wizard.rc"; then
  expect_eq "$(cat "$work/wizard.rc")" 1 "exit code of the wizard closed with Alt+F4"
else
  fail "setup.exe still runs 60 s after Alt+F4"
fi

finish
