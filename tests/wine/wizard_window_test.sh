#!/usr/bin/env bash
# The windows build's wizard window under Wine, on a virtual X server with a
# window manager, in a fresh WINEPREFIX that is removed afterwards. Three runs
# of setup.exe without switches (the wizard):
#   1. wizard_window.exe, another program, waits for the window with the
#      build's title and checks it from outside (style, extended style, size,
#      centred on the work area, the browser host over the whole client area,
#      the control's window inside the host); the X side shows the title and
#      both icons; a screenshot goes to wine-screenshots/wine-wizard.png in
#      the build folder (WINE_SHOTS=$PWD/docs/screenshots refreshes the one
#      of the documentation); then wizard_window.exe posts WM_CLOSE to the
#      window as the system would, the window goes and setup.exe exits
#      with 1;
#   2. a user presses Alt+F4 in the window: the same end;
#   3. setup.exe copied into a folder whose path holds page command words
#      ("__exit", "__install", "__sys0"): the control announces the first
#      page's navigation, whose address carries that path, and nothing is
#      carried out: the window stays, nothing is installed, and WM_CLOSE
#      ends it as in run 1.
#   4. on a screen of 144 dots per inch (the prefix's "LogPixels", on a
#      larger virtual screen): setup.exe, aware of the system's DPI through
#      its manifest, makes its window 1050 x 728, 700 x 485 scaled by 1.5,
#      and gives it the icons of that DPI's sizes, 48 and 24 pixels;
#      wizard_window.exe checks the window as in run 1 and closes it;
#   5. the browser control's class taken out of the registry, so that
#      creating the control fails with REGDB_E_CLASSNOTREG (0x80040154): a
#      box says that the installer's window could not be started, with that
#      code; wizard_window.exe finds it by its caption, reads its text, sees
#      no other window of the program shown (the wizard window never shows)
#      and presses OK; the run ends promptly with 1603 (67 in the shell).
# The order of the two close phases inside the program is proven by the
# unit tests (WizardClose); from outside one sees the window go and the
# process end.
#
# Wine's browser control needs the Gecko engine, which Debian does not
# package and whose downloader it disables: the control is created and
# announces navigations, but cannot make the HTML document, so the pages do
# not show (see the README). mshtml is registered in the prefix all the
# same, so that the res: protocol and the document are asked for as on
# Windows. On a Wine that would offer to download Gecko, set
# VT_WINE_MSHTML=off to leave mshtml out.
#
#   tests/wine/wizard_window_test.sh <windows-build-dir>
#
# Prints a line per failure and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <windows-build-dir>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
setup="$build/setup.exe"
probe="$build/wizard_window.exe"
for f in "$setup" "$probe"; do
  if [ ! -f "$f" ]; then
    echo "wizard_window_test: $f is missing; build the x64-test-twin preset first (the 64-bit twin that Wine runs)" >&2
    exit 2
  fi
done
for tool in Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null || {
    echo "wizard_window_test: $tool is missing (scripts/setup-deps.sh installs it)" >&2
    exit 2
  }
done
# The test writes nothing into the work tree unless asked to.
shots=${WINE_SHOTS:-$build/wine-screenshots}

. "$here/tests/wine/wizard_title.sh"
title=$(wizard_title "$build")

. "$here/tests/support/counts.sh"
. "$here/tests/support/wine_start.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vt-wine-wizard.XXXXXX")
xvfb=""
wm=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

. "$here/tests/support/display.sh"

# --- The display ------------------------------------------------------------
# Title bars with the icon and the title only, like the window's own: it
# has no system menu and no buttons. Alt+F4 is left to the program.
cat >"$tmp/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <theme><titleLayout>NL</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
</openbox_config>
EOF
# new_display: a virtual X server (of XVFB_SCREEN's size) and the window
# manager, in place of those running.
new_display() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  start_xvfb "$tmp"
  xvfb=$DISPLAY_XVFB
  start_openbox "$tmp" "$tmp/openbox.xml"
  wm=$DISPLAY_WM
}
new_display

# --- The prefix -------------------------------------------------------------
export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# No .NET runtime, and no HTML runtime while the prefix is made, so that
# nothing offers a download.
WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init >/dev/null 2>&1 || true
if [ "${VT_WINE_MSHTML:-on}" = off ]; then
  export WINEDLLOVERRIDES="mscoree,mshtml="
