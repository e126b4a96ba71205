#!/usr/bin/env bash
# The companion's offer flags belong to the wizard: a quiet run, whatever it
# does, leaves "KwxOffer", "KwxSucceeded" and "KwxDataReported" as an
# earlier run or the toolbar set them.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"

BRANDING='HKLM\Software\Vantor\Vantor Toolbar\Branding'

quiet_run() {
  fresh_machine
  reg add "$BRANDING" /v KwxOffer /t REG_DWORD /d 12 /f >/dev/null
  reg add "$BRANDING" /v KwxSucceeded /t REG_DWORD /d 1 /f >/dev/null
  reg add "$BRANDING" /v KwxDataReported /t REG_DWORD /d 1 /f >/dev/null
  run_setup "$@"
  expect_rc 0 "setup $*"
  expect_value "$BRANDING" KwxOffer "REG_DWORD 0xc"
  expect_value "$BRANDING" KwxSucceeded "REG_DWORD 0x1"
  expect_value "$BRANDING" KwxDataReported "REG_DWORD 0x1"
}

quiet_run /q
expect_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
quiet_run /q /m
expect_value 'HKLM\Software\Vantor\Vantor Toolbar\4.0\Setup' ExeInstallSucceeded "REG_DWORD 0x1"
quiet_run /q /d

finish
