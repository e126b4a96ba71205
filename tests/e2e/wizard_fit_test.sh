#!/usr/bin/env bash
# shellcheck disable=SC2034  # the layout and the screen are read by wizard_lib.sh
# Every page of the wizard shows its whole button row in the client area
# that a 700 x 485 window with a caption and a dialog frame keeps on each
# system the installer runs on, in its default look (docs/architecture.md,
# "Wizard window size"), and on screens of 96, 120, 144 and 192 dots per
# inch, where the window is 700 x 485 scaled by the DPI over 96 and the
# pages are zoomed by as much. The stand-in takes the caption and frame of
# each look from VANTOR_METRICS and the DPI from machine.ini; the "fit"
# build's first-page script loads every page into a frame of the window's
# viewport, measures the buttons there and writes what it found into the
# page's heading, which the test reads back. At 150 % the real first page
# is photographed (wizard-screenshots/page1-welcome-150.png in the build
# folder) and left by its own Disagree button, found where the zoomed row
# puts it.
. "$(dirname "$0")/wizard_lib.sh" "$1"
# Room for the window at 200 %, 1400 x 970.
XVFB_SCREEN=1600x1200x24

PAGES='kwxinstall_err.htm vtinstall.htm vtinstall2.htm vtinstall3.htm vtinstall4.htm vtinstall_err.htm'

# expect_buttons_inside REPORT AREA SUFFIX: the fit page's report measured
# buttons on every page, and all of them lie inside AREA.
expect_buttons_inside() {
  local report=$1 area=$2 suffix=$3 page count
  for page in $PAGES; do
    count=$(printf '%s\n' "$report" | grep -o " $page=[0-9]*" | cut -d= -f2)
    if [ "${count:-0}" -gt 0 ]; then pass; else fail "$page$suffix: no buttons measured ($report)"; fi
  done
  case $report in
    *" IN END") pass ;;
    *) fail "buttons outside $area: ${report#* OUT }" ;;
  esac
}

# fits CAPTION FRAME: the pages in that look's client area.
fits() {
  local caption=$1 frame=$2 width height report size
  width=$((700 - 2 * frame))
  height=$((485 - caption - 2 * frame))
  fresh_machine
  export VANTOR_METRICS="SM_CYCAPTION=$caption,SM_CXDLGFRAME=$frame,SM_CYDLGFRAME=$frame"
  wiz_start fit
  unset VANTOR_METRICS
  wiz_window || return
  wiz_wait_text "FIT " 30 || return
  report=$(wiz_page_text | tr -s '[:space:]' ' ' | grep -o 'FIT .* END')
  echo "   $report"
  read -r _ size _ <<<"$report"
  expect_eq "$size" "${width}x${height}" "the page's viewport"
  expect_buttons_inside "$report" "the ${width}x${height} client area" ""
  wiz_button disagree
  wiz_wait_exit || return
  expect_rc 1 "Disagree"
}

# scaled LENGTH DPI: a length at 96 dots per inch in pixels at DPI, rounded
# to the nearest as Windows' MulDiv rounds.
scaled() { echo $((($1 * $2 + 48) / 96)); }

# Windows 10's look at DPI, the system people run at those scales: its
# caption (22 at 96) scaled with the line below it, a frame of 3.
dpi_look() {
  local dpi=$1
  DPI_CAPTION=$(($(scaled 22 "$dpi") + 1))
  DPI_FRAME=3
  DPI_WIDTH=$(($(scaled 700 "$dpi") - 2 * DPI_FRAME))
  DPI_HEIGHT=$(($(scaled 485 "$dpi") - DPI_CAPTION - 2 * DPI_FRAME))
  export VANTOR_METRICS="SM_CYCAPTION=$DPI_CAPTION,SM_CXDLGFRAME=$DPI_FRAME,SM_CYDLGFRAME=$DPI_FRAME"
}

# The X window's size, which is the wizard's client area.
x_size() { xwininfo -id "$1" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'; }

# near A B: within 2 pixels of each other.
near() { [ $(($1 - $2)) -ge -2 ] && [ $(($1 - $2)) -le 2 ]; }

# at_dpi DPI VIEWPORT-WIDTH: the page layout's spots (wizard_lib.sh gives
# them in CSS pixels at 96) where the zoomed pages put them.
at_dpi() {
  local dpi=$1 css_width=$2
  WIZ_BUTTON_Y=$(scaled 436 "$dpi")
  WIZ_X_RIGHT=$(scaled $((css_width - 11 - 37)) "$dpi")
  WIZ_QUIET_X=$(scaled 650 "$dpi")
  WIZ_QUIET2_X=$(scaled 590 "$dpi")
  WIZ_QUIET_Y=$(scaled 6 "$dpi")
}

# fits_at DPI: the window on a screen of that DPI, the pages in its client
# area.
fits_at() {
  local dpi=$1 report size css_width css_height
  dpi_look "$dpi"
  fresh_machine "[display]" "dpi = $dpi"
  wiz_start fit
  unset VANTOR_METRICS
  wiz_window || return
  # 700 x 485 in logical units, less the caption and frame at that DPI.
  expect_eq "$(x_size "$WIZ_WIN")" "${DPI_WIDTH}x${DPI_HEIGHT}" "the client area at $dpi DPI"
  at_dpi "$dpi" $((DPI_WIDTH * 96 / dpi))
  wiz_wait_text "FIT " 30 || return
  report=$(wiz_page_text | tr -s '[:space:]' ' ' | grep -o 'FIT .* END')
  echo "   $report"
  read -r _ size _ <<<"$report"
  # The pages see the client area zoomed by DPI / 96: its CSS pixels, to
  # the one the engine rounds.
  css_width=${size%x*}
  css_height=${size#*x}
  if near $((css_width * dpi / 96)) "$DPI_WIDTH" && near $((css_height * dpi / 96)) "$DPI_HEIGHT"; then
    pass
  else
    fail "the page's viewport at $dpi DPI is $size CSS pixels, not ${DPI_WIDTH}x${DPI_HEIGHT} zoomed by $dpi/96"
  fi
  expect_buttons_inside "$report" "the ${size} viewport at $dpi DPI" " at $dpi DPI"
  at_dpi "$dpi" "$css_width"
  wiz_button disagree
  wiz_wait_exit || return
  expect_rc 1 "Disagree at $dpi DPI"
}

# The real first page at 150 %, photographed, and left by its Disagree
# button where the zoomed page draws it.
welcome_at_150() {
  dpi_look 144
  fresh_machine "[display]" "dpi = 144"
  wiz_start ""
  unset VANTOR_METRICS
  wiz_window || return
  expect_eq "$(x_size "$WIZ_WIN")" "${DPI_WIDTH}x${DPI_HEIGHT}" "the client area at 144 DPI"
  at_dpi 144 $((DPI_WIDTH * 96 / 144))
  wiz_page1 || return
  wiz_shot page1-welcome-150
  wiz_button disagree
  wiz_wait_exit || return
  expect_rc 1 "Disagree at 144 DPI"
}

wiz_display
scenario "Windows 2000 and XP, classic" fits 19 3
scenario "Windows XP, Luna" fits 26 3
scenario "Windows Vista and 7" fits 22 3
scenario "Windows 10" fits 23 3
for dpi in 96 120 144 192; do
  scenario "Windows 10 at $dpi DPI" fits_at "$dpi"
done
scenario "the first page at 150 %" welcome_at_150
finish
