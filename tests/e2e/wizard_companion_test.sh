#!/usr/bin/env bash
# The companion flow in the real wizard window, through the test program
# setup-companion and its scripted download component: the offer page, the
# progress texts, the companion installer started with its arguments
# (a probe that records them), success and failure, a tampered download,
# the cancel question, closing while the companion installer still runs,
# and the offer flags saved for the toolbar.
. "$(dirname "$0")/wizard_lib.sh" "$1"

COMPANION_ARGS='-bundle "VNTR" -silent /errloc "Software\Vantor\KWXInstallErr"'
INSTALLER_WIN='C:\Downloads\kwxsetup.exe'
CANCEL_QUESTION="The Vantor Toolbar has been successfully installed.  Are you sure you want to cancel installation of Vantor Desktop Search?"

# companion_probe EXIT_CODE SECONDS [tampered]: the downloaded companion
# installer, the one setup-companion pins (tests/companion/kwxsetup.sh),
# told by its environment what to do; "tampered" adds a line to its bytes.
companion_probe() {
  local file
  file=$(host_path "$INSTALLER_WIN")
  INSTALLER_LOG="$(scratch)/companion.log"
  mkdir -p "$(dirname "$file")"
  cp "$(dirname "${BASH_SOURCE[0]}")/../companion/kwxsetup.sh" "$file"
  [ "${3:-}" = tampered ] && echo 'echo tampered >>"$log.tampered"' >>"$file"
  chmod +x "$file"
  export VANTOR_TEST_INSTALLER=$INSTALLER_WIN VANTOR_TEST_INSTALLER_LOG=$INSTALLER_LOG
  export VANTOR_TEST_INSTALLER_EXIT=$1 VANTOR_TEST_INSTALLER_SECONDS=$2
}

# The download component's script for the next run.
download() {
  export VANTOR_TEST_OFFER=$1 VANTOR_TEST_PROGRESS=$2 VANTOR_TEST_STEP_MS=${3:-100}
  export VANTOR_TEST_DIGEST=${4:-}
}

expect_flags() {
  expect_value "$BRANDING" KwxOffer "REG_DWORD $1"
  expect_value "$BRANDING" KwxSucceeded "REG_DWORD $2"
  expect_value "$BRANDING" KwxDataReported "REG_DWORD 0x0"
}

installer_runs() { grep -c . "$INSTALLER_LOG" 2>/dev/null || echo 0; }

# Pages 1 and 2 with an offer, then the offer page.
to_offer_page() {
  wiz_page1 || return
  wiz_past_page2 || return
  wiz_wait_text "Find anything on your computer, too" || return
  wiz_expect_state "$WIZ_KWX" ticked "the offer's box at first"
}

# The download stops at 50%: the progress texts, then the cancel question
# answered No (the page stays) and Yes (the wizard finishes without the
# companion).
download_then_cancel() {
  fresh_machine
  browser_probe
  companion_probe 0 0
  download available 50
  wiz_start companion
  wiz_window || return
  wiz_page1 || return
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  # Offered: the paragraph about Finish is hidden.
  case $(wiz_page_text | tr -s '[:space:]' ' ') in
    *"to complete the installation"*) fail "page 2 shows the Finish paragraph with an offer" ;;
    *) pass ;;
  esac
  wiz_set_box "$WIZ_ADV1" ticked adv1 || return
  wiz_button next
  wiz_wait_text "Find anything on your computer, too" || return
  wiz_expect_state "$WIZ_KWX" ticked "the offer's box at first"
  wiz_shot page3-companion-offer
  wiz_button next
  wiz_wait_text "50% downloaded ( 0.72 MB of 1.43 MB ) 50 seconds remaining" 30 || return
  wiz_shot page4-progress-download
  wiz_button cancel
  wiz_box "Vantor Toolbar Installer" || return
  wiz_shot box-cancel-companion "$BOX"
  wiz_box_answer alt+n || return
  expect_eq "$(last_box | awk -F' [|] ' '{print $2}' | cut -c1-${#CANCEL_QUESTION})" \
    "$CANCEL_QUESTION" "the cancel question"
  wiz_wait_text "Downloading Vantor Desktop Search... 50% downloaded ( 0.72 MB of 1.43 MB )" ||
    return
  if viewable "$WIZ_WIN"; then pass; else fail "the wizard closed after No"; fi
  wiz_button cancel
  wiz_box "Vantor Toolbar Installer" || return
  wiz_box_answer alt+y || return
  wiz_wait_exit || return
  expect_rc 1 "Yes to the cancel question"
  expect_browser_opened "$SUCCESS_URL"
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "REG_DWORD 0x1"
  expect_eq "$(installer_runs)" 0 "companion installer runs"
  expect_flags 0x2 0x0
}

