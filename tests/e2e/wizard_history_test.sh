#!/usr/bin/env bash
# The keys and mouse buttons that send a browser back or forward through its
# history do nothing in the wizard: Backspace outside a text field,
# Alt+Left and Alt+Right, the keyboard's back and forward keys and the
# mouse's back and forward buttons, on page 2 (whose page 1 is in the
# history) and on the companion progress page (whose earlier pages are).
. "$(dirname "$0")/wizard_lib.sh" "$1"

# Presses every history input over a quiet spot of the page.
history_inputs() {
  local input
  xdotool mousemove --window "$WIZ_WIN" "$WIZ_QUIET_X" "$WIZ_QUIET_Y" click 1
  for input in BackSpace shift+BackSpace alt+Left alt+Right alt+KP_Left XF86Back XF86Forward; do
    xdotool key --clearmodifiers "$input"
    sleep 0.3
  done
  for input in 8 9; do
    xdotool mousemove --window "$WIZ_WIN" 300 300 click "$input"
    sleep 0.3
  done
  sleep "$WIZ_SETTLE"
}

on_page2() {
  local probe
  fresh_machine
  browser_probe
  wiz_start ""
  wiz_window || return
  wiz_page1 || return
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  probe=$(reg_value "$WRITE_PROBE" test)
  history_inputs
  wiz_wait_text "Please choose whether to switch Sitegrade on" 5 || return
  # Page 1 was not set up again: its write check did not run.
  expect_eq "$(reg_value "$WRITE_PROBE" test)" "$probe" "the write probe after the history inputs"
  wiz_button cancel
  wiz_wait_exit || return
  expect_rc 1 "Cancel on page 2"
  expect_no_value "$TOOLBAR_SETUP" EnableSitegrade
}

on_progress_page() {
  local installed
  fresh_machine
  browser_probe
  export VANTOR_TEST_OFFER=available VANTOR_TEST_PROGRESS=50 VANTOR_TEST_STEP_MS=100
  wiz_start companion
  wiz_window || return
  wiz_page1 || return
  wiz_past_page2 || return
  wiz_wait_text "Find anything on your computer, too" || return
  wiz_button next
  wiz_wait_text "50% downloaded ( 0.72 MB of 1.43 MB )" 30 || return
  installed=$(reg_value "$TOOLBAR_SETUP" EnableSitegrade)
  expect_eq "$installed" "REG_DWORD 0x1" "Sitegrade after the install"
  reg delete "$TOOLBAR_SETUP" /v EnableSitegrade /f >/dev/null
  history_inputs
  wiz_wait_text "Downloading Vantor Desktop Search... 50% downloaded" 5 || return
  # No second install wrote the value again.
  expect_no_value "$TOOLBAR_SETUP" EnableSitegrade
  wiz_button cancel
  wiz_box "Vantor Toolbar Installer" || return
  wiz_box_answer alt+y || return
  wiz_wait_exit || return
  expect_rc 1 "the cancel question answered Yes"
}

wiz_display
scenario "history inputs on page 2" on_page2
scenario "history inputs on the progress page" on_progress_page
finish
