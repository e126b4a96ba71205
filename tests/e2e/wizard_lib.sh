# shellcheck shell=bash disable=SC2034  # the layout and keys are for the tests that source this
# Shared helpers of the wizard's end-to-end tests: the real window on a
# virtual X server, driven with the mouse and keyboard as a person would.
#   . "$(dirname "$0")/wizard_lib.sh" "$1"
#
# Each test file starts its own Xvfb and a small window manager (so that
# windows have their title bars and keyboard focus moves as on a desktop),
# then runs its scenarios one after another, each on a fresh stand-in
# machine. Every wait has a time limit; a scenario that loses its way fails
# and the setup process it started is ended. A watchdog ends the whole file
# if it runs past WIZ_DEADLINE seconds.
#
# Pages are HTML in the browser control, so their elements have no window of
# their own. Buttons are found by the pages' fixed layout (the row below the
# rule at 416 pixels, fixed widths from the right edge); check boxes and
# radio buttons by positions measured on the rendered pages, and their state
# read back from the pixels. What a page says is read the way a person could
# copy it: select all, and take the X selection.
#
# Screenshots go to WIZ_SHOTS (default: the build folder's
# wizard-screenshots); point it at docs/screenshots to refresh those.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"

WIZ_TITLE='Vantor Toolbar Installer for'
WIZ_SHOTS=${WIZ_SHOTS:-$BUILD/wizard-screenshots}
WIZ_DEADLINE=${WIZ_DEADLINE:-300}
WIZ_TMP=$(mktemp -d)
E2E_DIRS+=("$WIZ_TMP")
WIZ_PID=""
WIZ_RCFILE=""
WIZ_WIN=""
WIZ_ERR=""
WIZ_RUNS=0
WIZ_XVFB=""
WIZ_WM=""
WIZ_WATCHDOG=""
WIZ_EXTRA_PIDS=()
WIZ_SETTLE=${WIZ_SETTLE:-0.5}

# Layout of the button row, in the window's client coordinates: every
# button is 75 x 23 except page 1's wide "Agree & Continue >" (128), cells
# padded 11 pixels, a 7-pixel gap before the right-most button.
# The client area of the 700-pixel window: 700 less the dialog frame on each
# side (XP, the stand-in machine's default look).
WIZ_WIDTH=694
WIZ_BUTTON_Y=436
WIZ_X_HELP=48
WIZ_X_RIGHT=$((WIZ_WIDTH - 11 - 37))        # Cancel, Disagree, Close, Finish
WIZ_X_AGREE=$((WIZ_WIDTH - 11 - 75 - 7 - 64)) # page 1's Next
WIZ_X_NEXT=$((WIZ_WIDTH - 11 - 75 - 7 - 37))  # Next on pages 2 and 3
WIZ_X_BACK=$((WIZ_WIDTH - 11 - 75 - 7 - 75 - 37))
# Spots of the content area with nothing on them on every page (in the
# margin above the heading).
WIZ_QUIET_X=650
WIZ_QUIET2_X=590
WIZ_QUIET_Y=6
# Centres of the check boxes and radio buttons, measured on the rendered
# pages.
WIZ_SYS="125 341"
WIZ_STATS="125 357"
WIZ_CLOSEIE="125 373"
WIZ_ADV1="125 221"
WIZ_ADV0="125 256"
WIZ_KWX="136 325"

BROWSER_KEY='HKLM\Software\Classes\CLSID\{0002DF01-0000-0000-C000-000000000046}\LocalServer32'
IE_MAIN='HKCU\Software\Microsoft\Internet Explorer\Main'
TOOLBAR_SETUP='HKCU\Software\Vantor\Vantor Toolbar\4.0\Setup'
MACHINE_SETUP='HKLM\Software\Vantor\Vantor Toolbar\4.0\Setup'
BRANDING='HKLM\Software\Vantor\Vantor Toolbar\Branding'
SUCCESS_URL='http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0'
COMPANION_URL='http://toolbar.vantor.example/tbredir?r=dkwx&l=en&v=4.0'

wiz_cleanup() {
  wiz_kill_setup
  local pid
  # Only what still runs as this shell's own job: another process may have
  # the number of one that has ended (another test's display, say).
  for pid in "${WIZ_EXTRA_PIDS[@]}"; do
    jobs -rp | grep -qx "$pid" && kill "$pid" 2>/dev/null
  done
  [ -n "$WIZ_WM" ] && kill "$WIZ_WM" 2>/dev/null
  [ -n "$WIZ_XVFB" ] && kill "$WIZ_XVFB" 2>/dev/null
  [ -n "$WIZ_WATCHDOG" ] && kill "$WIZ_WATCHDOG" 2>/dev/null
  wait 2>/dev/null
  cleanup_e2e
}
trap wiz_cleanup EXIT
trap 'echo "FAIL: stopped after ${WIZ_DEADLINE}s" >&2; exit 124' TERM

