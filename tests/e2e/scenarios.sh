# shellcheck shell=bash disable=SC2034  # the names are for the tests that source this
# Helpers of the install scenarios, sourced after lib.sh:
#   . "$(dirname "$0")/lib.sh" "$1"
#   . "$(dirname "$0")/scenarios.sh"
# Names of the keys and folders the install touches, the exit codes as the
# shell sees them, and checks of whole folders, message boxes and registry
# changes. Everything here works on both targets unless it says otherwise.

TOOLBAR='Software\Vantor\Vantor Toolbar'
SETUP_CU="HKCU\\$TOOLBAR\\4.0\\Setup"
SETUP_LM="HKLM\\$TOOLBAR\\4.0\\Setup"
# What the sample toolbar library saw while it registered itself.
SEEN_CU="HKCU\\$TOOLBAR\\4.0\\Registration"
SEEN_LM="HKLM\\$TOOLBAR\\4.0\\Registration"
OPTIONS="HKCU\\$TOOLBAR\\4.0\\Options"
DOWNLOADS="HKCU\\$TOOLBAR\\4.0\\Downloads"
BRANDING="HKLM\\$TOOLBAR\\Branding"
BARCLIENT='HKLM\Software\Vantor\BarClient'
IE_CU='HKCU\Software\Microsoft\Internet Explorer'
IE_LM='HKLM\Software\Microsoft\Internet Explorer'
MAIN="$IE_CU\\Main"
# The sample library's COM class, registered machine-wide.
TOOLBAR_CLASS='HKLM\Software\Classes\CLSID\{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}'

# A 32-bit program on 64-bit Windows (VT_WOW64=1, the emulated machine's
# 64-bit prefix): "ProgramFilesDir" gives it Program Files (x86).
on_wow64() { [ "${VT_WOW64:-0}" = 1 ]; }
if on_wow64; then
  FOLDER='C:\Program Files (x86)\Vantor'
else
  FOLDER='C:\Program Files\Vantor'
fi
if [ "$TARGET" = wine ]; then
  COMMON_APPDATA='C:\ProgramData'
  TEMP_FOLDER="C:\\users\\$(id -un)\\Temp"
else
  COMMON_APPDATA='C:\Documents and Settings\All Users\Application Data'
  TEMP_FOLDER='C:\Documents and Settings\user\Local Settings\Temp'
fi
BUTTONS="$COMMON_APPDATA\\Vantor\\Custom Buttons"

# Exit codes as a shell sees them: the low byte of the process's code.
EXIT_FAILED=$((1603 % 256))
EXIT_UNSUPPORTED=$((1633 % 256))

SCENARIO_DIR=$(mktemp -d)
E2E_DIRS+=("$SCENARIO_DIR")
# Message boxes of the stand-in without a display: one line per box in the
# log, caption and text on standard error.
export VANTOR_MESSAGEBOX_LOG="$SCENARIO_DIR/boxes.log"
export E2E_STDERR="$SCENARIO_DIR/stderr.txt"

on_wine() { [ "$TARGET" = wine ]; }
note() { echo "NOTE: $*"; }

# reg add, quietly; a failure is a failed check (the scenario is not set up).
reg_add() {
  reg add "$@" /f >/dev/null 2>&1 || fail "could not prepare: reg add $*"
}

# The install log and its older part, which every run leaves in the
# temporary folder.
INSTALL_LOG="$TEMP_FOLDER\\VantorToolbarSetup.log"
OLD_INSTALL_LOG="$TEMP_FOLDER\\VantorToolbarSetup.old.log"
MACHINE_INSTALL_LOG="$FOLDER\\VantorToolbarSetup.log"
# The names in a folder, one a line, without the install log's files.
entries_besides_log() {
  # shellcheck disable=SC2012,SC2010  # the names here are the test's own
  ls -A "$1" 2>/dev/null | grep -vxF -e VantorToolbarSetup.log -e VantorToolbarSetup.old.log
}

# Exactly these entries (files or folders) in a folder that exists, in any
# order, the install log's files aside; no names at all means the folder is
# empty.
expect_entries() {
  local folder=$1 actual expected
  shift
  if [ ! -d "$(host_path "$folder")" ]; then
    fail "missing folder $folder"
    return
  fi
  actual=$(entries_besides_log "$(host_path "$folder")" | sort | tr '\n' ' ')
  expected=$(if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi | sort | tr '\n' ' ')
  expect_eq "$actual" "$expected" "entries of $folder"
}

# A folder that is missing, or that holds nothing but the install log's
# files: the install folder after an administrator's machine run that
# installed nothing, whose log is all it wrote there.
expect_log_only() {
  if [ ! -e "$(host_path "$1")" ]; then pass; return; fi
  expect_entries "$1"
}

expect_no_key() {
  if reg query "$1" >/dev/null 2>&1; then fail "key $1 should be absent"; else pass; fi
}
expect_key() {
  local rc
  reg query "$1" >/dev/null 2>&1
  rc=$?
  if [ "$rc" -eq 0 ]; then pass; else fail "key $1 is missing (reg query: exit code $rc)"; fi
}

