#!/usr/bin/env bash
# Installs through the real wizard window: the first page's three boxes and
# the second page's choice in several combinations, the script-errors
# question answered both ways, a machine install ("/m") that records the
# success page instead of opening it, and one run driven by the keyboard
# alone. Afterwards the registry, the files, the browser probe and a
# stand-in browser window tell what the choices did.
. "$(dirname "$0")/wizard_lib.sh" "$1"

SCRIPT_DLG="Error Dlg Displayed On Every Error"
SCRIPT_DEBUG="Disable Script Debugger"

# A browser window that an install with "close all browser windows" closes:
# a window whose X class name is the browser's frame class.
start_browser_window() {
  xmessage -name IEFrame "a browser window" >/dev/null 2>&1 &
  BROWSER_WINDOW=$!
  WIZ_EXTRA_PIDS+=("$BROWSER_WINDOW")
  waits_for 10 xdotool search --classname IEFrame >/dev/null 2>&1 ||
    fail "the stand-in browser window did not appear"
}

expect_browser_window() {
  local wanted=$1 state=open
  sleep 0.5
  jobs -rp | grep -qx "$BROWSER_WINDOW" || state=closed
  expect_eq "$state" "$wanted" "the browser window after the install"
  [ "$state" = open ] && kill "$BROWSER_WINDOW" 2>/dev/null
  wait "$BROWSER_WINDOW" 2>/dev/null
}

# The window: 700 x 485, centred on the work area (the whole screen here:
# the frame's corner sits where the program put the window), neither
# resizable nor closable from its title bar.
expect_window_shape() {
  local info frame_x frame_y hints
  info=$(xwininfo -id "$WIZ_WIN")
  # The X window is the client area: 700 x 485 less XP's caption (26) and
  # dialog frame (3 on each side), the stand-in machine's default look.
  expect_eq "$(awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}' <<<"$info")" 694x453 \
    "client area size"
  frame_x=$(($(awk '/Absolute upper-left X:/ {print $4}' <<<"$info") - $(awk '/Relative upper-left X:/ {print $4}' <<<"$info")))
  frame_y=$(($(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info") - $(awk '/Relative upper-left Y:/ {print $4}' <<<"$info")))
  expect_eq "$frame_x,$frame_y" "$(((1024 - 700) / 2)),$((768 / 2 - 485 / 2))" "window position"
  hints=$(xprop -id "$WIZ_WIN" WM_NORMAL_HINTS)
  case $hints in
    *"minimum size: 694 by 453"*"maximum size: 694 by 453"*) pass ;;
    *) fail "the window can be resized: $hints" ;;
  esac
  # Motif hints: functions (flag 1) "all but" (1) close (0x20).
  expect_eq "$(xprop -id "$WIZ_WIN" _MOTIF_WM_HINTS | sed 's/.*= //')" "0x1, 0x21, 0x0, 0x0, 0x0" \
    "window functions"
}

dword() { if [ "$1" = ticked ] || [ "$1" = adv1 ]; then echo "REG_DWORD 0x1"; else echo "REG_DWORD 0x0"; fi; }

# One install: the boxes of page 1 (sys stats closeie), the radio of page 2,
# and the script-errors question (none, yes or no; "yes"/"no" also set the
# browser up so that the question is asked).
wizard_install() {
  local sys=$1 stats=$2 closeie=$3 adv=$4 question=$5 shots=$6 radio
  fresh_machine
  browser_probe
  if [ "$question" != none ]; then
    reg add "$IE_MAIN" /v "$SCRIPT_DLG" /d yes /f >/dev/null
  fi
  start_browser_window
  wiz_start ""
  wiz_window || return
  wiz_page1 || return
  # The set-up ticks the boxes from the defaults of a wizard run.
  wiz_expect_state "$WIZ_SYS" ticked "sys at first"
  wiz_expect_state "$WIZ_STATS" clear "stats at first"
  wiz_expect_state "$WIZ_CLOSEIE" ticked "closeie at first"
  if [ "$shots" = shots ]; then
    wiz_shot page1-welcome
    expect_window_shape
  fi
  wiz_set_box "$WIZ_SYS" "$sys" "sys" || return
  wiz_set_box "$WIZ_STATS" "$stats" "stats" || return
  wiz_set_box "$WIZ_CLOSEIE" "$closeie" "closeie" || return
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  [ "$shots" = shots ] && wiz_shot page2-sitegrade
  # Next ("Finish >", as nothing is offered) does nothing before a choice.
  wiz_button next
  sleep 1
  wiz_wait_text "Please choose whether to switch Sitegrade on" 2 || return
  expect_eq "$(reg_value "$TOOLBAR_SETUP" EnableSitegrade)" "" "no install before a choice"
  if [ "$adv" = adv1 ]; then radio=$WIZ_ADV1; else radio=$WIZ_ADV0; fi
  wiz_set_box "$radio" ticked "$adv" || return
  wiz_button next
  if [ "$question" != none ]; then
    wiz_box "Installation Question: Script Errors" 30 || return
    [ "$question" = yes ] && wiz_shot box-script-errors "$BOX"
    if [ "$question" = yes ]; then wiz_box_answer Return; else wiz_box_answer alt+n; fi
    expect_eq "$(last_box | awk -F' [|] ' '{print $3}')" "$question" "answer logged"
  fi
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard"
  expect_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "$(dword "$adv")"
  expect_value "$TOOLBAR_SETUP" InstallerSystemSearch "$(dword "$sys")"
  expect_value "$TOOLBAR_SETUP" EnableUsageStats "$(dword "$stats")"
  expect_value "$IE_MAIN" "Enable Browser Extensions" "REG_SZ yes"
  case $question in
    yes)
      expect_value "$IE_MAIN" "$SCRIPT_DLG" "REG_SZ no"
      expect_value "$IE_MAIN" "$SCRIPT_DEBUG" "REG_SZ yes"
      ;;
    no)
      expect_value "$IE_MAIN" "$SCRIPT_DLG" "REG_SZ yes"
      expect_no_value "$IE_MAIN" "$SCRIPT_DEBUG"
      ;;
  esac
  if [ "$closeie" = ticked ]; then expect_browser_window closed; else expect_browser_window open; fi
  expect_browser_opened "$SUCCESS_URL"
  expect_no_value "$MACHINE_SETUP" WelcomePage
  # Nothing was offered: the saved offer flags say so.
  expect_value "$BRANDING" KwxOffer "REG_DWORD 0xa"
  expect_value "$BRANDING" KwxSucceeded "REG_DWORD 0x0"
  expect_value "$BRANDING" KwxDataReported "REG_DWORD 0x0"
}