else
  export WINEDLLOVERRIDES="mscoree="
  wine regsvr32 /s mshtml.dll >/dev/null 2>&1 || fail "mshtml.dll could not be registered"
fi

# --- One wizard run ---------------------------------------------------------
run=0
setup_rc=""
# Starts setup.exe without switches; its exit code lands in $tmp/setup-N.rc.
start_setup() {
  run=$((run + 1))
  setup_rc="$tmp/setup-$run.rc"
  (
    cd "$tmp" && wine "$setup" >"$tmp/setup-$run.log" 2>&1
    echo $? >"$setup_rc"
  ) &
}
# What the run's setup.exe printed, on one line, for a failure's message.
setup_output() { tr '\r\n' '  ' <"$tmp/setup-$run.log" | cut -c1-300; }
# expect_exit WHAT [CODE]: waits (bounded) for the run to end and checks its
# exit code: by default 1, the code of a wizard that ends by closing its
# window.
expect_exit() {
  local what=$1 wanted=${2:-1}
  if ! waits_for 20 test -s "$setup_rc"; then
    fail "$what: setup.exe still runs 20 s after the close"
    wineserver -k >/dev/null 2>&1
    waits_for 10 test -s "$setup_rc"
    return
  fi
  local rc
  rc=$(cat "$setup_rc")
  if [ "$rc" = "$wanted" ]; then pass; else fail "$what: setup.exe exited with $rc, not $wanted"; fi
}
x_window() { xdotool search --onlyvisible --name "$(title_pattern "$title")" 2>/dev/null | head -1; }
# The middle of the window is no longer the X server's black.
painted() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/\1=/p' |
    sed 's/^X=/x=/; s/^Y=/y=/; s/^WIDTH=/w=/; s/^HEIGHT=/h=/')"
  [ -n "${w:-}" ] || return 1
  ! import -window root -crop "1x1+$((x + w / 2))+$((y + h / 2))" txt:- 2>/dev/null |
    grep -q '#000000'
}
x_shown() { [ -n "$(x_window)" ]; }
x_gone() { ! x_shown; }

# Run 1: the window as another program finds it, a screenshot, and the
# system's close request.
start_setup
out=$(wine "$probe" find "$title" 60 2>/dev/null)
status=$?
if [ "$status" -eq 0 ]; then
  pass
else
  fail "the wizard window (setup.exe's output: $(setup_output))"
fi
printf '%s\n' "$out" | tr -d '\r' | sed 's/^/    /'
xid=$(x_window)
if [ -n "$xid" ]; then
  pass
  # Both icons reach the desktop: the window manager gets them from Wine.
  icons=$(xprop -id "$xid" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
  case "$icons" in
    *"Icon (16 x 16)"*"Icon (32 x 32)"*) pass ;;
    *) fail "the window's icons on the X side: ${icons:-none}" ;;
  esac
  # In front, as after a click on its title bar (the window manager keeps
  # a new window of a program without user input from taking the focus),
  # and painted, before the picture is taken.
  # Wine's control needs some seconds to give up on the page and paint
  # itself blank; the picture waits for that (or 30 s).
  xdotool windowactivate --sync "$xid" >/dev/null 2>&1
  waits_for 30 painted "$xid" || echo "    (the control did not paint within 30 s)"
  mkdir -p "$shots"
  if import -window root "$shots/wine-wizard.png" 2>"$tmp/import.log"; then
    pass
    echo "    screenshot: $shots/wine-wizard.png"
  else
    fail "no screenshot: $(cat "$tmp/import.log")"
  fi
else
  fail "no X window titled \"$title\""
fi
if out=$(wine "$probe" close "$title" 15 2>/dev/null); then
  pass
else
  fail "the window did not go after WM_CLOSE: $(printf '%s' "$out" | tr -d '\r')"
fi
expect_exit "closed by WM_CLOSE"

# Run 2: a user presses Alt+F4 in the window.
start_setup
xid=""
waits_for 60 x_shown && xid=$(x_window)
if [ -z "$xid" ]; then
  fail "no wizard window in the second run (setup.exe's output: $(setup_output))"
elif ! waits_for 15 take_focus "$xid"; then
  fail "the window of the second run did not take the input focus"
  wine "$probe" close "$title" 15 >/dev/null 2>&1
