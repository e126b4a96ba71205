#!/usr/bin/env bash
# Every page of the wizard shows its whole button row in the client area
# that a 700 x 485 window with a caption and a dialog frame keeps on each
# system the installer runs on, in its default look (docs/architecture.md,
# "Wizard window size"). The stand-in takes the caption and frame of each
# look from VANTOR_METRICS; the "fit" build's first-page script loads every
# page into a frame of the window's viewport, measures the buttons there and
# writes what it found into the page's heading, which the test reads back.
. "$(dirname "$0")/wizard_lib.sh" "$1"

PAGES='kwxinstall_err.htm vtinstall.htm vtinstall2.htm vtinstall3.htm vtinstall4.htm vtinstall_err.htm'

# fits CAPTION FRAME: the pages in that look's client area.
fits() {
  local caption=$1 frame=$2 width height report size page count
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
  for page in $PAGES; do
    count=$(printf '%s\n' "$report" | grep -o " $page=[0-9]*" | cut -d= -f2)
    if [ "${count:-0}" -gt 0 ]; then pass; else fail "$page: no buttons measured ($report)"; fi
  done
  case $report in
    *" IN END") pass ;;
    *) fail "buttons outside the ${width}x${height} client area: ${report#* OUT }" ;;
  esac
  wiz_button disagree
  wiz_wait_exit || return
  expect_rc 1 "Disagree"
}

wiz_display
scenario "Windows 2000 and XP, classic" fits 19 3
scenario "Windows XP, Luna" fits 26 3
scenario "Windows Vista and 7" fits 22 3
scenario "Windows 10" fits 23 3
finish