wiz_need() {
  local tool
  for tool in Xvfb openbox xdotool xclip xwininfo xprop xmessage import; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2
      exit 1
    }
  done
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/display.sh"

# Starts Xvfb on a free display, the window manager, and the watchdog.
wiz_display() {
  wiz_need
  (
    trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    sleep "$WIZ_DEADLINE" &
    sleeper=$!
    wait $sleeper
    kill -TERM $$
  ) &
  WIZ_WATCHDOG=$!
  start_xvfb "$WIZ_TMP"
  WIZ_XVFB=$DISPLAY_XVFB
  cat >"$WIZ_TMP/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><titleLayout>NL</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
EOF
  start_openbox "$WIZ_TMP" "$WIZ_TMP/openbox.xml"
  WIZ_WM=$DISPLAY_WM
}

# The host folder of the current machine's scratch files (beside VANTOR_ROOT).
scratch() { dirname "$VANTOR_ROOT"; }

# The Windows path of a host path, through the Z: drive.
z_path() {
  local p=$1
  printf 'Z:%s' "${p//\//\\}"
}

# make_probe FILE LOG [EXIT_CODE] [SECONDS]: a program that appends the
# command line it was given to LOG, its process id to LOG.pid and the id of
# the process that started it (the stand-in's VANTOR_CREATOR_PID, which stays
# right once that process has ended) with its own token ("elevated" or
# "ordinary", the stand-in's VANTOR_TOKEN) to LOG.parent, sleeps, and exits
# with the code.
make_probe() {
  mkdir -p "$(dirname "$1")"
  cat >"$1" <<EOF
#!/bin/sh
echo \$\$ >>"$2.pid"
echo "\${VANTOR_CREATOR_PID:-none} \${VANTOR_TOKEN:-ordinary}" >>"$2.parent"
printf '%s\n' "\$VANTOR_COMMAND_LINE" >>"$2"
sleep ${4:-0}
exit ${3:-0}
EOF
  chmod +x "$1"
}

# The browser of the current machine becomes a probe; BROWSER_LOG gets one
# line per start, BROWSER_COMMAND is the registered command.
browser_probe() {
  BROWSER_LOG="$(scratch)/browser.log"
  make_probe "$(scratch)/browser" "$BROWSER_LOG"
  BROWSER_COMMAND=$(z_path "$(scratch)/browser")
  reg add "$BROWSER_KEY" /ve /d "$BROWSER_COMMAND" /f >/dev/null
}

# Starts a setup ("" for the main build, or a profile name) with switches
# in the background, its standard error kept, then waits for its window.
wiz_start() {
  local profile=$1 exe
  shift
  if [ -n "$profile" ]; then exe="$PROFILES/setup-$profile"; else exe="$BUILD/setup"; fi
  WIZ_RUNS=$((WIZ_RUNS + 1))
  WIZ_ERR="$WIZ_TMP/setup-$WIZ_RUNS.err"
  WIZ_RCFILE="$WIZ_TMP/setup-$WIZ_RUNS.rc"
  VANTOR_MESSAGEBOX_LOG="$(scratch)/boxes.log"
  export VANTOR_MESSAGEBOX_LOG
  # The subshell records the exit code, so that no zombie is mistaken for
  # a running setup.
  (
    "$exe" "$@" 2>"$WIZ_ERR" &
    echo $! >"$WIZ_RCFILE.pid"
    wait $!
    echo $? >"$WIZ_RCFILE"
  ) &
  waits_for 5 has_text "$WIZ_RCFILE.pid"
  WIZ_PID=$(cat "$WIZ_RCFILE.pid" 2>/dev/null)
  WIZ_WIN=""
}

wiz_running() { [ -n "$WIZ_PID" ] && [ ! -e "$WIZ_RCFILE" ]; }

wiz_kill_setup() {
  if wiz_running; then
    kill "$WIZ_PID" 2>/dev/null
    waits_for 5 test -e "$WIZ_RCFILE" || kill -KILL "$WIZ_PID" 2>/dev/null
  fi
  WIZ_PID=""
}

