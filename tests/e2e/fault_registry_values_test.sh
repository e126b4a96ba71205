#!/usr/bin/env bash
# Registry values of the wrong type or size where a quiet "/m" install reads
# text: the browser's "Version" (platform gate) and "ProgramFilesDir" (the
# install folder). Proves that a value is read as text whatever its type (a
# REG_DWORD gives its bytes up to the first null unit, a zero one nothing),
# that a 10,000-character "Version" is read whole, that a "ProgramFilesDir"
# that is empty or too long for its path buffer falls back to the program
# files folder, and that one naming a file or no folder on drive C ends as
# a failed copy; each run ends with the exit code, box, files and marker
# that follow.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"
# shellcheck source=faults.sh
. "$(dirname "$0")/faults.sh"

CURRENT_VERSION='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion'
OLD_BROWSER='Error: Old IE Version | The Vantor Toolbar will only run on IE version 6.0 or higher, but the copy on your computer is older than that.\n\nPlease install a newer version before installing the toolbar. | ok'

# A text of exactly `length` characters: `start` padded with `fill`.
long_text() {
  local start=$1 fill=$2 length=$3 text
  text=$start
  while [ ${#text} -lt "$length" ]; do text+=$fill; done
  printf '%s' "${text:0:length}"
}

# A fresh machine whose registry the caller then prepares with reg_add.
machine() {
  fresh_machine
  seed_machine
  clear_boxes
}

# One run of "/q /m" and what it must leave:
#   RC      exit code as the shell sees it
#   FOLDER  the folder that gets VantorToolbar1.dll, or - for none at all
#   MARKER  "ExeInstallSucceeded" afterwards, or - when the run never got to
#           set it (refused by the platform gate)
#   BOX     old: the old-browser box; none: no box
expect_install() {
  local what=$1 rc=$2 folder=$3 marker=$4 box=$5
  run_bounded "" /q /m
  expect_ended "$what"
  expect_rc "$rc" "$what"
  if [ "$folder" = - ]; then
    expect_log_only "$FOLDER"
    expect_no_key "$SEEN_LM"
  else
    expect_entries "$folder" VantorToolbar1.dll
    expect_same_file "$folder\\VantorToolbar1.dll" "$PAYLOAD"
    expect_value "$TOOLBAR_CLASS\\InprocServer32" "" "REG_SZ $folder\\VantorToolbar1.dll"
  fi
  if [ "$marker" = - ]; then
    expect_no_value "$SETUP_LM" ExeInstallSucceeded
  else
    expect_value "$SETUP_LM" ExeInstallSucceeded "REG_DWORD $marker"
  fi
  if [ "$box" = old ]; then expect_boxes "$OLD_BROWSER"; else expect_boxes; fi
  expect_temp_empty
}

# ---- "Version" of the browser, read as text (user's value first).
machine
reg_add "$IE_LM" /v Version /t REG_DWORD /d 0x35
expect_install "Version a REG_DWORD reading as 5" "$EXIT_UNSUPPORTED" - - old

machine
reg_add "$IE_LM" /v Version /t REG_DWORD /d 0x36
expect_install "Version a REG_DWORD reading as 6" 0 "$FOLDER" 0x1 none

machine
reg_add "$IE_LM" /v Version /t REG_SZ /d 5.0
reg_add "$IE_CU" /v Version /t REG_DWORD /d 0
expect_install "the user's Version a REG_DWORD 0 (empty: 6.0) over the machine's 5.0" 0 "$FOLDER" 0x1 none

machine
reg_add "$IE_LM" /v Version /t REG_BINARY /d 35
expect_install "Version one byte of REG_BINARY" "$EXIT_UNSUPPORTED" - - old

machine
reg_add "$IE_LM" /v Version /t REG_SZ /d "$(long_text 5.50. 9 10000)"
expect_install "Version of 10,000 characters starting 5.50" "$EXIT_UNSUPPORTED" - - old

machine
reg_add "$IE_LM" /v Version /t REG_SZ /d "$(long_text 7.0. 1 10000)"
expect_install "Version of 10,000 characters starting 7.0" 0 "$FOLDER" 0x1 none

# ---- "ProgramFilesDir", read into a path buffer.
machine
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_SZ /d ""
expect_install "ProgramFilesDir empty" 0 "$FOLDER" 0x1 none

machine
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_DWORD /d 0
expect_install "ProgramFilesDir a REG_DWORD 0" 0 "$FOLDER" 0x1 none

machine
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_SZ /d "$(long_text "C:\\" x 300)"
expect_install "ProgramFilesDir longer than a path" 0 "$FOLDER" 0x1 none

machine
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_SZ /d 'C:\Apps'
mkdir -p "$(host_path 'C:\Apps')"
expect_install "ProgramFilesDir another folder" 0 'C:\Apps\Vantor' 0x1 none

machine
printf 'boot\r\n' >"$(host_path 'C:\boot.ini')"
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_SZ /d 'C:\boot.ini'
expect_install "ProgramFilesDir a file" "$EXIT_FAILED" - 0x0 none
expect_eq "$(cat "$(host_path 'C:\boot.ini')")" $'boot\r' "the file named as ProgramFilesDir"

machine
reg_add "$CURRENT_VERSION" /v ProgramFilesDir /t REG_DWORD /d 0x44
expect_install "ProgramFilesDir a REG_DWORD reading as D (a relative path)" "$EXIT_FAILED" - 0x0 none

finish
