#!/usr/bin/env bash
# Benchmarks the quiet install ("setup /q") of the benchmark build, whose
# toolbar library has the shipped library's size (1,349,240 bytes):
#
#   linux  setup-bench /q on a fresh and on an installed stand-in machine,
#          against bench/baseline doing only the bare work; peak memory; the
#          stand-in registry's durability settings side by side.
#   wine   setup-bench.exe /q under Wine (warm wineserver, an X desktop on
#          Xvfb) against a do-nothing program, a minimal hand-written
#          install (bench/minimal_install.c) and the same install built
#          with NSIS (bench/equivalent.nsi).
#
# Usage: scripts/bench.sh [linux] [wine]     (no argument: both)
#
# It sets up the packages, builds what it needs and prints the tables.
# Settings, from the environment:
#   BENCH_RUNS            timed runs per command (default 30)
#   BENCH_LINUX_BUILD     linux build folder (default build/linux, the preset's)
#   BENCH_WINDOWS_BUILD   windows build folder (default build/windows)
# Everything it writes lands in <build>/bench/; hyperfine's JSON results in
# <build>/bench/results/.
#
# The machines we run on are shared and noisy: quote the ratios, each taken
# from one hyperfine run of all its commands, never a lone absolute time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

runs=${BENCH_RUNS:-30}
warmup=3
lin=$(realpath -m "${BENCH_LINUX_BUILD:-build/linux}")
win=$(realpath -m "${BENCH_WINDOWS_BUILD:-build/windows}")
payload_size=1349240

want_linux=0
want_wine=0
for arg in "${@:-linux wine}"; do
  for word in $arg; do
    case $word in
      linux) want_linux=1 ;;
      wine) want_wine=1 ;;
      *)
        echo "usage: scripts/bench.sh [linux] [wine]" >&2
        exit 2
        ;;
    esac
  done
done

bash scripts/setup-deps.sh

# --- helpers ---------------------------------------------------------------

say() { printf '\n== %s\n' "$*"; }
fail() {
  echo "bench: $*" >&2
  exit 1
}

# A command line for hyperfine --shell=none: each word quoted.
quote() {
  local out='' word
  for word in "$@"; do
    out+=" $(printf '%q' "$word")"
  done
  printf '%s' "${out# }"
}

# median_ms FILE INDEX: the median of a hyperfine result, in milliseconds.
median_ms() { jq -r ".results[$2].median * 1000" "$1"; }

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# verdict RATIO LIMIT "within"|"at most": met or not.
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "met" : "NOT met") }'; }

check_payload() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -eq "$payload_size" ] || fail "$1 has $size bytes, not $payload_size"
}

# --- Linux -----------------------------------------------------------------

