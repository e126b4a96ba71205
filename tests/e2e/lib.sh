# Shared helpers of the end-to-end tests. A test sources this file with the
# build folder as its argument:
#   . "$(dirname "$0")/lib.sh" "$1"
# The same test runs against the linux build on a stand-in machine, or with
# VT_TARGET=wine against setup.exe in a fresh Wine prefix, where Wine's own
# reg stands in for vtreg.
set -u
# shellcheck source=../support/wine_start.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_start.sh"

BUILD=$(cd "$1" && pwd)
TARGET=${VT_TARGET:-standin}
PROFILES="$BUILD/profiles"
E2E_PASSED=0
E2E_FAILED=0
E2E_DIRS=()

# Wine: the prefix of the current machine, the pid of its server, and a
# folder for what the last programs left (see wine_program), which a
# failing check keeps.
E2E_WINE_PREFIX=
E2E_WINE_SERVER=
E2E_WINE_RUNS=
E2E_KEPT=0
if [ "$TARGET" = wine ]; then
  E2E_WINE_RUNS=$(mktemp -d)
  E2E_DIRS+=("$E2E_WINE_RUNS")
  export WINEDEBUG=-all,err+all
fi

E2E_MOUNTS=()
cleanup_e2e() {
  stop_wine_machine
  local m
  for m in "${E2E_MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m"; done
  for d in "${E2E_DIRS[@]}"; do rm -rf --one-file-system "$d"; done
}
trap cleanup_e2e EXIT

# Ends with a message when a machine cannot be set up at all.
die() {
  echo "FAIL: $*" >&2
  exit 1
}

# The pid of the running server of the current prefix, if any: Wine names
# the server's folder after the prefix's device and inode.
wine_server_pid() {
  local name p
  name=$(printf 'server-%s-%x' "$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")") || return
  for p in $(pgrep -x 'wineserver(32|64)?'); do
    case $(readlink "/proc/$p/cwd" 2>/dev/null) in */"$name") echo "$p" ;; esac
  done
}

# The server that came up with the machine must still be the one: programs
# of one machine share one server.
expect_machine_server() {
  local now started
  now=$(wine_server_pid)
  started=$(machine_server)
  if [ "$now" != "$started" ]; then
    fail "the prefix's server changed during the test: pid $started at the start, now [${now//$'\n'/ }]"
  fi
}

# The pid of the server the harness last started for the machine (a file,
# since save_wine_registry may run in a subshell).
machine_server() { cat "$E2E_WINE_RUNS/server.pid" 2>/dev/null || echo "$E2E_WINE_SERVER"; }

# Ends the current Wine machine's server and waits until it is gone, having
# written the registry; then its folder in the temporary folder (TMPDIR,
# else /tmp) goes too.
stop_wine_machine() {
  [ -n "$E2E_WINE_PREFIX" ] || return 0
  local folder
  folder=$(cat "$E2E_WINE_PREFIX/wineserver" 2>/dev/null)
  WINEPREFIX=$E2E_WINE_PREFIX "${WINESERVER:-wineserver}" -k >/dev/null 2>&1
  WINEPREFIX=$E2E_WINE_PREFIX "${WINESERVER:-wineserver}" -w >/dev/null 2>&1
  case $folder in wine-?*) [ -d "${TMPDIR:-/tmp}/$folder" ] && rm -rf "${TMPDIR:-/tmp}/${folder:?}" ;; esac
  E2E_WINE_PREFIX=
}

