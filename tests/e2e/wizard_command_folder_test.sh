#!/usr/bin/env bash
# The wizard started from a folder whose path holds page command words. The
# pages' addresses carry the program's path, so only what follows the
# program's own prefix may be taken for a command: the run goes through its
# pages and installs as from any other folder. The path also holds a blank,
# "#" and "%", which the program's addresses carry percent-encoded.
. "$(dirname "$0")/wizard_lib.sh" "$1"

# A copy of the installer and the library it runs from, in a folder whose
# path holds "__exit", "__install" and "__sys0"; wiz_start runs it as the
# profile "copy".
COMMAND_FOLDER="$WIZ_TMP/__exit/__install b/#1 100%/__sys0"
mkdir -p "$COMMAND_FOLDER"
cp "$BUILD/setup" "$COMMAND_FOLDER/setup-copy"
cp "$BUILD/libvantorsetup.so" "$COMMAND_FOLDER/"
# shellcheck disable=SC2034  # read by wiz_start
PROFILES=$COMMAND_FOLDER

install_from_command_folder() {
  fresh_machine
  browser_probe
  wiz_start copy
  wiz_window || return
  wiz_page1 || return
  # Nothing was carried out on the way: the page stays, the boxes keep the
  # wizard's defaults.
  wiz_expect_state "$WIZ_SYS" ticked "sys on page 1"
  expect_no_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
  wiz_past_page2 || return
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard from $COMMAND_FOLDER"
  expect_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "REG_DWORD 0x1"
  expect_value "$TOOLBAR_SETUP" InstallerSystemSearch "REG_DWORD 0x1"
  expect_browser_opened "$SUCCESS_URL"
}

wiz_display
scenario "install from a folder named by page commands" install_from_command_folder

finish