# The download completes while the cancel question is up: nothing starts
# until it is answered; after No the page catches up and runs the companion
# installer once.
complete_during_question() {
  fresh_machine
  browser_probe
  companion_probe 0 3
  # Six seconds between the two reports: time for the box to come up first.
  download available "50,-2" 6000
  wiz_start companion
  wiz_window || return
  to_offer_page || return
  wiz_button next
  wiz_wait_text "50% downloaded" 30 || return
  wiz_button cancel
  wiz_box "Vantor Toolbar Installer" || return
  # The completion arrives behind the box.
  sleep 8
  expect_eq "$(installer_runs)" 0 "companion installer runs while the question is up"
  wiz_box_answer alt+n || return
  wiz_wait_text "Vantor Desktop Search has been installed." 30 || return
  expect_eq "$(installer_runs)" 1 "companion installer runs after No"
  wiz_button close
  wiz_wait_exit || return
  expect_rc 1 "Close after the companion"
  expect_flags 0x1 0x1
}

# The download completes, the companion installer runs and succeeds.
companion_success() {
  fresh_machine
  browser_probe
  companion_probe 0 3
  download available "20,70,-2"
  wiz_start companion
  wiz_window || return
  to_offer_page || return
  wiz_button next
  wiz_wait_text "Vantor Desktop Search has been downloaded. 3. Installing Vantor Desktop Search..." \
    30 || return
  wiz_shot page4-progress-installing
  wiz_wait_text "Vantor Desktop Search has been installed." 30 || return
  wiz_shot page4-progress-done
  expect_eq "$(cat "$INSTALLER_LOG" 2>/dev/null)" "$COMPANION_ARGS" "companion installer's command line"
  # It ran from a copy in the install folder, with that folder as its
  # working folder, and the copy is gone once it has run.
  expect_eq "$(cat "$INSTALLER_LOG.folder" 2>/dev/null)" "$(host_path 'C:\Program Files\Vantor')" \
    "the companion installer's working folder"
  expect_no_file 'C:\Program Files\Vantor\VantorDesktopSetup.exe'
  wiz_button close
  wiz_wait_exit || return
  expect_rc 1 "Close after the companion"
  expect_browser_opened "$COMPANION_URL"
  expect_flags 0x1 0x1
}

# The companion error page: after a failed installer, a tampered download
# (its bytes differ from the build's pin, whatever digest the download
# component reports for them: nothing is started) or a
# failed download. Finish finishes the toolbar's install.
companion_error() {
  local progress=$1 exit_code=$2 bytes=$3 runs=$4 offer=$5 shot=$6
  fresh_machine
  browser_probe
  companion_probe "$exit_code" 0 "$bytes"
  # The component reports the digest of the bytes it has: it vouches for
  # a tampered file too.
  download available "$progress" 100
  wiz_start companion
  wiz_window || return
  to_offer_page || return
  wiz_button next
  wiz_wait_text "Vantor Desktop Search could not be installed" 30 || return
  [ -n "$shot" ] && wiz_shot "$shot"
  wiz_button finish
  wiz_wait_exit || return
  expect_rc 1 "Finish on the companion error page"
  expect_browser_opened "$SUCCESS_URL"
  expect_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
  expect_eq "$(installer_runs)" "$runs" "companion installer runs"
  [ "$runs" = 1 ] && expect_eq "$(cat "$INSTALLER_LOG")" "$COMPANION_ARGS" "companion arguments"
  expect_flags "$offer" 0x0
}