# Starts the server of the prefix WINEPREFIX, kept up (-p), and waits until
# it has read the prefix's registry; sets E2E_WINE_PREFIX and
# E2E_WINE_SERVER. On failure BOOT_FAILURE says why.
start_wine_server() {
  if ! "${WINESERVER:-wineserver}" -p >"$E2E_WINE_RUNS/wineserver.txt" 2>&1; then
    BOOT_FAILURE="could not start the prefix's server: $(cat "$E2E_WINE_RUNS/wineserver.txt")"
    return 1
  fi
  E2E_WINE_PREFIX=$WINEPREFIX
  # The server has its folder once it has read the prefix's registry, which
  # under emulation takes a while after "-p" returns: wait for that (60 s
  # at most).
  local deadline=$((SECONDS + 60))
  E2E_WINE_SERVER=$(wine_server_pid)
  while [ -z "$E2E_WINE_SERVER" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
    E2E_WINE_SERVER=$(wine_server_pid)
  done
  case $E2E_WINE_SERVER in
    '' | *[!0-9]*)
      BOOT_FAILURE="the prefix's server is not the only one up: [${E2E_WINE_SERVER//$'\n'/ }]"
      return 1
      ;;
  esac
  echo "$E2E_WINE_SERVER" >"$E2E_WINE_RUNS/server.pid"
}

# Has the machine's server write its registry into the prefix's files and
# end, then starts it again: the saved hives are the registry as the
# programs left it, read without starting a program (each start of a
# program under Wine is a chance for Wine itself to fail). Programs still
# running end with the server.
save_wine_registry() {
  local deadline=$((SECONDS + 120)) server
  server=$(machine_server)
  # On SIGTERM the server writes the registry out, then exits.
  kill -TERM "$server" 2>/dev/null
  while kill -0 "$server" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the server $server did not end within 120 s of SIGTERM" >&2
      return 1
    fi
    sleep 0.2
  done
  start_wine_server || { echo "$BOOT_FAILURE" >&2; return 1; }
}

# The registry files of the machine as its programs have left it: saved by
# save_wine_registry when a program ran (wine_program) since the last save.
saved_wine_registry() {
  local runs
  runs=$(wc -l <"$E2E_WINE_RUNS/runs" 2>/dev/null || echo 0)
  if [ "$(cat "$E2E_WINE_RUNS/saved-after" 2>/dev/null)" != "$WINEPREFIX $runs" ]; then
    save_wine_registry || return 1
    echo "$WINEPREFIX $runs" >"$E2E_WINE_RUNS/saved-after"
  fi
}

# Makes the Wine prefix PATH with its own server, started first and kept up
# until the next machine or the end. A server that Wine starts by itself
# ends with the last program; a program that starts while it writes the
# registry on its way out can die with exit code 1 ("a wine server seems to
# be running, but I cannot connect to it"), which a check cannot tell from
# reg's own 1. A server already up refuses -p, so it cannot come after
# wineboot, whose services outlive it. WINESERVER names the server where
# the one on the path cannot serve the prefix (as Wine itself reads it).
# On failure BOOT_FAILURE says why.
BOOT_FAILURE=
# With VT_WINE_TEMPLATE the prefix starts as that one, made once: where
# programs run emulated, wineboot takes minutes. Its registry files and
# drive letters are copied into a new folder, whose own identity names the
# prefix's server; where we may mount, its drive C (over a gigabyte in a
# 64-bit prefix) lies under an overlay that takes the machine's changes,
# elsewhere it is copied too.
boot_wine_machine() {
  export WINEPREFIX=$1
  if [ -n "${VT_WINE_TEMPLATE:-}" ]; then
    local entry work=$WINEPREFIX.work changes=$WINEPREFIX.changes
    mkdir -p "$WINEPREFIX/drive_c" "$work" "$changes"
    for entry in "$VT_WINE_TEMPLATE"/* "$VT_WINE_TEMPLATE"/.[!.]*; do
      case ${entry##*/} in drive_c | '.[!.]*' | '*') continue ;; esac
      cp -a "$entry" "$WINEPREFIX/" 2>>"$E2E_WINE_RUNS/copy.txt"
    done
    if mount -t overlay overlay \
      -o "lowerdir=$VT_WINE_TEMPLATE/drive_c,upperdir=$changes,workdir=$work" \
      "$WINEPREFIX/drive_c" 2>/dev/null; then
      E2E_MOUNTS+=("$WINEPREFIX/drive_c")
    else
      cp -a "$VT_WINE_TEMPLATE/drive_c/." "$WINEPREFIX/drive_c" 2>>"$E2E_WINE_RUNS/copy.txt"
    fi
    if [ -s "$E2E_WINE_RUNS/copy.txt" ]; then
      BOOT_FAILURE="could not copy the prefix $VT_WINE_TEMPLATE: $(cat "$E2E_WINE_RUNS/copy.txt")"
      return 1
    fi
  else
    mkdir "$WINEPREFIX"
  fi
  start_wine_server || return 1
  if [ -z "${VT_WINE_TEMPLATE:-}" ] && ! wine_program boot wineboot -i >/dev/null; then
    BOOT_FAILURE="wineboot -i failed with exit code $(cat "$E2E_WINE_RUNS/boot.rc"), server [$(wine_server_pid | tr '\n' ' ')] (pid $E2E_WINE_SERVER at the start): $(tail -n 20 "$E2E_WINE_RUNS/boot.stderr")"
    return 1
  fi
}

