#!/usr/bin/env bash
# The first page's checks and the boxes a person meets in the real wizard
# window: the help text, Back re-running the checks, the browser-extensions
# question answered No (with its Help) and Yes, a limited user refused, and
# installs that fail and show their error page.
. "$(dirname "$0")/wizard_lib.sh" "$1"

FAQ_URL='http://toolbar.vantor.example/faq.html#dog'
TOOLBAR_FILE='C:\Program Files\Vantor\VantorToolbar1.dll'

box_field() { last_box | awk -F' [|] ' -v n="$1" '{print $n}'; }

expect_nothing_installed() {
  expect_no_file "$TOOLBAR_FILE"
  expect_no_value "$TOOLBAR_SETUP" EnableSitegrade
  expect_browser_not_run
}

# A right-click shows no menu: the area below and right of the pointer,
# where a menu would open, stays as it was.
no_context_menu() {
  local region=200x150+300+60 differ
  import -window "$WIZ_WIN" -crop "$region" "$WIZ_TMP/before.png"
  xdotool mousemove --window "$WIZ_WIN" 300 60 click 3
  sleep 1
  import -window "$WIZ_WIN" -crop "$region" "$WIZ_TMP/after.png"
  differ=$(compare -metric AE "$WIZ_TMP/before.png" "$WIZ_TMP/after.png" null: 2>&1)
  expect_eq "$differ" 0 "pixels changed by a right-click"
  xdotool key Escape
}

# Help shows the help text and leaves the page as it was.
help_box() {
  fresh_machine
  browser_probe
  wiz_start ""
  wiz_window || return
  wiz_page1 || return
  no_context_menu
  wiz_button help
  wiz_box "Vantor Toolbar Installer" || return
  wiz_shot box-help "$BOX"
  wiz_box_answer Return || return
  expect_eq "$(box_field 2 | cut -c1-75)" \
    "This program installs the Vantor Toolbar for the Internet Explorer browser." "help text"
  expect_eq "$(box_field 3)" ok "help answer"
  wiz_wait_text "Welcome to the Vantor Toolbar" || return
  # Disagree closes without installing.
  wiz_button disagree
  wiz_wait_exit || return
  expect_rc 1 "Disagree"
  expect_nothing_installed
  expect_value "$BRANDING" KwxOffer "REG_DWORD 0xa"
}

# Back from page 2 sets page 1 up again: the write probe gets a new number
# and the boxes show the choices made before.
back_to_page1() {
  local first second third
  fresh_machine
  browser_probe
  wiz_start ""
  wiz_window || return
  wiz_page1 || return
  first=$(reg_value "$WRITE_PROBE" test)
  case $first in
    "REG_SZ "[0-9]*) pass ;;
    *) fail "write probe after page 1: [$first]" ;;
  esac
  wiz_set_box "$WIZ_SYS" clear sys || return
  wiz_set_box "$WIZ_STATS" ticked stats || return
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  second=$(reg_value "$WRITE_PROBE" test)
  expect_eq "$second" "$first" "write probe on page 2"
  wiz_button back
  wiz_page1 "$first" || return
  third=$(reg_value "$WRITE_PROBE" test)
  case $third in
    "REG_SZ "[0-9]*) pass ;;
    *) fail "write probe after Back: [$third]" ;;
  esac
  wiz_expect_state "$WIZ_SYS" clear "sys after Back"
  wiz_expect_state "$WIZ_STATS" ticked "stats after Back"
  wiz_expect_state "$WIZ_CLOSEIE" ticked "closeie after Back"
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  wiz_button cancel
  wiz_wait_exit || return
  expect_rc 1 "Cancel on page 2"
  expect_nothing_installed
}

# Browser extensions turned off: Help opens the FAQ with the box still up,
# No ends the wizard with nothing installed.
extensions_no() {
  fresh_machine
  browser_probe
  reg add "$IE_MAIN" /v "Enable Browser Extensions" /d no /f >/dev/null
  wiz_start ""
  wiz_window || return
  wiz_box "Installation Question: BHO" || return
  wiz_shot box-browser-extensions "$BOX"
  wiz_box_keys alt+h
  waits_for 10 has_text "$BROWSER_LOG"
  expect_eq "$(cat "$BROWSER_LOG" 2>/dev/null)" "$BROWSER_COMMAND \"$FAQ_URL\"" "Help's browser"
  if viewable "$BOX"; then pass; else fail "the box went away after Help"; fi
  wiz_box_answer alt+n || return
  expect_eq "$(box_field 3)" no "the extensions answer"
  wiz_window_gone || return
  wiz_wait_exit || return
  expect_rc 1 "No to browser extensions"
  expect_no_file "$TOOLBAR_FILE"
  expect_no_value "$TOOLBAR_SETUP" EnableSitegrade
  expect_value "$IE_MAIN" "Enable Browser Extensions" "REG_SZ no"
  expect_eq "$(grep -c . "$BROWSER_LOG")" 1 "browser starts (Help only)"
}

