# A virtual display and a window manager for the tests that show windows,
# sourced by tests/e2e/wizard_lib.sh and tests/wine/wizard_window_test.sh.

# waits_for SECONDS COMMAND...: true as soon as the command succeeds.
waits_for() {
  local limit=$1 deadline
  shift
  deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

has_text() { [ -s "$1" ]; }

# take_focus WINDOW: asks the window manager to activate the window; true
# once the window has the X input focus. The request can come before the
# window manager has taken the new window on, and is then lost: it is asked
# again.
take_focus() {
  xdotool windowactivate "$1" >/dev/null 2>&1
  [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_xvfb FOLDER: Xvfb on a free display, exported as DISPLAY; its pid in
# DISPLAY_XVFB. XVFB_SCREEN gives the screen (default 1024x768x24), larger
# for windows scaled to a high DPI. Exits with 1 when no server comes up.
# Xvfb picks a free display itself; one that another server, started at the
# same moment, takes from under it is given up and tried again. -noreset:
# by default the server resets when its last client leaves, and a client
# connecting during that reset (the window manager right after the probe
# below) is refused.
start_xvfb() {
  local folder=$1 attempt
  DISPLAY_XVFB=""
  for attempt in 1 2 3; do
    rm -f "$folder/display"
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
      3>"$folder/display" 2>"$folder/xvfb.log" &
    DISPLAY_XVFB=$!
    if waits_for 15 has_text "$folder/display"; then
      DISPLAY=":$(head -1 "$folder/display")"
      export DISPLAY
      waits_for 10 xvfb_answers && return 0
    fi
    kill "$DISPLAY_XVFB" 2>/dev/null
    wait "$DISPLAY_XVFB" 2>/dev/null
    DISPLAY_XVFB=""
  done
  echo "FAIL: Xvfb did not start" >&2
  cat "$folder/xvfb.log" >&2
  exit 1
}
xvfb_answers() { kill -0 "$DISPLAY_XVFB" 2>/dev/null && xprop -root >/dev/null 2>&1; }

# start_openbox FOLDER CONFIG: openbox with that configuration file on
# DISPLAY, its pid in DISPLAY_WM. Exits with 1 when it does not come up;
# one that ends without coming up is started again (twice at most).
start_openbox() {
  local folder=$1 config=$2 attempt
  for attempt in 1 2 3; do
    openbox --sm-disable --config-file "$config" >"$folder/openbox.log" 2>&1 &
    DISPLAY_WM=$!
    waits_for 15 wm_up
    wm_running && return 0
    kill -0 "$DISPLAY_WM" 2>/dev/null && break
    wait "$DISPLAY_WM" 2>/dev/null
  done
  echo "FAIL: the window manager did not start" >&2
  cat "$folder/openbox.log" >&2
  if [ -n "${DISPLAY_XVFB:-}" ] && ! kill -0 "$DISPLAY_XVFB" 2>/dev/null; then
    echo "(the X server has ended; its log follows)" >&2
    cat "$folder/xvfb.log" >&2
  fi
  exit 1
}
# Up, or given up: the window manager answers, or its process has ended.
wm_up() { wm_running || ! kill -0 "$DISPLAY_WM" 2>/dev/null; }