# find_window SECONDS SEARCH-ARGUMENT...: the first visible window that
# xdotool's search finds, polled; a search that trips over a window
# vanishing meanwhile (which ends xdotool with an X error) is tried again.
find_window() {
  local limit=$1 deadline found
  shift
  deadline=$((SECONDS + limit))
  while true; do
    found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1)
    [ -n "$found" ] && break
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
  printf '%s\n' "$found"
}

# A window that is destroyed or not shown.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }

# Waits for the wizard window to be shown.
wiz_window() {
  WIZ_WIN=$(find_window "${1:-30}" --name "$WIZ_TITLE")
  if [ -z "$WIZ_WIN" ]; then
    fail "no wizard window (setup's standard error: $(tr '\n' ' ' <"$WIZ_ERR" | cut -c1-300))"
    return 1
  fi
}

# Waits for the setup to end; its exit code lands in RC.
wiz_wait_exit() {
  if ! waits_for "${1:-20}" test -e "$WIZ_RCFILE"; then
    fail "setup still running after ${1:-20}s"
    wiz_kill_setup
    RC=""
    return 1
  fi
  RC=$(cat "$WIZ_RCFILE")
  WIZ_PID=""
}

# Waits for the wizard window to go (hidden by the first phase of the close).
wiz_window_gone() {
  local limit=${1:-20}
  waits_for "$limit" hidden "$WIZ_WIN" || {
    fail "the wizard window is still shown after ${limit}s"
    return 1
  }
}

wiz_click() { xdotool mousemove --window "$WIZ_WIN" "$1" "$2" click 1; }
wiz_button() {
  local x
  case $1 in
    help) x=$WIZ_X_HELP ;;
    agree) x=$WIZ_X_AGREE ;;
    next) x=$WIZ_X_NEXT ;;
    back) x=$WIZ_X_BACK ;;
    right | cancel | close | finish | disagree) x=$WIZ_X_RIGHT ;;
    *)
      fail "no button $1"
      return 1
      ;;
  esac
  wiz_click "$x" "$WIZ_BUTTON_Y"
}

# wiz_page1 [PREVIOUS]: waits for the first page and its checks: the write
# probe's value is there, and differs from PREVIOUS when given.
WRITE_PROBE='HKLM\SOFTWARE\Vantor\BarClient'
probe_changed() {
  local now
  now=$(reg_value "$WRITE_PROBE" test)
  [ -n "$now" ] && [ "$now" != "$1" ]
}
wiz_page1() {
  wiz_wait_text "Welcome to the Vantor Toolbar" || return
  waits_for 15 probe_changed "${1:-}" || {
    fail "the first page's write check did not run (test = [$(reg_value "$WRITE_PROBE" test)])"
    return 1
  }
  sleep "$WIZ_SETTLE"
}

# From the first page, shown, past the second with Sitegrade on: agree,
# tick "adv1", next.
wiz_past_page2() {
  wiz_button agree
  wiz_wait_text "Please choose whether to switch Sitegrade on" || return
  wiz_set_box "$WIZ_ADV1" ticked adv1 || return
  wiz_button next
}

# The text of the page shown, as select-all and copy would give it.
wiz_page_text() {
  xdotool mousemove --window "$WIZ_WIN" "$WIZ_QUIET_X" "$WIZ_QUIET_Y" click 1 key ctrl+a
  sleep 0.2
  timeout 3 xclip -o -selection primary 2>/dev/null
  # A second click drops the selection again: far enough from the first not
  # to make a double click of the two, which would keep it.
  xdotool mousemove --window "$WIZ_WIN" "$WIZ_QUIET2_X" "$WIZ_QUIET_Y" click 1
}

# wiz_wait_text TEXT [SECONDS]: waits until the page shows the text (runs
# of white space count as one space).
wiz_wait_text() {
  local limit=${2:-20} deadline text
  deadline=$((SECONDS + limit))
  while true; do
    text=$(wiz_page_text | tr -s '[:space:]' ' ')
    case $text in
      *"$1"*)
        # The text shows while the page still loads; its set-up scripts run
        # when the load completes. A person does not click that fast either.
        sleep "$WIZ_SETTLE"
        return 0
        ;;
    esac
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "the page does not show [$1]; it shows [$(printf '%s' "$text" | tr '\n' ' ' | cut -c1-400)]"
      return 1
    fi
    sleep 0.3
  done
}