else
  # Pressed and released through the X server's keyboard (XTEST), as a
  # user would, so that the releases reach the server whatever becomes of
  # the window. Sent to the window itself (--window), the keys go through
  # the keyboard only while the window has the focus: it hides on F4's
  # press, the releases then go to it as events of their own (or fail, once
  # it is destroyed), the server keeps Alt and F4 down, and their
  # auto-repeat closes the next run's window as soon as it has the focus.
  xdotool key --clearmodifiers alt+F4
  if waits_for 15 x_gone; then pass; else fail "the window is still shown 15 s after Alt+F4"; fi
fi
expect_exit "closed by Alt+F4"

# Run 3: started from a folder named by page commands.
folder="$tmp/__exit/__install/__sys0"
mkdir -p "$folder"
cp "$setup" "$folder/setup.exe"
setup="$folder/setup.exe"
start_setup
if waits_for 60 x_shown; then
  # The first navigation is announced before the control paints: the
  # control paints once it has given up on the page (or shown it). A
  # command carried out would have closed the window before that.
  waits_for 30 painted "$(x_window)" || echo "    (the control did not paint within 30 s)"
  if x_shown; then
    pass
  else
    fail "the window started from $folder went by itself (setup.exe's output: $(setup_output))"
  fi
else
  fail "no wizard window when started from $folder (setup.exe's output: $(setup_output))"
fi
if [ ! -e "$WINEPREFIX/drive_c/Program Files/Vantor" ]; then
  pass
else
  fail "started from $folder, the wizard installed without being asked"
fi
if out=$(wine "$probe" close "$title" 15 2>/dev/null); then
  pass
else
  fail "the window started from $folder did not go after WM_CLOSE: $(printf '%s' "$out" | tr -d '\r') (setup.exe's output: $(setup_output))"
fi
expect_exit "started from $folder"

# Run 4: a screen of 144 dots per inch, on a screen large enough for the
# scaled window. Wine reads the prefix's "LogPixels" when its processes
# start: its server goes first, and the display with it.
setup="$build/setup.exe"
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
XVFB_SCREEN=1600x1200x24 new_display
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
  fail "LogPixels could not be set in the prefix"
start_setup
out=$(wine "$probe" find "$title" 60 2>/dev/null | tr -d '\r')
status=$?
printf '%s\n' "$out" | sed 's/^/    /'
if [ "$status" -eq 0 ]; then
  pass
else
  fail "the wizard window at 144 DPI (setup.exe's output: $(setup_output))"
fi
# Wine took the prefix's DPI, and the window is 700 x 485 at 150 %.
case $out in
  *"dpi 144"*) pass ;;
  *) fail "the probe does not see 144 dots per inch: Wine did not take LogPixels" ;;
esac
case $out in
  *"window ("*") 1050 x 728"*) pass ;;
  *) fail "the window at 144 DPI is not 1050 x 728" ;;
esac
xid=$(x_window)
icons=$([ -n "$xid" ] && xprop -id "$xid" _NET_WM_ICON 2>/dev/null |
  grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
case "$icons" in
  *"Icon (24 x 24)"*"Icon (48 x 48)"*) pass ;;
  *) fail "the window's icons on the X side at 144 DPI: ${icons:-none}" ;;
esac
if wine "$probe" close "$title" 15 >/dev/null 2>&1; then
  pass
else
  fail "the window at 144 DPI did not go after WM_CLOSE"
fi
expect_exit "at 144 DPI"

# Run 5 (the last: it changes the prefix): a system without the browser
# control.
control_key='HKLM\Software\Classes\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}'
if wine reg query "$control_key" >/dev/null 2>&1; then
  pass
else
  fail "the prefix has no class $control_key to take out"
fi
wine reg delete "$control_key" /f >/dev/null 2>&1
start_setup
out=$(wine "$probe" box "Error: Installer Window" 60 2>/dev/null | tr -d '\r')
status=$?
printf '%s\n' "$out" | sed 's/^/    /'
if [ "$status" -eq 0 ]; then
  pass
else
  fail "the box (setup.exe's output: $(setup_output))"
fi
expected="The installer's window could not be started (error 0x80040154). The Vantor Toolbar was not installed."
text=$(printf '%s\n' "$out" | sed -n 's/^text: //p')
if [ "$text" = "$expected" ]; then pass; else fail "the box says [$text], not [$expected]"; fi
expect_exit "without the browser control" $((1603 % 256))

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
