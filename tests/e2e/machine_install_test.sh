#!/usr/bin/env bash
# "/m": a calling installer's install. The setup values go under HKLM, the
# marker "ExeInstallSucceeded" tells the caller whether the install ran to
# its end, and it is set to 0 again at the start of every "/m" run.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

fresh_machine
run_setup /q /m /a /s:de
expect_rc 0 "/q /m"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_value "$SETUP_LM" EnableSitegrade "REG_DWORD 0x1"
expect_value "$SETUP_LM" InstallerSystemSearch "REG_DWORD 0x1"
expect_value "$SETUP_LM" EnableUsageStats "REG_DWORD 0x0"
expect_value "$SETUP_LM" TargetHome "REG_SZ de"
expect_no_value "$SETUP_LM" IsInstalling
expect_no_value "$SETUP_LM" TargetBrand
# The library looked under HKLM while it registered: the values were there.
expect_value "$SEEN_LM" IsInstalling "REG_DWORD 0x1"
expect_value "$SEEN_LM" TargetBrand "REG_SZ VNTR"
expect_value "$SEEN_LM" TargetHome "REG_SZ de"
expect_value "$SEEN_LM" EnableSitegrade "REG_DWORD 0x1"
expect_no_key "$SETUP_CU"
expect_no_key "$SEEN_CU"
# The rest of the install is the user's as in any run.
expect_entries "$FOLDER" VantorToolbar1.dll
expect_value "$OPTIONS" HoverDictionary "REG_BINARY 00"
expect_value "$MAIN" "Enable Browser Extensions" "REG_SZ yes"
expect_value "$TOOLBAR_CLASS\\InprocServer32" ThreadingModel "REG_SZ Apartment"

# A registration that fails on the same machine: the marker, 1 from the
# last run, is 0 from this run's start and stays 0.
run_setup_profile failregister /q /m
expect_rc "$EXIT_FAILED" "failregister /q /m after a good /m"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x0"
expect_no_value "$SETUP_LM" IsInstalling
# The failing library saw this run's values: its brand is the default one,
# and without "/s:" the target home was already gone.
expect_value "$SEEN_LM" TargetBrand "REG_SZ KQPM"
expect_no_value "$SEEN_LM" TargetHome
expect_no_value "$SETUP_LM" TargetHome

# A good "/m" run afterwards sets it to 1 again.
run_setup /q /m
expect_rc 0 "/q /m after the failed one"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_value "$SEEN_LM" Registered "REG_DWORD 0x3"

# Without "/m" the setup values go to the user and the machine's stay as
# the last "/m" run left them; the marker is not touched.
run_setup /q /u
expect_rc 0 "/q after /m"
expect_value "$SETUP_CU" EnableUsageStats "REG_DWORD 0x1"
expect_value "$SEEN_CU" IsInstalling "REG_DWORD 0x1"
expect_value "$SETUP_LM" EnableUsageStats "REG_DWORD 0x0"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"

# Two "/m" installs started together: one waits for the other, both
# succeed, the marker is 1, and the library registered with the values of
# the install that ran last, which are the machine's now.
fresh_machine
run_two_setups "/q /m /s:de" "/q /m /s:fr"
expect_eq "$RC1 $RC2" "0 0" "exit codes of two /m installs started together"
expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD 0x1"
expect_no_value "$SETUP_LM" IsInstalling
expect_value "$SEEN_LM" Registered "REG_DWORD 0x2"
last=$(reg_value "$SETUP_LM" TargetHome)
case $last in
  "REG_SZ de" | "REG_SZ fr") expect_value "$SEEN_LM" TargetHome "$last" ;;
  *) fail "TargetHome after two installs: [$last]" ;;
esac
expect_log_line "take the install lock: done, Global.Vantor Toolbar 4\\.0 Setup"

finish
