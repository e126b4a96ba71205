#!/usr/bin/env bash
# What the install takes from the desktop: Ctrl and Alt held while it runs
# make it unregister the library before registering it, and "/c" asks each
# browser frame window of the right class to close, once, without waiting.
# Runs under its own X server (xvfb-run); without one it is skipped.
if [ "${VT_TARGET:-}" = wine ]; then
  # Wine learns the keys only from X events to its own windows, and a quiet
  # run has none; its FindWindowEx sees Wine's windows, not X11 ones.
  echo "NOTE: skipped under Wine: key state and browser windows come from X11 here"
  echo "0 passed, 0 failed"
  exit 0
fi
if [ -z "${VT_UNDER_XVFB:-}" ]; then
  for tool in xvfb-run Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "NOTE: skipped: $tool is not installed"
      echo "0 passed, 0 failed"
      exit 0
    fi
  done
  VT_UNDER_XVFB=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$@"
fi
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

# Keys held down through XTEST for as long as the xdotool process lives:
# the server lets them go when its connection closes.
KEYS=
hold_keys() {
  xdotool keydown "$@" sleep 120 &
  KEYS=$!
  sleep 1
}
release_keys() {
  kill "$KEYS" 2>/dev/null
  wait "$KEYS" 2>/dev/null
  sleep 0.5
}

fresh_machine
# Ctrl and Alt held through a first install: the library is unregistered,
# then registered, so its class is there at the end.
hold_keys ctrl alt
run_setup /q
release_keys
expect_rc 0 "/q with Ctrl and Alt held"
expect_value "$SEEN_CU" Unregistered "REG_DWORD 0x1"
expect_value "$SEEN_CU" Registered "REG_DWORD 0x1"
expect_value "$TOOLBAR_CLASS\\InprocServer32" ThreadingModel "REG_SZ Apartment"
# Neither key, or only one of them: no unregistration.
run_setup /q
expect_rc 0 "/q with no key held"
hold_keys ctrl
run_setup /q
release_keys
expect_rc 0 "/q with Ctrl held"
expect_value "$SEEN_CU" Unregistered "REG_DWORD 0x1"
expect_value "$SEEN_CU" Registered "REG_DWORD 0x3"

# Browser frame windows: two of the version-6 class and one of version 7's,
# each counting the close requests it gets.
WINDOWS=()
open_frame() {
  "$BUILD/vt_frame_window" "$1" "$SCENARIO_DIR/$2" 60 &
  WINDOWS+=($!)
}
close_frames() { kill "${WINDOWS[@]}" 2>/dev/null; wait "${WINDOWS[@]}" 2>/dev/null; }
# count NAME: the close requests a window has had; waits up to two seconds
# for it to reach the number given, if any.
count() {
  local file="$SCENARIO_DIR/$1"
  for _ in $(seq 20); do
    if [ -n "${2:-}" ] && [ "$(cat "$file" 2>/dev/null)" = "$2" ]; then break; fi
    sleep 0.1
  done
  cat "$file" 2>/dev/null
}
open_frame IEFrame first
open_frame IEFrame second
open_frame BrowserFrameClass seven
for name in first second seven; do
  expect_eq "$(count "$name" 0)" 0 "window $name open"
done

# Without "/c" the windows are left alone.
run_setup /q
expect_rc 0 "/q with browser windows open"
expect_eq "$(count first)" 0 "close requests to the first window without /c"

# Browser 6: each IEFrame window is asked once; the install does not wait
# for them, so they are still open when it has ended.
run_setup /q /c
expect_rc 0 "/q /c, browser 6"
expect_eq "$(count first 1)" 1 "close requests to the first IEFrame window"
expect_eq "$(count second 1)" 1 "close requests to the second IEFrame window"
expect_eq "$(count seven)" 0 "close requests to the BrowserFrameClass window, browser 6"
if kill -0 "${WINDOWS[0]}" "${WINDOWS[1]}" 2>/dev/null; then pass; else fail "a window went"; fi

# Browser 7: only the BrowserFrameClass window.
reg_add "$IE_LM" /v Version /t REG_SZ /d 7.0.5730.11
run_setup /q /c
expect_rc 0 "/q /c, browser 7"
expect_eq "$(count seven 1)" 1 "close requests to the BrowserFrameClass window, browser 7"
expect_eq "$(count first)" 1 "close requests to the first IEFrame window, browser 7"
expect_eq "$(count second)" 1 "close requests to the second IEFrame window, browser 7"
close_frames

finish