# The colour "r,g,b" of a pixel of the wizard's client area.
wiz_pixel() {
  import -window "$WIZ_WIN" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# The state of the check box or radio button centred at X Y: "ticked"
# (filled with the theme's blue), "clear" (white), or what the pixel is. The
# pixel read is off the centre, clear of the tick and the radio's dot.
wiz_state_at() {
  local rgb r g b
  rgb=$(wiz_pixel $(($1 - 2)) $(($2 - 2)))
  IFS=, read -r r g b <<<"$rgb"
  if [ "${b:-0}" -gt 180 ] && [ "${r:-255}" -lt 120 ]; then
    echo ticked
  elif [ "${r:-0}" -gt 230 ] && [ "${g:-0}" -gt 230 ] && [ "${b:-0}" -gt 230 ]; then
    echo clear
  else
    echo "no control ($rgb)"
  fi
}

# wiz_expect_state "X Y" ticked|clear WHAT: the state, given a moment to
# change after a click.
wiz_expect_state() {
  local x y wanted=$2 what=$3 state deadline
  read -r x y <<<"$1"
  deadline=$((SECONDS + 3))
  while true; do
    state=$(wiz_state_at "$x" "$y")
    [ "$state" = "$wanted" ] || [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.2
  done
  expect_eq "$state" "$wanted" "$what"
}

# wiz_set_box "X Y" ticked|clear WHAT: clicks the box when it differs.
wiz_set_box() {
  local x y wanted=$2 what=$3 state
  read -r x y <<<"$1"
  state=$(wiz_state_at "$x" "$y")
  case $state in
    ticked | clear) ;;
    *)
      fail "$what: $state at $x $y"
      return 1
      ;;
  esac
  [ "$state" = "$wanted" ] || wiz_click "$x" "$y"
  wiz_expect_state "$1" "$wanted" "$what"
}

# wiz_box CAPTION [SECONDS]: waits for a message box; its window lands in BOX.
wiz_box() {
  local caption=$1 limit=${2:-15}
  BOX=$(find_window "$limit" --class VantorMessageBox)
  if [ -z "$BOX" ]; then
    fail "no message box \"$caption\" within ${limit}s"
    return 1
  fi
  expect_eq "$(xdotool getwindowname "$BOX")" "$caption" "caption of the message box"
}

box_gone() { hidden "$BOX"; }

# wiz_box_keys KEY...: presses keys in the box (alt+y, alt+n, alt+h,
# Return), as a person would after giving it the focus.
wiz_box_keys() {
  xdotool mousemove --window "$BOX" 20 20 click 1
  xdotool key "$@"
}

# wiz_box_answer KEY...: presses the keys, then waits for the box to go.
wiz_box_answer() {
  wiz_box_keys "$@"
  waits_for 10 box_gone || {
    fail "the message box is still there after $*"
    return 1
  }
}

# The last line of the message-box log of this machine.
last_box() { tail -1 "$(scratch)/boxes.log" 2>/dev/null; }
box_count() { grep -c . "$(scratch)/boxes.log" 2>/dev/null || echo 0; }

# wiz_shot NAME [WINDOW]: the window with its frame, as seen on screen.
wiz_shot() {
  mkdir -p "$WIZ_SHOTS"
  sleep 0.3
  import -frame -window "${2:-$WIZ_WIN}" "$WIZ_SHOTS/$1.png" 2>/dev/null ||
    fail "screenshot $1"
}

# expect_browser_opened URL: the probe browser ran once, with the command
# line the registry gave plus the quoted address.
expect_browser_opened() {
  waits_for 10 has_text "$BROWSER_LOG"
  expect_eq "$(cat "$BROWSER_LOG" 2>/dev/null)" "$BROWSER_COMMAND \"$1\"" "browser command line"
}
expect_browser_not_run() {
  sleep 0.5
  expect_eq "$(cat "$BROWSER_LOG" 2>/dev/null)" "" "browser command line (none expected)"
}

# scenario NAME FUNCTION [ARGUMENT]...: runs one scenario; a setup it left
# running is a failure and is ended. WIZ_ONLY=TEXT runs only the scenarios
# whose name contains TEXT.
scenario() {
  local name=$1 before=$E2E_FAILED
  shift
  case $name in *"${WIZ_ONLY:-}"*) ;; *) return ;; esac
  echo "-- $name"
  "$@"
  if wiz_running; then
    fail "$name: setup left running"
    wiz_kill_setup
  fi
  [ "$E2E_FAILED" -eq "$before" ] || echo "   ($name: $((E2E_FAILED - before)) failed)" >&2
}
