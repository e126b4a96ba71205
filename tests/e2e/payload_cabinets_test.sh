#!/usr/bin/env bash
# How the payloads travel: the shipped build carries the toolbar library as
# a cabinet and the stored build as it is; both install the very bytes of
# the library. A cabinet damaged inside the program fails the extraction:
# the install stops before the install folder, with no file left behind.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

if on_wine; then
  LIBRARY="$BUILD/payload/sample_toolbar.dll"
  SETUP="$BUILD/setup.exe"
  STORED="$PROFILES/setup-stored.exe"
else
  LIBRARY="$BUILD/payload/sample_toolbar.so"
  SETUP="$BUILD/setup"
  STORED="$PROFILES/setup-stored"
fi

# run EXE SWITCHES...: runs a copy of the installer (the exit code in RC).
run_exe() {
  local exe=$1
  shift
  if on_wine; then
    wine_program setup "$exe" "$@" >/dev/null
  else
    "$exe" "$@" 2>"$E2E_STDERR"
  fi
  RC=$?
}

# The shipped build: one cabinet, smaller than the library it holds.
expect_eq "$(cabinets "$SETUP" | wc -l)" 1 "cabinets in the shipped build"
expect_eq "$(cabinets "$STORED" | wc -l)" 0 "cabinets in the stored build"
offset=$(cabinets "$SETUP" | head -1)
cabinet_size=$(od -An -tu4 -j $((offset + 8)) -N4 "$SETUP" | tr -d ' ')
library_size=$(stat -c %s "$LIBRARY")
if [ "$cabinet_size" -lt "$library_size" ]; then pass; else
  fail "the cabinet ($cabinet_size bytes) is not smaller than the library ($library_size)"
fi

# Both builds install the library's own bytes and leave no temporary file.
for build in shipped stored; do
  fresh_machine
  if [ "$build" = shipped ]; then run_setup /q /m; else run_setup_profile stored /q /m; fi
  expect_rc 0 "$build build /q /m"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_value "$SEEN_LM" Registered "REG_DWORD 0x1"
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$LIBRARY"
  expect_entries "$TEMP_FOLDER"
done

# A copy of the shipped build with one byte of the cabinet's compressed data
# flipped (halfway through it), and one with its file header flipped: the
# extraction fails, so the install ends before it touches the install
# folder, and the partial temporary file is gone. The intact build
# installs afterwards.
work=$(mktemp -d)
E2E_DIRS+=("$work")
suffix=; if on_wine; then suffix=.exe; fi
damage "$SETUP" "$work/data$suffix" $((offset + cabinet_size / 2))
# The file's entry begins at its offset, 36 + 8 bytes in: its size field.
damage "$SETUP" "$work/entry$suffix" $((offset + 44))
for what in data entry; do
  fresh_machine
  run_setup /q
  expect_rc 0 "/q before the damaged $what"
  run_exe "$work/$what$suffix" /q /m
  expect_rc "$EXIT_FAILED" "/q /m with the cabinet's $what damaged"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
  expect_value "$SEEN_CU" Registered "REG_DWORD 0x1"
  expect_no_key "$SEEN_LM"
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$LIBRARY"
  expect_entries "$TEMP_FOLDER"
  run_setup /q /m
  expect_rc 0 "/q /m after the damaged $what"
  expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
  expect_same_file "$FOLDER\\VantorToolbar1.dll" "$LIBRARY"
done

finish
