#!/usr/bin/env bash
# "/q /d" in each browser-version band: the four common search values, then
# the band's own, and nothing else written or installed; exit code 0.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

SEARCH='http://search.vantor.example'
GUID='{6F3B1E2A-52C4-4D8E-9A17-3C0B5E7D2F41}'
QUERY="$SEARCH/search?sourceid=ie7&rls=com.microsoft:en-US&ie=utf8&oe=utf8&q="
CU='HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer'
LM='HKEY_LOCAL_MACHINE\Software\Microsoft\Internet Explorer'
TAB=$'\t'
COMMON=(
  "$CU\\Main$TAB$(v "Use Search Asst" REG_SZ no)"
  "$CU\\Main$TAB$(v "Search Page" REG_SZ "$SEARCH")"
  "$CU\\Main$TAB$(v "Search Bar" REG_SZ "$SEARCH/ie")"
  "$LM\\Search$TAB$(v SearchAssistant REG_SZ "$SEARCH/ie")"
)
BEFORE_7=("$CU\\SearchUrl$TAB$(v provider REG_SZ vntr)")
EARLY_7=(
  "$CU\\SearchScopes$TAB$(v DefaultScope REG_SZ Vantor)"
  "$CU\\SearchScopes\\Vantor$TAB$(v DisplayName REG_SZ "Search Vantor")"
  "$CU\\SearchScopes\\Vantor$TAB$(v URL REG_SZ "${QUERY}%s")"
)
LATE_7=(
  "$CU\\SearchScopes$TAB$(v DefaultScope REG_SZ "$GUID")"
  "$CU\\SearchScopes\\$GUID$TAB$(v DisplayName REG_SZ "Search Vantor")"
  "$CU\\SearchScopes\\$GUID$TAB$(v URL REG_SZ "${QUERY}{searchTerms}")"
)

# Where a run could leave anything in the registry. Wine's machine-wide
# keys take a minute to list; there the browser's and ours will do.
if on_wine; then
  LISTED=('HKCU\Software' "$IE_LM" 'HKLM\Software\Vantor')
else
  LISTED=('HKCU\Software' 'HKLM\Software')
fi

# A machine whose browser has the given version (machine-wide, or "-" for
# none at all; then optionally the user's): a fresh stand-in, or Wine's
# prefix with the last band's values taken away, in one import.
browser() {
  if on_wine; then
    local file="$SCENARIO_DIR/browser.reg" lm_version='-' cu_version='-'
    if [ "$1" != - ]; then lm_version="\"$1\""; fi
    if [ $# -gt 1 ]; then cu_version="\"$2\""; fi
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      "[-$CU\\SearchScopes]" "[-$CU\\SearchUrl]" \
      "[$CU\\Main]" '"Use Search Asst"=-' '"Search Page"=-' '"Search Bar"=-' \
      "[$CU]" "\"Version\"=$cu_version" \
      "[$LM\\Search]" '"SearchAssistant"=-' \
      "[$LM]" "\"Version\"=$lm_version" >"$SCENARIO_DIR/browser.reg"
    reg import "Z:${file//\//\\}" >/dev/null 2>&1 || fail "could not set browser version $*"
    return
  fi
  fresh_machine
  if [ "$1" = - ]; then
    reg delete "$IE_LM" /v Version /f >/dev/null 2>&1
  else
    reg_add "$IE_LM" /v Version /t REG_SZ /d "$1"
  fi
  if [ $# -gt 1 ]; then reg_add "$IE_CU" /v Version /t REG_SZ /d "$2"; fi
}

# expect_band WHAT ROWS...: "/q /d" writes exactly the common rows and these.
expect_band() {
  local what=$1
  shift
  registry_listing "${LISTED[@]}" >"$SCENARIO_DIR/before"
  run_setup /q /d
  expect_rc 0 "/q /d, $what"
  registry_listing "${LISTED[@]}" >"$SCENARIO_DIR/after"
  expect_eq "$(registry_additions "$SCENARIO_DIR/before" "$SCENARIO_DIR/after")" \
    "$(printf '%s\n' "${COMMON[@]}" "$@" | LC_ALL=C sort)" "values written by /q /d, $what"
}

on_wine && fresh_machine
browser 6.0.2900.2180
expect_band "browser 6.0.2900.2180" "${BEFORE_7[@]}"
# Nothing was installed.
expect_no_file "$FOLDER"
expect_no_file "$COMMON_APPDATA\\Vantor"
expect_entries "$TEMP_FOLDER"

browser 7.0.5112.0
expect_band "browser 7.0.5112.0" "${EARLY_7[@]}"
browser 7.0.5269.99
expect_band "browser 7.0.5269.99" "${EARLY_7[@]}"
browser 7.0.5270.0
expect_band "browser 7.0.5270.0" "${LATE_7[@]}"
browser 7.0.5730.11
expect_band "browser 7.0.5730.11" "${LATE_7[@]}"
# A single part counts as 7.0.0.0; a doubled dot is one separator.
browser 7
expect_band "browser 7" "${EARLY_7[@]}"
browser 7..0.5300.1
expect_band "browser 7..0.5300.1" "${LATE_7[@]}"
# No version anywhere is 6.0; the user's version wins over the machine's.
browser -
expect_band "no browser version" "${BEFORE_7[@]}"
browser 6.0.2900.2180 7.0.5270.0
expect_band "browser 7.0.5270.0 for the user, 6.0 for the machine" "${LATE_7[@]}"
expect_no_file "$FOLDER"

finish