# A fresh machine; optional machine.ini lines ("[user]" "administrator = false").
fresh_machine() {
  local dir
  dir=$(mktemp -d)
  E2E_DIRS+=("$dir")
  if [ "$TARGET" = wine ]; then
    if [ -n "$E2E_WINE_PREFIX" ]; then expect_machine_server; fi
    stop_wine_machine
    boot_wine_machine "$dir/prefix" || {
      # Making a prefix is Wine's work, not the program's: a first failure
      # is reported with what wineboot said, and a second prefix is made.
      echo "NOTE: making a Wine prefix failed once: $BOOT_FAILURE" >&2
      stop_wine_machine
      boot_wine_machine "$dir/prefix-again" || die "$BOOT_FAILURE"
    }
  else
    export VANTOR_ROOT="$dir/machine"
    if [ $# -gt 0 ]; then
      mkdir -p "$VANTOR_ROOT"
      printf '%s\n' "$@" >"$VANTOR_ROOT/machine.ini"
    fi
  fi
}

# Runs a program under Wine on the current machine; its arguments, output,
# standard error and exit code stay in $E2E_WINE_RUNS under a tag (boot,
# setup, reg) until the next program of that tag, for a failing check to
# keep. Wine's reg says what went wrong on standard output. The output goes
# to files, not pipes: the services a first program starts inherit them and
# live as long as the server.
wine_program() {
  local tag=$1 rc
  shift
  printf '%s\0' "$@" >"$E2E_WINE_RUNS/$tag.args"
  # One line a run, for saved_wine_registry.
  echo "$tag" >>"$E2E_WINE_RUNS/runs"
  wine "$@" >"$E2E_WINE_RUNS/$tag.stdout" 2>"$E2E_WINE_RUNS/$tag.stderr"
  rc=$?
  echo "$rc" >"$E2E_WINE_RUNS/$tag.rc"
  cat "$E2E_WINE_RUNS/$tag.stdout"
  return "$rc"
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
    wine_program setup "$exe" "$@" >/dev/null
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
    local attempt
    for attempt in 1 2 3; do
      wine_program reg reg "$@" >/dev/null && break
      # reg that ran says why it failed in a line of its own ("reg: Unable to
      # find the specified registry value"). Without one it did not run as
      # asked: on a busy machine Wine at times fails to start it at all
      # ("Application could not be started, ..."). That says nothing of the
      # registry, and reg runs again.
      grep -q '^reg: ' "$E2E_WINE_RUNS/reg.stdout" && break
      echo "NOTE: reg did not run as asked ($*), attempt $attempt, exit code" \
        "$(cat "$E2E_WINE_RUNS/reg.rc"): $(cat "$E2E_WINE_RUNS/reg.stdout" \
        "$E2E_WINE_RUNS/reg.stderr" | head -c 300 | tr -s '\r\n' '  ')" >&2
    done
    tr -d '\r' <"$E2E_WINE_RUNS/reg.stdout"
    return "$(cat "$E2E_WINE_RUNS/reg.rc")"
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
fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  echo "FAIL: $*" >&2
  if [ -n "$E2E_WINE_PREFIX" ]; then keep_wine_failure "$*"; fi
}

# What a failing check on Wine leaves behind, in a folder of its own under
# <build>/wine-failures: the check, the last setup and reg runs (arguments,
# standard error, exit code), the last reg run once more, the server's pid
# then and now, Wine's processes, the registry files as last written and
# the whole registry as the server holds it now, and the install logs
# (VT_WINE_FAILURES names another folder for them). The
# first few failures of a test are kept; a broken build fails every check.
keep_wine_failure() {
  local what=$1 dir tag part temp args=()
  E2E_KEPT=$((E2E_KEPT + 1))
  if [ "$E2E_KEPT" -gt 3 ]; then
    return
  fi
  dir="${VT_WINE_FAILURES:-$BUILD/wine-failures}/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)-$$-$E2E_KEPT"
  mkdir -p "$dir" || return
  {
    echo "check: $what"
    echo "prefix: $WINEPREFIX"
    echo "server: pid $(machine_server) at the start, now [$(wine_server_pid | tr '\n' ' ')]"
    for tag in setup reg; do
      [ -f "$E2E_WINE_RUNS/$tag.args" ] || continue
      echo "last $tag run: $(tr '\0' ' ' <"$E2E_WINE_RUNS/$tag.args")-> exit code $(cat "$E2E_WINE_RUNS/$tag.rc")"
    done
    echo "registry files: $(find "$WINEPREFIX" -maxdepth 1 -name '*.reg' -printf '%f written %TT; ')"
  } >"$dir/check.txt"
  for tag in setup reg; do
    for part in stdout stderr; do
      cp "$E2E_WINE_RUNS/$tag.$part" "$dir/$tag-$part.txt" 2>/dev/null
    done
  done
  # shellcheck disable=SC2009  # the states and arguments of all of them
  ps -eo pid,ppid,stat,etimes,args | grep -E 'wineserver|\.exe' | grep -v grep >"$dir/processes.txt"
  # The files exist once the server has written them (at the latest when it
  # ends); registry-now.reg below is what it holds.
  cp "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg "$dir/" 2>/dev/null
  temp="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
  cp "$temp"/VantorToolbarSetup*.log "$dir/" 2>/dev/null
  # Whether the same reg run still fails tells a lost value from a reg
  # that did not run as asked.
  if [ -f "$E2E_WINE_RUNS/reg.args" ]; then
    mapfile -d '' args <"$E2E_WINE_RUNS/reg.args"
    wine "${args[@]}" >"$dir/reg-again-stdout.txt" 2>"$dir/reg-again-stderr.txt"
    echo "$?" >"$dir/reg-again-exit-code.txt"
    # The run that failed and the same run again, in the test's own output,
    # for a failure on a machine whose folders are gone afterwards.
    echo "NOTE: reg ran as $(tr '\0' ' ' <"$E2E_WINE_RUNS/reg.args")-> exit code" \
      "$(cat "$E2E_WINE_RUNS/reg.rc"): $(head -c 300 "$E2E_WINE_RUNS/reg.stdout" | tr -s '\r\n' '  ');" \
      "run again: exit code $(cat "$dir/reg-again-exit-code.txt"):" \
      "$(head -c 300 "$dir/reg-again-stdout.txt" | tr -s '\r\n' '  ')" >&2
  fi
  timeout 300 wine regedit /E "Z:${dir//\//\\}\\registry-now.reg" >/dev/null 2>&1
  echo "NOTE: what the failure left is kept in $dir" >&2
}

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
  if [ -n "$E2E_WINE_PREFIX" ]; then expect_machine_server; fi
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}