bench_linux() {
  say "linux: building in $lin"
  if [ ! -f "$lin/CMakeCache.txt" ]; then
    cmake -S . -B "$lin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
  fi
  cmake --build "$lin" -j 2 --target setup-bench vtreg sample_toolbar_padded >/dev/null
  mkdir -p "$lin/bench/results"
  g++ -std=c++20 -O2 -Wall -Wextra -Werror bench/baseline.cpp -lsqlite3 -o "$lin/bench/baseline"
  # An empty program linked with the libraries the stand-in links (GTK,
  # WebKitGTK, X11, SQLite): what starting the installer costs before it
  # does anything.
  # shellcheck disable=SC2046
  printf 'int main(void) { return 0; }\n' |
    gcc -x c -O2 - -o "$lin/bench/linked_nothing" -Wl,--no-as-needed \
      $(pkg-config --libs gtk+-3.0 webkit2gtk-4.1 x11 sqlite3) -lstdc++
  printf 'int main(void) { return 0; }\n' | gcc -x c -O2 - -o "$lin/bench/empty"

  local setup=$lin/profiles/setup-bench vtreg=$lin/vtreg baseline=$lin/bench/baseline
  local payload=$lin/payload/sample_toolbar_padded.so
  local work=$lin/bench/work results=$lin/bench/results
  check_payload "$payload"
  rm -rf "$work"
  mkdir -p "$work"

  # A fresh machine as a user's computer is one: it exists before the
  # installer runs. The stand-in seeds a machine on first use, so the
  # preparation seeds it (one vtreg query) and the timed run only installs.
  cat >"$work/fresh-machine.sh" <<EOF
rm -rf "\$1" && VANTOR_ROOT="\$1" $(quote "$vtreg") query 'HKLM\\Software' >/dev/null
EOF
  cat >"$work/fresh-baseline.sh" <<EOF
rm -rf "\$1" && mkdir -p "\$1" && $(quote "$baseline") init "\$1/registry.db"
EOF
  local fresh_machine fresh_baseline
  fresh_machine=$(quote bash "$work/fresh-machine.sh" "$work/fresh")
  fresh_baseline=$(quote bash "$work/fresh-baseline.sh" "$work/fresh-bare")

  # The library loads and registers, and the bare work writes exactly the
  # values the install adds to a seeded machine.
  bash "$work/fresh-machine.sh" "$work/check"
  cp "$work/check/registry.db" "$work/seeded.db"
  VANTOR_ROOT=$work/check "$setup" /q || fail "setup-bench /q exited with $?"
  VANTOR_ROOT=$work/check "$vtreg" query \
    'HKCU\Software\Vantor\Vantor Toolbar\4.0\Registration' /v Registered >/dev/null ||
    fail "the padded toolbar library did not register"
  bash "$work/fresh-baseline.sh" "$work/check-bare"
  "$baseline" run "$payload" "$work/check-bare/pf" "$work/check-bare/registry.db"
  local values="WITH RECURSIVE p(id, path) AS (SELECT id, name FROM keys WHERE parent IS NULL
    UNION ALL SELECT k.id, p.path || '\\' || k.name FROM keys k JOIN p ON k.parent = p.id)
    SELECT p.path || '|' || v.name || '|' || v.type || '|' || hex(v.data)
    FROM vals v JOIN p ON v.key = p.id ORDER BY 1"
  comm -13 <(sqlite3 "$work/seeded.db" "$values") <(sqlite3 "$work/check/registry.db" "$values") \
    >"$work/installed-values.txt"
  sqlite3 "$work/check-bare/registry.db" \
    "SELECT key || '|' || name || '|' || type || '|' || hex(data) FROM vals ORDER BY 1" \
    >"$work/bare-values.txt"
  diff -u "$work/installed-values.txt" "$work/bare-values.txt" >&2 ||
    fail "bench/baseline.cpp does not write the values the install adds"
  local value_count
  value_count=$(wc -l <"$work/installed-values.txt")

  # Both repeated-install machines start installed.
  bash "$work/fresh-machine.sh" "$work/repeat"
  VANTOR_ROOT=$work/repeat "$setup" /q
  bash "$work/fresh-baseline.sh" "$work/repeat-bare"

  local cmd_fresh cmd_repeat cmd_bare_fresh cmd_bare_repeat cmd_bare_durable
  cmd_fresh=$(quote env "VANTOR_ROOT=$work/fresh" "$setup" /q)
  cmd_repeat=$(quote env "VANTOR_ROOT=$work/repeat" "$setup" /q)
  cmd_bare_fresh=$(quote env "$baseline" run "$payload" "$work/fresh-bare/pf" \
    "$work/fresh-bare/registry.db")
  cmd_bare_repeat=$(quote env "$baseline" run "$payload" "$work/repeat-bare/pf" \
    "$work/repeat-bare/registry.db")
  cmd_bare_durable=$(quote env "$baseline" run "$payload" "$work/repeat-bare/pf" \
    "$work/repeat-bare/registry.db" durable)

  say "linux: quiet install against the bare work ($runs runs each, one hyperfine run)"
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$results/linux-install.json" \
    -n 'setup /q, fresh machine' --prepare "$fresh_machine" "$cmd_fresh" \
    -n 'bare work, fresh' --prepare "$fresh_baseline" "$cmd_bare_fresh" \
    -n 'setup /q, repeated' --prepare true "$cmd_repeat" \
    -n 'bare work, repeated' --prepare true "$cmd_bare_repeat" \
    -n 'bare work, repeated, durable copy' --prepare true "$cmd_bare_durable" \
    -n 'empty program linked as setup' --prepare true "$(quote "$lin/bench/linked_nothing")" \
    -n 'empty program' --prepare true "$(quote "$lin/bench/empty")"

  # Peak resident memory, the median of a few runs of each, each prepared
  # as in the timed runs.
  say "linux: peak memory (median of 5 runs, /usr/bin/time -f %M)"
  peak() {
    local prepare=$1 command=$2 i
    for i in 1 2 3 4 5; do
      eval "$prepare" >/dev/null
      eval "/usr/bin/time -f %M -o $(quote "$work/peak.txt") $command" >/dev/null
      cat "$work/peak.txt"
    done | sort -n | sed -n 3p
  }
  local peak_fresh peak_bare_fresh peak_repeat peak_bare_repeat peak_linked peak_empty
  peak_fresh=$(peak "$fresh_machine" "$cmd_fresh")
  peak_bare_fresh=$(peak "$fresh_baseline" "$cmd_bare_fresh")
  peak_repeat=$(peak true "$cmd_repeat")
  peak_bare_repeat=$(peak true "$cmd_bare_repeat")
  peak_linked=$(peak true "$(quote "$lin/bench/linked_nothing")")
  peak_empty=$(peak true "$(quote "$lin/bench/empty")")

  # The registry's durability: every registry call is one transaction.
  # NORMAL (what ships) syncs the write-ahead log only when it is folded
  # back into the database; FULL syncs it at every call's commit; a
  # rollback journal syncs the journal and the database at every commit.
  local mode cmds=()
  for mode in normal full rollback; do
    bash "$work/fresh-machine.sh" "$work/sync-$mode"
    VANTOR_ROOT=$work/sync-$mode VANTOR_REGISTRY_SYNC=$mode "$setup" /q
    cmds+=(-n "setup /q, repeated, registry $mode"
      "$(quote env "VANTOR_ROOT=$work/sync-$mode" "VANTOR_REGISTRY_SYNC=$mode" "$setup" /q)")
  done
  say "linux: the registry's durability settings ($runs runs each, one hyperfine run)"
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$results/linux-sync.json" \
    "${cmds[@]}"
  declare -A syncs
  for mode in normal full rollback; do
    syncs[$mode]=$(VANTOR_ROOT=$work/sync-$mode VANTOR_REGISTRY_SYNC=$mode \
      strace -f -c -e trace=fsync,fdatasync -o "$work/syncs.txt" "$setup" /q &&
      awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' "$work/syncs.txt")
  done

  local j=$results/linux-install.json s=$results/linux-sync.json
  local m_fresh m_bare_fresh m_repeat m_bare_repeat m_bare_durable
  m_fresh=$(median_ms "$j" 0)
  m_bare_fresh=$(median_ms "$j" 1)
  m_repeat=$(median_ms "$j" 2)
  m_bare_repeat=$(median_ms "$j" 3)
  m_bare_durable=$(median_ms "$j" 4)
  local r_fresh r_repeat
  r_fresh=$(ratio "$m_fresh" "$m_bare_fresh")
  r_repeat=$(ratio "$m_repeat" "$m_bare_repeat")

  say "linux: figures ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-36s %10s %8s %10s %8s\n' command 'median ms' ratio 'peak KiB' ratio
  printf '%-36s %10.1f %8s %10s %8s\n' \
    'setup /q, fresh machine' "$m_fresh" "$r_fresh" "$peak_fresh" \
    "$(ratio "$peak_fresh" "$peak_bare_fresh")" \
    'bare work, fresh' "$m_bare_fresh" 1 "$peak_bare_fresh" 1 \
    'setup /q, repeated' "$m_repeat" "$r_repeat" "$peak_repeat" \
    "$(ratio "$peak_repeat" "$peak_bare_repeat")" \
    'bare work, repeated' "$m_bare_repeat" 1 "$peak_bare_repeat" 1 \
    'bare work, repeated, durable copy' "$m_bare_durable" \
    "$(ratio "$m_bare_durable" "$m_bare_repeat")" - - \
    'empty program linked as setup' "$(median_ms "$j" 5)" \
    "$(ratio "$(median_ms "$j" 5)" "$m_bare_repeat")" "$peak_linked" \
    "$(ratio "$peak_linked" "$peak_bare_repeat")" \
    'empty program' "$(median_ms "$j" 6)" "$(ratio "$(median_ms "$j" 6)" "$m_bare_repeat")" \
    "$peak_empty" "$(ratio "$peak_empty" "$peak_bare_repeat")"
  echo "(ratios to the bare work of the same kind; $value_count registry values;" \
    "setup loads $(ldd "$setup" | wc -l) shared libraries, the bare work $(ldd "$baseline" | wc -l))"
  echo "target, within 1.5x the bare work: fresh $r_fresh, $(verdict "$r_fresh" 1.5);" \
    "repeated $r_repeat, $(verdict "$r_repeat" 1.5)"
  # What the installer would cost if it started like an empty program: its
  # time less what loading the desktop libraries costs.
  local unlinked
  unlinked=$(awk -v s="$m_repeat" -v l="$(median_ms "$j" 5)" -v e="$(median_ms "$j" 6)" \
    'BEGIN { print s - l + e }')
  echo "repeated install without the desktop libraries' start-up (estimate):" \
    "$(ratio "$unlinked" "$m_bare_repeat")x the bare work"
  echo
  printf '%-36s %10s %8s %8s\n' 'registry durability' 'median ms' ratio syncs
  local i=0 m_normal
  m_normal=$(median_ms "$s" 0)
  for mode in normal full rollback; do
    printf '%-36s %10.1f %8s %8s\n' "setup /q, repeated, $mode" "$(median_ms "$s" $i)" \
      "$(ratio "$(median_ms "$s" $i)" "$m_normal")" "${syncs[$mode]}"
    i=$((i + 1))
  done
  echo "(syncs: fsync and fdatasync calls of one install, counted with strace)"
}

