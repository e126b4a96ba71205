#!/usr/bin/env bash
# Toolbar libraries that cannot be registered: a quiet install exits with
# 1603, leaves in place what it had done and no file under a private name.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

# The sample library as the build carries it.
library_payload() {
  if on_wine; then echo "$BUILD/payload/sample_toolbar.dll"; else echo "$BUILD/payload/sample_toolbar.so"; fi
}

fresh_machine
# Browser extensions off: only a registration that worked turns them on.
reg_add "$MAIN" /v "Enable Browser Extensions" /t REG_SZ /d no
# No "DllRegisterServer": the install stops after placing the files, before
# any setup value.
run_setup_profile noregister /q
expect_rc "$EXIT_FAILED" "noregister /q"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
expect_no_key "$SETUP_CU"
expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ no"
expect_entries "$TEMP_FOLDER"

# "DllRegisterServer" fails, with "/m": the marker stays 0, the values that
# exist only around the call are gone, those that stay are there, and the
# library's record shows what it found during the call. "Update" goes
# whatever the call said.
reg_add "HKCU\\$TOOLBAR\\4.0" /v Update /t REG_DWORD /d 1
run_setup_profile failregister /q /m /s:fr
expect_rc "$EXIT_FAILED" "failregister /q /m"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
expect_no_value "$SETUP_LM" IsInstalling
expect_no_value "$SETUP_LM" TargetBrand
expect_value "$SETUP_LM" TargetHome "REG_SZ fr"
expect_value "$SETUP_LM" InstallerSystemSearch "REG_DWORD 0x1"
expect_value "$SEEN_LM" IsInstalling "REG_DWORD 0x1"
expect_value "$SEEN_LM" TargetBrand "REG_SZ KQPM"
expect_value "$SEEN_LM" TargetHome "REG_SZ fr"
expect_value "$SEEN_LM" Registered "REG_DWORD 0x1"
expect_no_value "HKCU\\$TOOLBAR\\4.0" Update
# Nothing after the registration ran.
expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ no"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_entries "$TEMP_FOLDER"

# A file that is no library at all: the copy stays, nothing is registered.
run_setup_profile notalibrary /q /m
expect_rc "$EXIT_FAILED" "notalibrary /q /m"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_same_file "$FOLDER\\VantorToolbar1.dll" "$(dirname "$0")/../../payload/not_a_library.dll"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
expect_value "$SEEN_LM" Registered "REG_DWORD 0x1"
expect_entries "$TEMP_FOLDER"

# The good library afterwards installs over all of it.
run_setup /q /m
expect_rc 0 "/q /m after the failures"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_value "$SEEN_LM" Registered "REG_DWORD 0x2"
expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"

# A library that is not the one the build recorded: never loaded, nothing
# registered, no library left in the install folder.
run_setup_profile wrongdigest /q /m
expect_rc "$EXIT_FAILED" "/q /m with a library the build did not record"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
expect_value "$SEEN_LM" Registered "REG_DWORD 0x2"
expect_entries "$FOLDER"
expect_entries "$TEMP_FOLDER"

finish
