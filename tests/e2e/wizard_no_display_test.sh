#!/usr/bin/env bash
# A wizard run whose window cannot be created (no display to show it on) is
# a failed start: exit code 1603, and nothing is installed.
. "$(dirname "$0")/lib.sh" "$1"

fresh_machine
DISPLAY='' run_setup
expect_rc $((1603 % 256)) "wizard without a display"
expect_no_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
expect_no_value 'HKCU\Software\Vantor\Vantor Toolbar\4.0\Setup' EnableSitegrade

finish
