#!/usr/bin/env bash
# vtreg end to end: on a fresh stand-in machine its output, exit codes and
# .reg files are checked against what reg.exe gives; then, where Wine is
# installed, the same commands run through Wine's own reg in a fresh prefix
# and both must answer alike.
#
#   tests/e2e/vtreg_test.sh <build-dir>
#
# VTREG_TEST_WINE=0 leaves the comparison with Wine out.
set -uo pipefail
. "$(dirname "$0")/../support/wine_start.sh"

if [ $# -ne 1 ]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
vtreg=$(cd "$1" && pwd)/vtreg
if [ ! -x "$vtreg" ]; then
  echo "vtreg_test: $vtreg is missing; build the linux preset first" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vt-vtreg-test.XXXXXX")
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export VANTOR_ROOT="$work/machine"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect <exit code> <expected output> <vtreg arguments...>
expect() {
  local code=$1 expected
  # Trailing line ends go, as they do from the output below.
  expected=$(printf '%s' "$2")
  shift 2
  local output status
  output=$("$vtreg" "$@" 2>&1 </dev/null)
  status=$?
  if [ "$status" != "$code" ]; then
    fail "vtreg $* exited with $status, not $code"
  fi
  if [ "$output" != "$expected" ]; then
    fail "vtreg $* printed:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$output") | sed 's/^/    /'
  fi
}

ok="reg: The operation completed successfully"

# --- A new machine holds what Windows has and the program reads.
expect 0 "
HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion
    ProgramFilesDir    REG_SZ    C:\\Program Files
" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir
expect 0 "
HKEY_CLASSES_ROOT\\CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32
    (Default)    REG_SZ    \"C:\\Program Files\\Internet Explorer\\iexplore.exe\"
" query 'HKCR\CLSID\{0002DF01-0000-0000-C000-000000000046}\LocalServer32'

# --- add, query: values in the order they were made, subkeys by name.
expect 0 "$ok" add 'HKCU\Software\Vt\T' /v zz /t REG_DWORD /d 5 /f
expect 0 "$ok" add 'HKCU\Software\Vt\T' /v b /d 'hello world' /f
expect 0 "$ok" add 'HKCU\Software\Vt\T' /ve /d def /f
expect 0 "$ok" add 'HKCU\Software\Vt\T' /v Bin /t REG_BINARY /d 0102abff /f
expect 0 "$ok" add 'HKCU\Software\Vt\T\Sub2' /f
expect 0 "$ok" add 'hkcu\software\vt\t\sub1' /v x /t reg_multi_sz /d 'one\0two' /f
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T
    zz    REG_DWORD    0x5
    b    REG_SZ    hello world
    (Default)    REG_SZ    def
    Bin    REG_BINARY    0102ABFF

HKEY_CURRENT_USER\\Software\\Vt\\T\\sub1
HKEY_CURRENT_USER\\Software\\Vt\\T\\Sub2" query 'HKCU\Software\Vt\T'
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T
    zz    REG_DWORD    0x5
    b    REG_SZ    hello world
    (Default)    REG_SZ    def
    Bin    REG_BINARY    0102ABFF

HKEY_CURRENT_USER\\Software\\Vt\\T\\sub1
    x    REG_MULTI_SZ    one\\0two

HKEY_CURRENT_USER\\Software\\Vt\\T\\Sub2
    (Default)    REG_SZ    " query 'HKCU\Software\Vt\T\' /s
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T
    BIN    REG_BINARY    0102ABFF
" query 'HKCU\Software\Vt\T' /v BIN
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T\\sub1
    (Default)    REG_SZ    (value not set)" query 'HKCU\Software\Vt\T\sub1' /ve
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T\\sub1
    X    REG_MULTI_SZ    one\\0two

Search complete. Number of matches found: 1" query 'HKCU\Software\Vt' /s /v X

# --- What is missing or wrong, with reg's exit code 1.
expect 1 "reg: Unable to find the specified registry key" query 'HKCU\Software\Vt\Nope'
expect 1 "
reg: Unable to find the specified registry value" query 'HKCU\Software\Vt\T' /v nope
expect 1 "reg: Unable to find the specified registry value" delete 'HKCU\Software\Vt\T' /v nope /f
expect 1 "reg: Unable to find the specified registry key" delete 'HKCU\Software\Vt\Nope' /f
expect 1 "reg: Invalid system key" query 'HKXX\Software'
expect 1 'reg: Invalid syntax. Type "REG QUERY /?" for help.' query 'HKCU\Software' /v a /ve
expect 1 "reg: The option [/d] must be followed by a valid numeric value" \
  add 'HKCU\Software\Vt' /v n /t REG_DWORD /d 0x100000000 /f
