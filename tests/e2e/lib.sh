# Shared helpers of the end-to-end tests. A test sources this file with the
# build folder as its argument:
#   . "$(dirname "$0")/lib.sh" "$1"
# The same test runs against the linux build on a stand-in machine, or with
# VT_TARGET=wine against setup.exe in a fresh Wine prefix, where Wine's own
# reg stands in for vtreg.
set -u

BUILD=$(cd "$1" && pwd)
TARGET=${VT_TARGET:-standin}
PROFILES="$BUILD/profiles"
E2E_PASSED=0
E2E_FAILED=0
E2E_DIRS=()

cleanup_e2e() {
  if [ "$TARGET" = wine ] && [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  for d in "${E2E_DIRS[@]}"; do rm -rf "$d"; done
}
trap cleanup_e2e EXIT

# A fresh machine; optional machine.ini lines ("[user]" "administrator = false").
fresh_machine() {
  local dir
  dir=$(mktemp -d)
  E2E_DIRS+=("$dir")
  if [ "$TARGET" = wine ]; then
    wineserver -k >/dev/null 2>&1 || true
    export WINEPREFIX="$dir/prefix" WINEDEBUG=-all
    wineboot -i >/dev/null 2>&1
    # The prefix's server stays up until the next machine or the end, as a
    # session's does: no program of the test meets a server on its way out.
    wineserver -p >/dev/null 2>&1
  else
    export VANTOR_ROOT="$dir/machine"
    if [ $# -gt 0 ]; then
      mkdir -p "$VANTOR_ROOT"
      printf '%s\n' "$@" >"$VANTOR_ROOT/machine.ini"
    fi
  fi
}

# The host path of a C: path on the current machine (case as given).
host_path() {
  local win=$1 rest
  rest=${win#[Cc]:\\}
  rest=${rest//\\//}
  if [ "$TARGET" = wine ]; then
    printf '%s/drive_c/%s' "$WINEPREFIX" "$rest"
  else
    printf '%s/drive_c/%s' "$VANTOR_ROOT" "$rest"
  fi
}

# Runs the installer of a profile ("" for the main build) with switches;
# the exit code lands in RC.
run_setup_profile() {
  local profile=$1
  shift
  local exe
  if [ "$TARGET" = wine ]; then
    if [ -n "$profile" ]; then exe="$PROFILES/setup-$profile.exe"; else exe="$BUILD/setup.exe"; fi
    wine "$exe" "$@" >/dev/null 2>&1
    RC=$?
  else
    if [ -n "$profile" ]; then exe="$PROFILES/setup-$profile"; else exe="$BUILD/setup"; fi
    "$exe" "$@" 2>"${E2E_STDERR:-/dev/null}"
    RC=$?
  fi
}
run_setup() { run_setup_profile "" "$@"; }

reg() {
  if [ "$TARGET" = wine ]; then
    wine reg "$@" 2>/dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
  else
    "$BUILD/vtreg" "$@"
  fi
}

# Prints "TYPE DATA" of one value ("" name: the default value), or nothing
# when it is missing.
reg_value() {
  local key=$1 name=$2 out
  if [ -z "$name" ]; then
    out=$(reg query "$key" /ve 2>/dev/null) || return 1
    name='(Default)'
  else
    out=$(reg query "$key" /v "$name" 2>/dev/null) || return 1
  fi
  printf '%s\n' "$out" | awk -v n="$name" '
    BEGIN { IGNORECASE = 1 }
    { line = $0; sub(/^    /, "", line)
      i = index(line, "    "); if (i == 0) next
      if (tolower(substr(line, 1, i - 1)) != tolower(n)) next
      rest = substr(line, i + 4); j = index(rest, "    ")
      if (j == 0) { print rest } else { print substr(rest, 1, j - 1) " " substr(rest, j + 4) }
      exit }'
}

pass() { E2E_PASSED=$((E2E_PASSED + 1)); }
fail() { E2E_FAILED=$((E2E_FAILED + 1)); echo "FAIL: $*" >&2; }

expect_eq() {
  local actual=$1 expected=$2 what=$3
  if [ "$actual" = "$expected" ]; then pass; else fail "$what: expected [$expected], got [$actual]"; fi
}
expect_value() { expect_eq "$(reg_value "$1" "$2")" "$3" "$1 \\ $2"; }
expect_no_value() {
  if reg_value "$1" "$2" >/dev/null && [ -n "$(reg_value "$1" "$2")" ]; then
    fail "$1 \\ $2 should be absent, is [$(reg_value "$1" "$2")]"
  else pass; fi
}
expect_file() { if [ -f "$(host_path "$1")" ]; then pass; else fail "missing file $1"; fi; }
expect_no_file() { if [ -e "$(host_path "$1")" ]; then fail "unexpected $1"; else pass; fi; }
expect_rc() { expect_eq "$RC" "$1" "exit code of ${2:-setup}"; }

finish() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}
