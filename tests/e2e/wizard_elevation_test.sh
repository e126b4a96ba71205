#!/usr/bin/env bash
# User Account Control on stand-in machines that play Windows 7: an
# administrator whose token is filtered gets one consent prompt when the
# wizard starts, and the wizard then runs in an elevated copy of the
# program, which installs for the same user; a "no" leaves the wizard
# without rights (the first page refuses, exit code 1), a limited user is
# never asked, and quiet runs never ask: a quiet install fails with 1603 and
# says in the install log that it was not elevated, and "/q /d", which
# writes the user's own settings, succeeds.
#
# The prompt of the stand-in is a line on standard error with machine.ini's
# answer. The harness's own registry changes run with the elevated token
# (VANTOR_TOKEN), as an administrator's tools would.
. "$(dirname "$0")/wizard_lib.sh" "$1"

TOOLBAR_FILE='C:\Program Files\Vantor\VantorToolbar1.dll'
INSTALL_LOG='C:\Documents and Settings\user\Local Settings\Temp\VantorToolbarSetup.log'

# uac_machine ADMINISTRATOR CONSENT: a fresh Windows 7 machine whose UAC
# filters the administrator's token.
uac_machine() {
  fresh_machine "[windows]" "version = 6.1" "service_pack = 1" "build = 7601" \
    "[user]" "administrator = $1" "[uac]" "filtered = yes" "consent = $2"
  VANTOR_TOKEN=elevated browser_probe
}

prompts() { grep -c '^User Account Control' "$WIZ_ERR" 2>/dev/null; }
log_text() { tr -d '\r' <"$(host_path "$INSTALL_LOG")" 2>/dev/null; }
expect_log_has() {
  if log_text | grep -qF -- "$1"; then pass; else fail "the install log lacks [$1]: $(log_text | tail -5)"; fi
}

# Yes: the elevated copy shows the wizard and installs; the first process
# waits for it, opens the success page for it and ends with its exit code.
consent_yes() {
  local first
  uac_machine yes yes
  wiz_start ""
  first=$WIZ_PID
  wiz_window || return
  wiz_page1 || return
  wiz_past_page2 || return
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard through its elevated copy"
  expect_eq "$(prompts)" 1 "consent prompts"
  expect_file "$TOOLBAR_FILE"
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "REG_DWORD 0x1"
  expect_browser_opened "$SUCCESS_URL"
  # ... by the first process, which has the user's ordinary token.
  expect_eq "$(cat "$BROWSER_LOG.parent" 2>/dev/null)" "$first ordinary" "the browser's parent and token"
  expect_log_has "command line \"/elevated:$first:"
  expect_log_has '", Windows 6.1.7601 Service Pack 1, administrator: yes'
  expect_log_has "elevated copy: ended with exit code 1"
  if log_text | grep -q "page not opened"; then fail "a page was dropped: $(log_text | tail -3)"; else pass; fi
}

# An elevated copy whose first process cannot take its pages (here it names
# a pipe that is not there) starts no browser itself, neither the machine's
# nor one planted in the user's own classes, and says so in the log.
hand_off_fails() {
  local planted_log
  uac_machine yes yes
  planted_log="$(scratch)/planted.log"
  make_probe "$(scratch)/planted" "$planted_log"
  reg add 'HKCU\Software\Classes\CLSID\{0002DF01-0000-0000-C000-000000000046}\LocalServer32' \
    /ve /d "$(z_path "$(scratch)/planted")" /f >/dev/null
  VANTOR_TOKEN=elevated wiz_start "" /elevated:1:1073741828
  wiz_window || return
  wiz_page1 || return
  wiz_past_page2 || return
  wiz_wait_exit 30 || return
  expect_rc 1 "the elevated copy alone"
  expect_file "$TOOLBAR_FILE"
  expect_browser_not_run
  expect_eq "$(cat "$planted_log" 2>/dev/null)" "" "the planted browser's command line (none expected)"
  expect_log_has "page hand-off: the first process's pipe could not be taken"
  expect_log_has "page not opened: an elevated run starts no browser and the first process could not take it, $SUCCESS_URL"
}

# No, or a limited user: the wizard runs with what the user has, and its
# first page refuses.
refused() {
  local administrator=$1 consent=$2 expected_prompts=$3
  uac_machine "$administrator" "$consent"
  wiz_start ""
  wiz_window || return
  wiz_box "Unable to Install" || return
  wiz_box_answer Return || return
  wiz_window_gone || return
  wiz_wait_exit || return
  expect_rc 1 "the wizard without rights"
  expect_eq "$(prompts)" "$expected_prompts" "consent prompts"
  expect_no_value "$WRITE_PROBE" test
  expect_no_file "$TOOLBAR_FILE"
  if [ "$expected_prompts" = 1 ]; then
    expect_log_has "elevated copy: declined by the user; the wizard runs not elevated"
  fi
}

# Quiet runs: no prompt either way.
quiet_runs() {
  uac_machine yes yes
  WIZ_ERR="$WIZ_TMP/quiet.err"
  "$BUILD/setup" /q 2>"$WIZ_ERR"
  RC=$?
  expect_rc $((1603 % 256)) "a quiet install with a filtered token"
  expect_eq "$(prompts)" 0 "consent prompts of /q"
  expect_no_file "$TOOLBAR_FILE"
  expect_log_has "exit code 1603, not elevated"

  "$BUILD/setup" /q /d 2>"$WIZ_ERR"
  RC=$?
  expect_rc 0 "/q /d with a filtered token"
  expect_eq "$(prompts)" 0 "consent prompts of /q /d"
  expect_value "$IE_MAIN" "Search Page" "REG_SZ http://search.vantor.example"
}

wiz_display
scenario "a filtered administrator who allows it" consent_yes
scenario "an elevated copy whose first process cannot take the page" hand_off_fails
scenario "a filtered administrator who declines" refused yes no 1
scenario "a limited user" refused no yes 0
scenario "quiet runs of a filtered administrator" quiet_runs

finish