# The same bytes as a file of the source tree.
expect_same_file() {
  if cmp -s "$(host_path "$1")" "$2"; then pass; else fail "$1 differs from $2"; fi
}

# Message boxes shown since the last clear_boxes, one "caption | text |
# answer" line each, exactly these (none given: no box). Stand-in only.
clear_boxes() { : >"$VANTOR_MESSAGEBOX_LOG"; }
expect_boxes() {
  local actual expected
  actual=$(cat "$VANTOR_MESSAGEBOX_LOG" 2>/dev/null)
  expected=$(if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi)
  expect_eq "$actual" "$expected" "message boxes"
}
expect_stderr_has() {
  if grep -qF -- "$1" "$E2E_STDERR"; then pass; else fail "standard error lacks [$1]"; fi
}

# Every value under the given keys, one "KEY<tab>NAME    TYPE    DATA" line
# each, sorted: two listings taken around a run show what it changed. Wine's
# own settings, which Wine may touch in any run, are left out.
registry_listing() {
  local key
  for key in "$@"; do
    reg query "$key" /s 2>/dev/null | awk '
      /^HKEY_/ { key = $0; next }
      /^    / && key !~ /^HKEY_CURRENT_USER\\Software\\Wine/ { print key "\t" substr($0, 5) }'
  done | LC_ALL=C sort
}
# The value lines of the second listing that the first lacks: the values a
# run wrote or changed.
registry_additions() { LC_ALL=C comm -13 "$1" "$2"; }

# Makes a file read-only, as its DOS attribute: both the stand-in and Wine
# take a file without write permission as read-only.
set_read_only() { chmod a-w "$(host_path "$1")"; }

# One value as reg query lists it: v NAME TYPE DATA.
v() { printf '%s    %s    %s' "$1" "$2" "$3"; }
# Exactly these values (each given with v) directly in a key that exists,
# in any order; none given: the key holds no value.
expect_values() {
  local key=$1 listing rc actual expected
  shift
  listing=$(reg query "$key" 2>/dev/null)
  rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "key $key is missing (reg query: exit code $rc)"
    return
  fi
  actual=$(printf '%s\n' "$listing" | sed -n 's/^    //p' | sort)
  expected=$(if [ $# -gt 0 ]; then printf '%s\n' "$@"; fi | sort)
  expect_eq "$actual" "$expected" "values of $key"
}

# The log's lines without their ends and without the byte-order mark.
# The install logs of the runs since the machine was made: an administrator's
# machine runs ("/m") log in the program's folder, every other run in the
# user's temporary folder; both merged in the order of their lines' times.
log_text() {
  local log
  for log in "$MACHINE_INSTALL_LOG" "$INSTALL_LOG"; do
    if [ -f "$(host_path "$log")" ]; then
      tr -d '\r' <"$(host_path "$log")" | sed '1s/^\xEF\xBB\xBF//'
    fi
  done | LC_ALL=C sort -s -k1,2
}
# A line of the log, after its time, matching an extended regular expression.
expect_log_line() {
  if log_text | cut -c25- | grep -qE -- "^$1\$"; then pass; else
    fail "no log line [$1] in:"
    log_text | sed 's/^/    /'
  fi
}
# The last two lines: the failed step (an extended regular expression), then
# the exit code.
expect_log_ends() {
  local end
  end=$(log_text | tail -n 2 | cut -c25- | tr '\n' '|')
  if printf '%s' "$end" | grep -qE -- "^$1\\|exit code $2\\|\$"; then pass; else
    fail "the log ends with [$end], not with [$1] and $2"
  fi
}

# Offsets of the cabinets in a program: their signature, then four zero
# bytes.
cabinets() { LC_ALL=C grep -obUaP 'MSCF\x00\x00\x00\x00' "$1" | cut -d: -f1; }
# damage ORIGINAL COPY OFFSET: a copy of a program with the byte at OFFSET
# flipped.
damage() {
  local original=$1 copy=$2 at=$3 byte
  cp "$original" "$copy"
  byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
  # shellcheck disable=SC2059  # the format is the byte's octal escape
  printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$copy" bs=1 seek="$at" conv=notrunc 2>/dev/null
  cmp -s "$copy" "$original" && fail "could not damage $copy"
}

# Starts two installs of the main build together, each with its own
# switches (one word list each, split on spaces), and waits for both; their
# exit codes land in RC1 and RC2.
run_two_setups() {
  local first=$1 second=$2 i pids=()
  for i in 1 2; do
    local switches=$first
    [ "$i" = 2 ] && switches=$second
    # shellcheck disable=SC2086  # the switches are words
    if [ "$TARGET" = wine ]; then
      (wine "$BUILD/setup.exe" $switches >"$SCENARIO_DIR/together-$i.out" 2>&1) &
    else
      ("$BUILD/setup" $switches 2>"$SCENARIO_DIR/together-$i.out") &
    fi
    pids+=("$!")
  done
  wait "${pids[0]}"
  RC1=$?
  wait "${pids[1]}"
  RC2=$?
}
