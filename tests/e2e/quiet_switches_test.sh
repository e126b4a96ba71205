#!/usr/bin/env bash
# The switches of a quiet install as a calling installer passes them, and
# what each leaves for the toolbar library, on one machine across runs.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

fresh_machine
# The browser's script-error settings need a change and its extensions are
# off: a quiet install changes both without asking.
reg_add "$MAIN" /v "Disable Script Debugger" /t REG_SZ /d no
reg_add "$MAIN" /v "Enable Browser Extensions" /t REG_SZ /d no
# An "OEM" mark that an older version left under the BarClient key.
reg_add "$BARCLIENT" /v OEM /t REG_DWORD /d 1
clear_boxes

# All four quiet switches, OEM and a target home. "IsInstalling" and
# "TargetBrand" exist only while the library registers itself.
run_setup /q /a /u /c /-b /o /s:com
expect_rc 0 "/q /a /u /c /-b /o /s:com"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_values "$SETUP_CU" \
  "$(v EnableSitegrade REG_DWORD 0x1)" \
  "$(v InstallerSystemSearch REG_DWORD 0x0)" \
  "$(v EnableUsageStats REG_DWORD 0x1)" \
  "$(v TargetHome REG_SZ com)"
expect_values "$SEEN_CU" \
  "$(v IsInstalling REG_DWORD 0x1)" \
  "$(v TargetBrand REG_SZ VNTR)" \
  "$(v TargetHome REG_SZ com)" \
  "$(v EnableSitegrade REG_DWORD 0x1)" \
  "$(v InstallerSystemSearch REG_DWORD 0x0)" \
  "$(v EnableUsageStats REG_DWORD 0x1)" \
  "$(v Registered REG_DWORD 0x1)"
expect_values "$BRANDING" "$(v OEM REG_DWORD 0x1)"
expect_value "$MAIN" "Error Dlg Displayed On Every Error" "REG_SZ no"
expect_value "$MAIN" "Disable Script Debugger" "REG_SZ yes"
expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
expect_no_key "$SETUP_LM"
# The machine write-access probe belongs to the wizard.
expect_no_value "$BARCLIENT" test
on_wine || expect_boxes

# Without "/o" the mark goes from both keys; without "/s:" the target home
# goes; the quiet switches fall back to their quiet defaults.
run_setup /q
expect_rc 0 "/q after /o"
expect_values "$BRANDING"
expect_no_value "$BARCLIENT" OEM
expect_values "$SETUP_CU" \
  "$(v EnableSitegrade REG_DWORD 0x0)" \
  "$(v InstallerSystemSearch REG_DWORD 0x1)" \
  "$(v EnableUsageStats REG_DWORD 0x0)"
expect_no_value "$SEEN_CU" TargetHome

# Switches are found inside longer words: /quick is "/q", /-bx is "/-b".
# A target home of four characters is none at all.
run_setup /q /s:de
expect_value "$SETUP_CU" TargetHome "REG_SZ de"
run_setup /quick /-bx /s:abcd
expect_rc 0 "/quick /-bx /s:abcd"
expect_values "$SETUP_CU" \
  "$(v EnableSitegrade REG_DWORD 0x0)" \
  "$(v InstallerSystemSearch REG_DWORD 0x0)" \
  "$(v EnableUsageStats REG_DWORD 0x0)"
# The value runs to the next space: /s:de/q is four characters, so no target
# home, and the line is still a quiet run.
run_setup /s:de/q
expect_rc 0 "/s:de/q"
expect_no_value "$SETUP_CU" TargetHome
# Five quiet runs, each registered the library once, in the one file.
expect_value "$SEEN_CU" Registered "REG_DWORD 0x5"
expect_entries "$FOLDER" VantorToolbar1.dll

# A temporary payload never outlives its run.
expect_entries "$TEMP_FOLDER"

finish