expect 1 "reg: The option [/d] must be followed by a valid hexadecimal value" \
  add 'HKCU\Software\Vt' /v n /t REG_BINARY /d 0g /f
expect 1 "reg: Unsupported registry data type [REG_FOO]" add 'HKCU\Software\Vt' /v n /t REG_FOO /f

# --- Without /f reg asks; no answer is no.
expect 0 "The registry value 'zz' already exists. Do you want to overwrite it? (Yes|No)
reg: The registry operation was cancelled" add 'HKCU\Software\Vt\T' /v zz /d 1
output=$(echo yes | "$vtreg" delete 'HKCU\Software\Vt\T' /v zz)
[ "$output" = "Are you sure you want to delete the registry value 'zz'? (Yes|No)$ok" ] ||
  fail "delete answered yes printed: $output"

# --- delete /va and whole keys.
expect 0 "$ok" delete 'HKCU\Software\Vt\T' /va /f
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\T\\sub1
HKEY_CURRENT_USER\\Software\\Vt\\T\\Sub2" query 'HKCU\Software\Vt\T'
expect 0 "$ok" delete 'HKCU\Software\Vt\T' /f
expect 1 "reg: Unable to find the specified registry key" query 'HKCU\Software\Vt\T\sub1'

# --- export: UTF-16 with its byte order mark, CR LF, long hex wrapped.
hex=$(for i in $(seq 0 39); do printf '%02x' "$i"; done)
"$vtreg" add 'HKCU\Software\Vt\E' /v a /t REG_DWORD /d 16 /f >/dev/null
"$vtreg" add 'HKCU\Software\Vt\E' /v 'say "hi"\' /d 'C:\dir "q"' /f >/dev/null
"$vtreg" add 'HKCU\Software\Vt\E' /v bin /t REG_BINARY /d "$hex" /f >/dev/null
"$vtreg" add 'HKCU\Software\Vt\E\Child' /v m /t REG_MULTI_SZ /d 'a\0b' /f >/dev/null
expect 0 "" export 'HKCU\Software\Vt\E' "$work/e.reg"
[ "$(head -c 2 "$work/e.reg" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "export has no UTF-16 byte order mark"
expected_reg=$(printf '%s\r\n' \
  'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Vt\E]' \
  '"a"=dword:00000010' \
  '"say \"hi\"\\"="C:\\dir \"q\""' \
  '"bin"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\' \
  '  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27' '' \
  '[HKEY_CURRENT_USER\Software\Vt\E\Child]' \
  '"m"=hex(7):61,00,00,00,62,00,00,00,00,00' '')
actual_reg=$(tail -c +3 "$work/e.reg" | iconv -f UTF-16LE -t UTF-8)
[ "$actual_reg" = "$expected_reg" ] || {
  fail "export wrote:"
  diff <(printf '%s\n' "$expected_reg") <(printf '%s\n' "$actual_reg") | cat -A | sed 's/^/    /'
}

# --- dump: every key that exists, recursively.
expect 0 "
HKEY_CURRENT_USER\\Software\\Vt\\E\\Child
    m    REG_MULTI_SZ    a\\0b
" dump 'HKCU\Software\Vt\E\Child' 'HKLM\Software\Nowhere'

# --- Two programs writing one machine at once lose nothing.
writer() {
  for i in $(seq 1 25); do "$vtreg" add "HKCU\\Software\\Vt\\$1" /v "v$i" /d x /f >/dev/null || echo "add $1 $i failed"; done
}
errors=$( (writer W1 & writer W2 & wait) 2>&1)
[ -z "$errors" ] || fail "concurrent writers: $errors"
for w in W1 W2; do
  count=$("$vtreg" query "HKCU\\Software\\Vt\\$w" | grep -c 'REG_SZ')
  [ "$count" = 25 ] || fail "$w holds $count values, not 25"
done

# --- A limited user reads but does not change HKEY_LOCAL_MACHINE.
limited="$work/limited"
mkdir -p "$limited"
printf '[user]\nname = guest\nadministrator = false\n' >"$limited/machine.ini"
VANTOR_ROOT="$limited" expect 1 "reg: Access is denied" add 'HKLM\Software\Vt' /v a /d b /f
VANTOR_ROOT="$limited" expect 1 "reg: Access is denied" delete 'HKLM\SOFTWARE\Microsoft\Internet Explorer' /f
VANTOR_ROOT="$limited" expect 0 "$ok" add 'HKCU\Software\Vt' /v a /d b /f

# --- The same commands through Wine's reg give the same answers. Values are
# added in the order of their names, since Wine lists them sorted.
if [ "${VTREG_TEST_WINE:-1}" != 0 ] && command -v wine >/dev/null 2>&1; then
  export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export VANTOR_ROOT="$work/compared"
  wineboot -i >/dev/null 2>&1
  commands=(
    "add HKCU\\Software\\VtCmp /ve /d default /f"
    "add HKCU\\Software\\VtCmp /v a /t REG_DWORD /d 0x1f /f"
    "add HKCU\\Software\\VtCmp /v b /t REG_BINARY /d $hex /f"
    "add HKCU\\Software\\VtCmp /v c /t REG_EXPAND_SZ /d %TEMP%\\x /f"
    "add HKCU\\Software\\VtCmp /v d /t REG_MULTI_SZ /d one\\0two\\0 /f"
    "add HKCU\\Software\\VtCmp /v e /t REG_SZ /f"
    "add HKCU\\Software\\VtCmp /v f /t REG_BINARY /d 012 /f"
    "add HKCU\\Software\\VtCmp /v g /t REG_NONE /d text /f"
    "add HKCU\\Software\\VtCmp\\Sub\\Deeper /v x /d y /f"
    "add HKCU\\Software\\VtCmp\\Empty /f"
    "delete HKCU\\Software\\VtCmp\\Empty /ve /f"
    "add HKLM\\Software\\VtCmp /v m /d machine /f"
    "add HKCR\\VtCmp.Class /ve /d class /f"
    "query HKLM\\Software\\Classes\\VtCmp.Class"
    "query HKLM\\Software\\VtCmp"
    "query HKCU\\Software\\VtCmp"
    "query HKCU\\Software\\VtCmp /s"
    "query HKCU\\software\\vtcmp\\SUB\\"
    "query HKCU\\Software\\VtCmp /v B"
    "query HKCU\\Software\\VtCmp /ve"
    "query HKCU\\Software\\VtCmp\\Sub /ve"
    "query HKCU\\Software\\VtCmp /v none"
    "query HKCU\\Software\\VtCmp /s /v x"
    "query HKCU\\Software\\VtCmp /s /v none"
    "query HKCU\\Software\\VtCmp\\Empty"
    "query HKCU\\Software\\VtCmpNone"
    "query HKYY\\Software"
    "add HKCU\\Software\\VtCmp /v n /t REG_DWORD /d -1 /f"
    "add HKCU\\Software\\VtCmp /v n /t REG_MULTI_SZ /d a\\0\\0b /f"
    "add HKCU\\Software\\VtCmp /v n /t REG_DWORD /f"
    "delete HKCU\\Software\\VtCmp /v none /f"
    "delete HKCU\\Software\\VtCmp\\Sub /f"
    "delete HKCU\\Software\\VtCmp\\Sub /f"
    "query HKCU\\Software\\VtCmp /s"
  )
  for line in "${commands[@]}"; do
    read -r -a words <<<"$line"
    ours=$("$vtreg" "${words[@]}" 2>&1 </dev/null; echo "exit $?")
    theirs=$(wine reg "${words[@]}" 2>&1 </dev/null | tr -d '\r'; echo "exit ${PIPESTATUS[0]}")
    if [ "$ours" != "$theirs" ]; then
      fail "vtreg and wine reg differ on: $line"
      diff <(printf '%s\n' "$theirs") <(printf '%s\n' "$ours") | sed 's/^/    /'
    fi
  done
  "$vtreg" export 'HKCU\Software\VtCmp' "$work/ours.reg" >/dev/null
  wine reg export 'HKCU\Software\VtCmp' "$work/theirs.reg" /y >/dev/null 2>&1
  cmp -s "$work/ours.reg" "$work/theirs.reg" || {
    fail "vtreg and wine reg export differently"
    diff <(iconv -f UTF-16LE -t UTF-8 "$work/theirs.reg") <(iconv -f UTF-16LE -t UTF-8 "$work/ours.reg") |
      sed 's/^/    /'
  }
else
  echo "vtreg_test: no comparison with Wine"
fi

if [ "$failures" -ne 0 ]; then
  echo "vtreg_test: $failures failed"
  exit 1
fi
echo "vtreg_test: all passed"
