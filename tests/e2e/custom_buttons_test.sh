#!/usr/bin/env bash
# Custom search buttons: the de build's two buttons land in the shared
# application-data folder byte for byte with their brand-script entries; a
# button file that cannot be written never fails a quiet install.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

SOURCES="$(dirname "$0")/../fixtures/profiles/de/custombuttons"
NEWS="$BUTTONS\\VANTORNEWS.XML"
WEATHER="$BUTTONS\\VANTORWETTER.XML"

fresh_machine
# A build without buttons creates no folder.
run_setup_profile nl /q
expect_rc 0 "nl /q"
expect_no_file "$COMMON_APPDATA\\Vantor"

run_setup_profile de /q
expect_rc 0 "de /q"
expect_entries "$BUTTONS" VANTORNEWS.XML VANTORWETTER.XML
expect_same_file "$NEWS" "$SOURCES/VANTORNEWS.XML"
expect_same_file "$WEATHER" "$SOURCES/VANTORWETTER.XML"
expect_value "$OPTIONS\\Custom Buttons\\S_VANTORNEWS.XML" order "REG_DWORD 0x3e7"
expect_value "$OPTIONS\\Custom Buttons\\S_VANTORWETTER.XML" order "REG_DWORD 0x3e6"

# A second install puts the build's bytes back.
echo changed >"$(host_path "$NEWS")"
run_setup_profile de /q
expect_rc 0 "second de /q"
expect_same_file "$NEWS" "$SOURCES/VANTORNEWS.XML"

# A read-only button file from an earlier install: that button fails, the
# walk ends there (the second button is not written) and a quiet install
# still succeeds, without a box.
echo old >"$(host_path "$NEWS")"
set_read_only "$NEWS"
rm "$(host_path "$WEATHER")"
clear_boxes
run_setup_profile de /q /m
expect_rc 0 "de /q /m with a read-only button file"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
if on_wine && [ "$(id -u)" = 0 ]; then
  # Wine running as root opens a read-only file for writing all the same.
  note "under Wine as root a read-only file is written anyway: only the outcome is checked"
else
  expect_eq "$(cat "$(host_path "$NEWS")")" old "read-only button file"
  expect_entries "$BUTTONS" VANTORNEWS.XML
  expect_boxes
fi

finish
