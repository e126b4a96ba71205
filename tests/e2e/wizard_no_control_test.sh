#!/usr/bin/env bash
# A wizard whose browser control cannot be made does not start: a box says
# that the installer's window could not be started, with the failure's
# code; the wizard window never shows, nothing of the wizard runs (no first
# page, so no write check), and once the box is answered the run ends
# promptly with 1603, the code of a failed start (67 in the shell).
#
# The stand-in's control cannot fail by itself; VANTOR_BROWSER_ERROR makes
# its creation fail with the given HRESULT, as a Windows without the
# control's class registered fails with REGDB_E_CLASSNOTREG.
. "$(dirname "$0")/wizard_lib.sh" "$1"

CAPTION='Error: Installer Window'

no_control() {
  local code=$1 started answered
  fresh_machine
  started=$SECONDS
  export VANTOR_BROWSER_ERROR=$code
  wiz_start ""
  unset VANTOR_BROWSER_ERROR
  wiz_box "$CAPTION" 30 || return
  if [ -n "$(xdotool search --onlyvisible --name "$WIZ_TITLE" 2>/dev/null)" ]; then
    fail "the wizard window shows beside the box"
  else
    pass
  fi
  wiz_shot "box-no-control-$code" "$BOX"
  wiz_box_answer Return || return
  answered=$SECONDS
  wiz_wait_exit 5 || return
  expect_rc $((1603 % 256)) "a wizard without its control"
  echo "   box after $((answered - started)) s, exit within $((SECONDS - answered)) s of the answer"
  expect_eq "$(box_count)" 1 "boxes shown"
  expect_eq "$(last_box)" \
    "$CAPTION | The installer's window could not be started (error $code). The Vantor Toolbar was not installed. | ok" \
    "the box's caption, text and answer"
  expect_no_value "$WRITE_PROBE" test
  expect_no_value "$TOOLBAR_SETUP" EnableSitegrade
  expect_no_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
}

wiz_display
scenario "the control's class is not registered" no_control 0x80040154
scenario "the control fails with E_FAIL" no_control 0x80004005

finish