# Closed (Alt+F4) while the companion installer still runs: the close
# waits about five seconds for it, then goes on; the installer runs on.
close_while_installing() {
  local started took pid
  fresh_machine
  browser_probe
  companion_probe 0 20
  download available "-2"
  wiz_start companion
  wiz_window || return
  to_offer_page || return
  wiz_button next
  wiz_wait_text "Installing Vantor Desktop Search..." 30 || return
  waits_for 10 has_text "$INSTALLER_LOG" || fail "the companion installer did not start"
  pid=$(head -1 "$INSTALLER_LOG.pid" 2>/dev/null)
  started=$SECONDS
  xdotool mousemove --window "$WIZ_WIN" "$WIZ_QUIET_X" "$WIZ_QUIET_Y" click 1 key alt+F4
  wiz_wait_exit 20 || return
  took=$((SECONDS - started))
  echo "   the close took about ${took}s"
  expect_rc 1 "closed while the companion installs"
  if [ "$took" -ge 4 ] && [ "$took" -le 12 ]; then pass; else
    fail "the close took ${took}s, not about 5s"
  fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then pass; else
    fail "the companion installer was stopped by the close"
  fi
  expect_browser_not_run
  expect_flags 0x1 0x0
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
}

# The offer declined on page 3 (and still declined after Back and Next):
# no progress page, the install finishes.
offer_declined() {
  fresh_machine
  browser_probe
  companion_probe 0 0
  download available "-2"
  wiz_start companion
  wiz_window || return
  to_offer_page || return
  wiz_set_box "$WIZ_KWX" clear "the offer's box" || return
  wiz_button back
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  wiz_set_box "$WIZ_ADV0" ticked adv0 || return
  wiz_button next
  wiz_wait_text "Find anything on your computer, too" || return
  wiz_expect_state "$WIZ_KWX" clear "the offer's box on the second visit"
  wiz_button next
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard without the companion"
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "REG_DWORD 0x0"
  expect_browser_opened "$SUCCESS_URL"
  expect_eq "$(installer_runs)" 0 "companion installer runs"
  expect_flags 0x2 0x0
}

# A blocked companion is not offered: page 2 finishes.
offer_blocked() {
  fresh_machine
  browser_probe
  download blocked ""
  wiz_start companion
  wiz_window || return
  wiz_page1 || return
  wiz_button agree
  wiz_wait_text "Click Finish to complete the installation of the Vantor Toolbar." || return
  wiz_set_box "$WIZ_ADV0" ticked adv0 || return
  wiz_button next
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard with a blocked companion"
  expect_browser_opened "$SUCCESS_URL"
  expect_flags 0x8 0x0
}

wiz_display
scenario "companion: download held at 50%, cancel No then Yes" download_then_cancel
scenario "companion: installed" companion_success
scenario "companion: download completes while the cancel question is up" complete_during_question
# progress      installer exit  bytes      runs  KwxOffer  screenshot
while read -r progress code bytes runs offer shot; do
  [ "$shot" = - ] && shot=""
  scenario "companion error: progress $progress, installer exit $code, $bytes bytes" \
    companion_error "$progress" "$code" "$bytes" "$runs" "$offer" "$shot"
done <<EOF
50,-2           1               pinned     1     0x1       page-error-companion
50,-2           0               tampered   0     0x1       -
50,-3           0               pinned     0     0x2       -
EOF
scenario "companion: closed while its installer runs" close_while_installing
scenario "companion: offer declined" offer_declined
scenario "companion: blocked" offer_blocked

finish