# --- Wine ------------------------------------------------------------------

xvfb_pid=''
holder_pid=''
wine_prefix=''
# shellcheck disable=SC2317  # called by the EXIT trap
cleanup_wine() {
  if [ -n "$holder_pid" ]; then
    kill "$holder_pid" 2>/dev/null || true
  fi
  if [ -n "$wine_prefix" ]; then
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
}

bench_wine() {
  say "wine: building in $win"
  if [ ! -f "$win/CMakeCache.txt" ]; then
    cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$win" -j 2 --target setup-bench sample_toolbar_padded >/dev/null
  local payload=$win/payload/sample_toolbar_padded.dll
  local button=$here/tests/fixtures/profiles/bench/custombuttons/VANTORNEWS.XML
  local out=$win/bench results=$win/bench/results
  check_payload "$payload"
  mkdir -p "$out" "$results"

  # The comparison programs, built as the installer is: 64-bit, GUI.
  local cc=x86_64-w64-mingw32-gcc-posix
  local cflags=(-std=c11 -O2 -Wall -Wextra -Werror -municode -mwindows -s)
  $cc "${cflags[@]}" bench/nothing.c -o "$out/nothing.exe"
  printf '210 DLL "%s"\nVANTORNEWS.XML CUSTOMBUTTON "%s"\n' "$payload" "$button" \
    >"$out/minimal_install.rc"
  x86_64-w64-mingw32-windres "$out/minimal_install.rc" -O coff -o "$out/minimal_install.res.o"
  $cc "${cflags[@]}" bench/minimal_install.c "$out/minimal_install.res.o" -lshell32 \
    -o "$out/minimal_install.exe"
  $cc "${cflags[@]}" -DWITH_COM bench/minimal_install.c "$out/minimal_install.res.o" \
    -lshell32 -lole32 -o "$out/minimal_install_com.exe"
  makensis -V2 "-DPAYLOAD=$payload" "-DBUTTON=$button" "-DOUTFILE=$out/equivalent.exe" \
    bench/equivalent.nsi
  makensis -V2 -DSTORE=1 "-DPAYLOAD=$payload" "-DBUTTON=$button" \
    "-DOUTFILE=$out/equivalent-stored.exe" bench/equivalent.nsi

  # An X desktop, a fresh prefix and a server that stays up between runs.
  local display=99
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
  done
  trap cleanup_wine EXIT
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$display WINEDEBUG=-all WINEARCH=win64
  wine_prefix=$out/wineprefix
  export WINEPREFIX=$wine_prefix
  say "wine: a fresh prefix in $WINEPREFIX (display $DISPLAY)"
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$WINEPREFIX"
  # Without the runtime and browser engine packages, which nothing here needs.
  WINEDLLOVERRIDES='mscoree,mshtml=' wineboot -i >/dev/null 2>&1
  wineserver -w
  wineserver -p
  # A user's machine has its desktop up all the time; under Wine the desktop
  # process lasts as long as some program runs, so one is kept open.
  wine notepad >/dev/null 2>&1 &
  holder_pid=$!
  sleep 3

  # Each program once, checked: it exits with 0, and each installer has the
  # library register itself (its record is cleared before each).
  local record='HKCU\Software\Vantor\Vantor Toolbar\4.0\Registration' exe name
  wine "$out/nothing.exe" || fail "nothing.exe exited with $?"
  for exe in minimal_install minimal_install_com equivalent equivalent-stored setup-bench; do
    name=$out/$exe.exe
    [ "$exe" = setup-bench ] && name=$win/profiles/setup-bench.exe
    wine reg delete "$record" /f >/dev/null 2>&1 || true
    wine "$name" /q || fail "$exe.exe exited with $?"
    wine reg query "$record" /v Registered >/dev/null 2>&1 ||
      fail "$exe.exe did not register the toolbar library"
  done
  echo "each installer exited with 0 and registered the library"

  say "wine: quiet install against the reference programs ($runs runs each, one hyperfine run)"
  local j=$results/wine-install.json
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$j" \
    -n 'nothing.exe' "$(quote wine "$out/nothing.exe")" \
    -n 'minimal_install.exe' "$(quote wine "$out/minimal_install.exe")" \
    -n 'minimal_install.exe + COM' "$(quote wine "$out/minimal_install_com.exe")" \
    -n 'NSIS (zlib, its default)' "$(quote wine "$out/equivalent.exe")" \
    -n 'NSIS (stored)' "$(quote wine "$out/equivalent-stored.exe")" \
    -n 'setup-bench.exe /q' "$(quote wine "$win/profiles/setup-bench.exe" /q)"

  local m_nothing m_minimal m_nsis m_setup
  m_nothing=$(median_ms "$j" 0)
  m_minimal=$(median_ms "$j" 1)
  m_nsis=$(median_ms "$j" 3)
  m_setup=$(median_ms "$j" 5)
  local r_minimal r_nsis
  r_minimal=$(ratio "$m_setup" "$m_minimal")
  r_nsis=$(ratio "$m_setup" "$m_nsis")

  say "wine: figures ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-28s %10s %14s %12s\n' command 'median ms' 'setup / this' 'minus start'
  local label median
  for label in nothing.exe minimal_install.exe 'minimal_install.exe + COM' \
    'NSIS (zlib, its default)' 'NSIS (stored)' 'setup-bench.exe /q'; do
    median=$(jq -r --arg n "$label" '.results[] | select(.command == $n) | .median * 1000' "$j")
    printf '%-28s %10.1f %14s %12.1f\n' "$label" "$median" "$(ratio "$m_setup" "$median")" \
      "$(awk -v a="$median" -v b="$m_nothing" 'BEGIN { print a - b }')"
  done
  echo "(minus start: the median less nothing.exe's, what the program's own work costs)"
  echo "target, within 1.3x the minimal program: $r_minimal, $(verdict "$r_minimal" 1.3)"
  echo "target, at most 0.7x the NSIS installer: $r_nsis, $(verdict "$r_nsis" 0.7)"
}

[ "$want_linux" = 1 ] && bench_linux
[ "$want_wine" = 1 ] && bench_wine
exit 0