# The window, page 1 agreed to, Sitegrade left off on page 2, and Next.
wiz_agree_and_install() {
  wiz_window || return
  wiz_page1 || return
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  wiz_set_box "$WIZ_ADV0" ticked adv0 || return
  wiz_button next
}

# "/m": the success page is recorded for later, and no browser starts.
machine_install() {
  fresh_machine
  browser_probe
  wiz_start "" /m
  wiz_agree_and_install || return
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard with /m"
  expect_value "$MACHINE_SETUP" WelcomePage "REG_SZ $SUCCESS_URL"
  expect_value "$MACHINE_SETUP" EnableSitegrade "REG_DWORD 0x0"
  expect_browser_not_run
}

# The keyboard alone: Tab, space and Enter through both pages.
keyboard_install() {
  fresh_machine
  browser_probe
  wiz_start ""
  wiz_window || return
  # Reading the page clicks an empty spot above the boxes; Tab goes on from
  # there: sys, stats, closeie, Help, Agree & Continue, Disagree.
  wiz_page1 || return
  xdotool key Tab Tab space
  wiz_expect_state "$WIZ_STATS" ticked "stats ticked with space"
  xdotool key Tab space
  wiz_expect_state "$WIZ_CLOSEIE" clear "closeie cleared with space"
  xdotool key Tab Tab Return
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  # Page 2: the first radio, then Help, Back and the enabled Next.
  xdotool key Tab space
  wiz_expect_state "$WIZ_ADV1" ticked "adv1 chosen with space"
  xdotool key Tab Tab Tab Return
  wiz_wait_exit 30 || return
  expect_rc 1 "the wizard driven by the keyboard"
  expect_value "$TOOLBAR_SETUP" EnableSitegrade "REG_DWORD 0x1"
  expect_value "$TOOLBAR_SETUP" InstallerSystemSearch "REG_DWORD 0x1"
  expect_value "$TOOLBAR_SETUP" EnableUsageStats "REG_DWORD 0x1"
  expect_browser_opened "$SUCCESS_URL"
}

# Another program holds the machine's install lock past the wait: the pages
# before the install do not wait, Next shows a box that says so, and the
# run ends with 1618 once it is answered, having installed nothing.
install_while_another_runs() {
  local ready="$WIZ_TMP/lock-ready" release="$WIZ_TMP/lock-release" holder
  fresh_machine
  "$BUILD/vt_hold_install_lock" "$ready" "$release" 2>/dev/null &
  holder=$!
  WIZ_EXTRA_PIDS+=("$holder")
  waits_for 20 test -e "$ready" || {
    fail "the lock's holder did not take it"
    return
  }
  VANTOR_INSTALL_WAIT_SECONDS=1 wiz_start ""
  wiz_agree_and_install || return
  wiz_box "Error: Installation in Progress" 30 || return
  wiz_shot box-install-in-progress "$BOX"
  wiz_box_answer Return || return
  expect_eq "$(last_box | awk -F' [|] ' '{print $2}')" \
    "Another installation is in progress on this computer. Wait until it has finished, then run the Vantor Toolbar Installer again. The Vantor Toolbar was not installed." \
    "the box's text"
  wiz_wait_exit 30 || return
  expect_rc $((1618 % 256)) "the wizard that met another install"
  expect_no_file 'C:\Program Files\Vantor\VantorToolbar1.dll'
  expect_eq "$(tail -n 2 "$VANTOR_ROOT/drive_c/Documents and Settings/user/Local Settings/Temp/VantorToolbarSetup.log" |
    cut -c25- | tr -d '\r' | tr '\n' '|')" \
    'take the install lock: another install still runs; nothing was installed, Global\Vantor Toolbar 4.0 Setup|exit code 1618, another install is running|' \
    "the log's last lines"
  : >"$release"
  wait "$holder"
}

wiz_display

# sys    stats   closeie adv   script-errors  screenshots and
#                              question       the window's shape
while read -r sys stats closeie adv question shots; do
  scenario "install: sys=$sys stats=$stats closeie=$closeie $adv question=$question" \
    wizard_install "$sys" "$stats" "$closeie" "$adv" "$question" "$shots"
done <<'EOF'
ticked  clear   ticked  adv1  none  shots
clear   ticked  clear   adv0  yes   -
ticked  ticked  clear   adv0  no    -
clear   clear   ticked  adv1  none  -
EOF
scenario "install with /m" machine_install
scenario "install with the keyboard" keyboard_install
scenario "install while another install runs" install_while_another_runs

finish
