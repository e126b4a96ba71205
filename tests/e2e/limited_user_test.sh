#!/usr/bin/env bash
# A limited user: HKLM and the program-files folder refuse writes. A quiet
# install does what it can for the user and then fails at the copy of the
# library (message 7607), exit code 1603; "/q /d" still sets the user's
# search defaults and exits with 0. The stand-in's user rights only; Wine
# runs as whoever started it.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

if on_wine; then
  note "skipped under Wine: a limited user cannot be set up"
  finish
  exit
fi

LIMITED=("[user]" "administrator = false")

fresh_machine "${LIMITED[@]}"
# Script-error settings that need a change: the user's own key, written
# before the install reaches the library.
reg_add "$MAIN" /v "Disable Script Debugger" /t REG_SZ /d no
clear_boxes
run_setup /q
expect_rc "$EXIT_FAILED" "/q as a limited user"
expect_value "$MAIN" "Disable Script Debugger" "REG_SZ yes"
expect_value "$MAIN" "Error Dlg Displayed On Every Error" "REG_SZ no"
expect_no_file "$FOLDER"
expect_entries "$TEMP_FOLDER"
# Stopped before the dictionary step and every setup value.
expect_no_key "HKCU\\Software\\Vantor"
expect_no_key "HKLM\\Software\\Vantor"
expect_no_file "$COMMON_APPDATA\\Vantor"
expect_boxes

# "/m" cannot even leave its marker.
run_setup /q /m
expect_rc "$EXIT_FAILED" "/q /m as a limited user"
expect_no_key "HKLM\\Software\\Vantor"

# Search defaults: the user's rows are written, the machine's is lost.
run_setup /q /d
expect_rc 0 "/q /d as a limited user"
expect_value "$MAIN" "Search Bar" "REG_SZ http://search.vantor.example/ie"
expect_value "$IE_CU\\SearchUrl" provider "REG_SZ vntr"
expect_no_value "$IE_LM\\Search" SearchAssistant

finish