# Yes goes on; the install turns the extensions on.
extensions_yes() {
  fresh_machine
  browser_probe
  reg add "$IE_MAIN" /v "Enable Browser Extensions" /d No /f >/dev/null
  wiz_start ""
  wiz_window || return
  wiz_box "Installation Question: BHO" || return
  wiz_box_answer Return || return
  expect_eq "$(box_field 3)" yes "the extensions answer"
  wiz_page1 || return
  expect_value "$IE_MAIN" "Enable Browser Extensions" "REG_SZ No"
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  wiz_set_box "$WIZ_ADV0" ticked adv0 || return
  wiz_button next
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard after Yes"
  expect_file "$TOOLBAR_FILE"
  expect_value "$IE_MAIN" "Enable Browser Extensions" "REG_SZ yes"
  expect_browser_opened "$SUCCESS_URL"
}

# A user who cannot write the machine's settings is told so and the wizard
# closes. With browser extensions off too, their question still follows
# (the second check runs whatever the first found); the wizard closes
# whatever the answer.
limited_user() {
  local extensions=$1
  fresh_machine "[user]" "administrator = false"
  browser_probe 2>/dev/null
  if [ "$extensions" = off ]; then
    reg add "$IE_MAIN" /v "Enable Browser Extensions" /d no /f >/dev/null
  fi
  wiz_start ""
  wiz_window || return
  wiz_box "Unable to Install" || return
  [ "$extensions" = on ] && wiz_shot box-no-access "$BOX"
  wiz_box_answer Return || return
  expect_eq "$(box_field 2 | cut -c1-60)" \
    "You do not have sufficient access permissions to install the" "no-access text"
  if [ "$extensions" = off ]; then
    wiz_box "Installation Question: BHO" || return
    wiz_box_answer Return || return
    expect_eq "$(box_field 3)" yes "the extensions answer"
  fi
  wiz_window_gone || return
  wiz_wait_exit || return
  expect_rc 1 "a limited user"
  expect_no_value "$WRITE_PROBE" test
  expect_no_file "$TOOLBAR_FILE"
  expect_eq "$(box_count)" "$([ "$extensions" = off ] && echo 2 || echo 1)" "boxes shown"
}

# A failing install shows its error page with the failure's text; Cancel
# closes and no success page opens.
failed_install() {
  local profile=$1 text=$2 shot=$3
  fresh_machine
  browser_probe
  wiz_start "$profile"
  wiz_window || return
  wiz_page1 || return
  wiz_past_page2 || return
  wiz_wait_text "The Vantor Toolbar could not be installed" 30 || return
  # The failure's text stands in the page's "data" span, before the help.
  wiz_wait_text "This is what went wrong: $text If the problem stays" || return
  [ -n "$shot" ] && wiz_shot "$shot"
  wiz_button cancel
  wiz_wait_exit || return
  expect_rc 1 "Cancel on the error page"
  expect_no_value "$IE_MAIN" "Enable Browser Extensions"
  expect_browser_not_run
  expect_value "$BRANDING" KwxOffer "REG_DWORD 0xa"
}

wiz_display
scenario "Help" help_box
scenario "Back re-runs the first page's checks" back_to_page1
scenario "browser extensions: No" extensions_no
scenario "browser extensions: Yes" extensions_yes
scenario "a limited user" limited_user on
scenario "a limited user with browser extensions off" limited_user off
scenario "an install whose library does not register" failed_install noregister \
  "We can't seem to install the Vantor Toolbar on this computer. This file is invalid, or your computer cannot add new libraries." \
  page-error-install
scenario "an install whose registration fails" failed_install failregister \
  "The installer was unable to register the Vantor Toolbar." ""

finish
