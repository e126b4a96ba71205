#!/usr/bin/env bash
# Benchmarks the quiet install ("setup /q") of the benchmark build, whose
# toolbar library has the shipped library's size (1,349,240 bytes):
#
#   linux  setup-bench /q on a fresh and on an installed stand-in machine,
#          against bench/baseline doing only the bare work; peak memory; the
#          stand-in registry's durability settings side by side.
#   wine   setup-bench.exe /q under Wine (warm wineserver, an X desktop on
#          Xvfb) against a do-nothing program, a minimal hand-written
#          install (bench/minimal_install.c), the same install built
#          with NSIS (bench/equivalent.nsi) and the same setup-bench.exe
#          built by GCC 12 at -Os without link-time optimisation (the
#          compiler the Windows builds had before clang's -Oz and LTO).
#   size   the download: setup.exe against the NSIS installer
#          (bench/equivalent.nsi, zlib, its default) with the same toolbar
#          library, once the unpadded sample library (the shipped
#          profile's), once the benchmark's library of the shipped size,
#          padded with the toolchain's C++ runtime so that it compresses as
#          a library does.
#
# Usage: scripts/bench.sh [linux] [wine] [size]     (no argument: all three)
#
# It sets up the packages, builds what it needs and prints the tables.
# Settings, from the environment:
#   BENCH_ROUNDS          hyperfine runs of each group of commands (default 10)
#   BENCH_RUNS            timed runs of each command in a round (default 3)
#   BENCH_LINUX_BUILD     linux build folder (default build/linux, the preset's)
#   BENCH_WINDOWS_BUILD   the product's 32-bit windows build, for the sizes
#                         (default build/windows)
#   BENCH_TWIN_BUILD      its 64-bit test twin, which the Wine timings run
#                         (default build/x64-test-twin): these machines run
#                         no 32-bit Windows program
#   BENCH_GCC_TWIN_BUILD  the twin built by GCC 12, the reference of the
#                         install's speed (default build/x64-test-twin-gcc)
# Everything it writes lands in <build>/bench/; hyperfine's JSON results in
# <build>/bench/results/ (<group>-<round>.json, and <group>.json pooled).
#
# The machines we run on are shared and noisy: quote the ratios, never a
# lone absolute time. Each round is one hyperfine run of every command of a
# group, so the load of those seconds weighs on all of them alike; the
# medians pool every round's times, and the range shows the rounds' ratios.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

rounds=${BENCH_ROUNDS:-10}
runs=${BENCH_RUNS:-3}
lin=$(realpath -m "${BENCH_LINUX_BUILD:-build/linux}")
win=$(realpath -m "${BENCH_WINDOWS_BUILD:-build/windows}")
twin=$(realpath -m "${BENCH_TWIN_BUILD:-build/x64-test-twin}")
gcc_twin=$(realpath -m "${BENCH_GCC_TWIN_BUILD:-build/x64-test-twin-gcc}")
payload_size=1349240

want_linux=0
want_wine=0
want_size=0
if [ $# -eq 0 ]; then
  set -- linux wine size
fi
for word in "$@"; do
  case $word in
    linux) want_linux=1 ;;
    wine) want_wine=1 ;;
    size) want_size=1 ;;
    *)
      echo "usage: scripts/bench.sh [linux] [wine] [size]" >&2
      exit 2
      ;;
  esac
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

check_payload() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -eq "$payload_size" ] || fail "$1 has $size bytes, not $payload_size"
}

# shellcheck disable=SC2016  # jq's variables, not the shell's
# Pools the rounds' results: every wall time of every round, their median,
# the rounds' own medians, and the mean user and system time.
pool='def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                          else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  {results: [range(0; .[0].results | length) as $i
    | {command: .[0].results[$i].command,
       times: [.[].results[$i].times[]],
       round_medians: [.[].results[$i].median],
       user: ([.[].results[$i].user] | add / length),
       system: ([.[].results[$i].system] | add / length)}
    | .median = (.times | median)]}'

# hyperfine_rounds GROUP HYPERFINE-ARGUMENTS...: the group's commands timed
# in $rounds hyperfine runs, each with one warm-up and $runs timed runs of
# every command; pooled into $results/GROUP.json.
hyperfine_rounds() {
  local group=$1 round files=()
  shift
  : >"$results/$group.log"
  for ((round = 1; round <= rounds; round++)); do
    printf '  round %d of %d\r' "$round" "$rounds"
    # Its warnings about outliers go to a log: on a shared machine there
    # are always some, and the rounds are there to weather them.
    if ! hyperfine -N --style none --warmup 1 --runs "$runs" \
      --export-json "$results/$group-$round.json" "$@" 2>>"$results/$group.log"; then
      cat "$results/$group.log" >&2
      fail "hyperfine failed in round $round of $group"
    fi
    files+=("$results/$group-$round.json")
  done
  echo
  jq -s "$pool" "${files[@]}" >"$results/$group.json"
}

# median_ms FILE INDEX: the pooled median of a command, in milliseconds.
median_ms() { jq -r ".results[$2].median * 1000" "$1"; }
# cpu_ms FILE INDEX: its mean user plus system time, in milliseconds.
cpu_ms() { jq -r "(.results[$2].user + .results[$2].system) * 1000" "$1"; }
# round_range FILE A B: the lowest and highest of the rounds' ratios A / B.
round_range() {
  if [ "$2" = "$3" ]; then
    echo -
    return
  fi
  # shellcheck disable=SC2016
  jq -r --argjson a "$2" --argjson b "$3" \
    '.results[$a].round_medians as $x | .results[$b].round_medians as $y
     | range(0; $x | length) | $x[.] / $y[.]' "$1" |
    sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.2f..%.2f", low, high }'
}
# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# verdict RATIO LIMIT: whether RATIO is within LIMIT.
verdict() { awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "met" : "NOT met") }'; }

# --- Linux -----------------------------------------------------------------

bench_linux() {
  say "linux: building in $lin"
  if [ ! -f "$lin/CMakeCache.txt" ]; then
    cmake -S . -B "$lin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
  fi
  cmake --build "$lin" -j 2 --target setup-bench vtreg sample_toolbar_padded >/dev/null
  mkdir -p "$lin/bench/results"
  g++ -std=c++20 -O2 -Wall -Wextra -Werror bench/baseline.cpp -lsqlite3 -lz -o "$lin/bench/baseline"
  # An empty program linked with the libraries the installer links (SQLite,
  # the C++ runtime; X11 and the desktop's GTK and WebKitGTK are loaded only
  # when used): what starting the installer costs before it does anything.
  # And one linked with nothing, for scale.
  # shellcheck disable=SC2046
  printf 'int main(void) { return 0; }\n' |
    gcc -x c -O2 - -o "$lin/bench/linked_nothing" -Wl,--no-as-needed \
      $(pkg-config --libs sqlite3) -lstdc++
  printf 'int main(void) { return 0; }\n' | gcc -x c -O2 - -o "$lin/bench/empty"

  local setup=$lin/profiles/setup-bench vtreg=$lin/vtreg baseline=$lin/bench/baseline
  local payload=$lin/payload/sample_toolbar_padded.so
  # The cabinet the benchmark build carries as "DLL" 210.
  local cabinet=$lin/tests/setup-bench.resources/toolbar.cab
  local work=$lin/bench/work results=$lin/bench/results
  check_payload "$payload"
  [ -f "$cabinet" ] || fail "no $cabinet: the benchmark profile's payload is not compressed"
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
  local fresh_machine fresh_baseline fresh_steps
  fresh_machine=$(quote bash "$work/fresh-machine.sh" "$work/fresh")
  fresh_baseline=$(quote bash "$work/fresh-baseline.sh" "$work/fresh-bare")
  fresh_steps=$(quote bash "$work/fresh-baseline.sh" "$work/fresh-steps")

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
  # Its steps from the cabinet leave the same library and the same values,
  # and no temporary file.
  bash "$work/fresh-baseline.sh" "$work/check-steps"
  "$baseline" steps "$cabinet" "$work/check-steps/temp" "$work/check-steps/pf" \
    "$work/check-steps/registry.db"
  cmp "$payload" "$work/check-steps/pf/VantorToolbar1.dll" ||
    fail "the cabinet does not expand to the benchmark's library"
  [ -z "$(ls -A "$work/check-steps/temp")" ] || fail "baseline steps left its temporary file"
  sqlite3 "$work/check-steps/registry.db" \
    "SELECT key || '|' || name || '|' || type || '|' || hex(data) FROM vals ORDER BY 1" |
    diff -u "$work/installed-values.txt" - >&2 ||
    fail "baseline steps does not write the values the install adds"
  local value_count
  value_count=$(wc -l <"$work/installed-values.txt")

  # Both repeated-install machines start installed.
  bash "$work/fresh-machine.sh" "$work/repeat"
  VANTOR_ROOT=$work/repeat "$setup" /q
  bash "$work/fresh-baseline.sh" "$work/repeat-bare"
  bash "$work/fresh-baseline.sh" "$work/repeat-steps"

  local cmd_fresh cmd_repeat cmd_bare_fresh cmd_bare_repeat cmd_bare_durable cmd_linked cmd_empty
  local cmd_steps_fresh cmd_steps_repeat
  cmd_fresh=$(quote env "VANTOR_ROOT=$work/fresh" "$setup" /q)
  cmd_repeat=$(quote env "VANTOR_ROOT=$work/repeat" "$setup" /q)
  cmd_bare_fresh=$(quote env "$baseline" run "$payload" "$work/fresh-bare/pf" \
    "$work/fresh-bare/registry.db")
  cmd_bare_repeat=$(quote env "$baseline" run "$payload" "$work/repeat-bare/pf" \
    "$work/repeat-bare/registry.db")
  cmd_bare_durable=$(quote env "$baseline" run "$payload" "$work/repeat-bare/pf" \
    "$work/repeat-bare/registry.db" durable)
  cmd_steps_fresh=$(quote env "$baseline" steps "$cabinet" "$work/fresh-steps/temp" \
    "$work/fresh-steps/pf" "$work/fresh-steps/registry.db")
  cmd_steps_repeat=$(quote env "$baseline" steps "$cabinet" "$work/repeat-steps/temp" \
    "$work/repeat-steps/pf" "$work/repeat-steps/registry.db")
  cmd_linked=$(quote env "$lin/bench/linked_nothing")
  cmd_empty=$(quote env "$lin/bench/empty")

  say "linux: quiet install against the bare work ($rounds rounds of $runs runs)"
  hyperfine_rounds linux-install \
    -n 'setup /q, fresh machine' --prepare "$fresh_machine" "$cmd_fresh" \
    -n 'bare work, fresh' --prepare "$fresh_baseline" "$cmd_bare_fresh" \
    -n 'setup /q, repeated' --prepare true "$cmd_repeat" \
    -n 'bare work, repeated' --prepare true "$cmd_bare_repeat" \
    -n 'bare work, repeated, durable copy' --prepare true "$cmd_bare_durable" \
    -n 'empty program linked as setup' --prepare true "$cmd_linked" \
    -n 'empty program' --prepare true "$cmd_empty" \
    -n "bare install steps, fresh" --prepare "$fresh_steps" "$cmd_steps_fresh" \
    -n "bare install steps, repeated" --prepare true "$cmd_steps_repeat"

  # Peak resident memory: the median of five runs of each, each prepared as
  # in the timed runs.
  say "linux: peak memory (median of 5 runs, /usr/bin/time -f %M)"
  peak() {
    local prepare=$1 command=$2 i
    for i in 1 2 3 4 5; do
      eval "$prepare" >/dev/null
      eval "/usr/bin/time -f %M -o $(quote "$work/peak.txt") $command" >/dev/null
      cat "$work/peak.txt"
    done | sort -n | sed -n 3p
  }
  local -a peaks=(
    "$(peak "$fresh_machine" "$cmd_fresh")"
    "$(peak "$fresh_baseline" "$cmd_bare_fresh")"
    "$(peak true "$cmd_repeat")"
    "$(peak true "$cmd_bare_repeat")"
    "$(peak true "$cmd_bare_durable")"
    "$(peak true "$cmd_linked")"
    "$(peak true "$cmd_empty")"
    "$(peak "$fresh_steps" "$cmd_steps_fresh")"
    "$(peak true "$cmd_steps_repeat")"
  )

  # The registry's durability: every registry call is one transaction.
  # NORMAL (what ships) syncs the write-ahead log only when it is folded
  # back into the database; FULL syncs it at every call's commit; a
  # rollback journal syncs the journal and the database at every commit.
  local mode cmds=()
  for mode in normal full rollback; do
    bash "$work/fresh-machine.sh" "$work/sync-$mode"
    VANTOR_ROOT=$work/sync-$mode VANTOR_REGISTRY_SYNC=$mode "$setup" /q
    cmds+=(-n "setup /q, repeated, registry $mode" --prepare true
      "$(quote env "VANTOR_ROOT=$work/sync-$mode" "VANTOR_REGISTRY_SYNC=$mode" "$setup" /q)")
  done
  say "linux: the registry's durability settings ($rounds rounds of $runs runs)"
  hyperfine_rounds linux-sync "${cmds[@]}"
  # The syncs of one install and the time spent in them (strace -w: the
  # calls' own duration), the median of five installs.
  local -A syncs sync_ms
  for mode in normal full rollback; do
    for i in 1 2 3 4 5; do
      VANTOR_ROOT=$work/sync-$mode VANTOR_REGISTRY_SYNC=$mode \
        strace -f -w -c -e trace=fsync,fdatasync -o "$work/syncs.txt" "$setup" /q
      awk '$NF == "fsync" || $NF == "fdatasync" { n += $4; s += $2 }
           END { printf "%d %.1f\n", n, s * 1000 }' "$work/syncs.txt"
    done | sort -n -k2 | sed -n 3p >"$work/sync-median.txt"
    read -r "syncs[$mode]" "sync_ms[$mode]" <"$work/sync-median.txt"
  done

  # The registry's lock calls (fcntl) and file status calls of one repeated
  # install: every registry call is a transaction of its own, and these
  # count what each costs. Exact, and the same in every run.
  VANTOR_ROOT=$work/repeat strace -f -c -e trace=fcntl,newfstatat -o "$work/locks.txt" "$setup" /q
  local lock_calls stat_calls
  lock_calls=$(awk '$NF == "fcntl" { print $4 }' "$work/locks.txt")
  stat_calls=$(awk '$NF == "newfstatat" { print $4 }' "$work/locks.txt")

  local j=$results/linux-install.json s=$results/linux-sync.json
  say "linux: figures ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-34s %9s %7s %11s %7s %9s %7s\n' command 'median ms' ratio 'rounds' 'CPU ms' \
    'peak KiB' ratio
  local names=('setup /q, fresh machine' 'bare work, fresh' 'setup /q, repeated'
    'bare work, repeated' 'bare work, repeated, durable copy' 'empty program linked as setup'
    'empty program' 'bare install steps, fresh' 'bare install steps, repeated')
  # Each row's reference: the bare work of its kind (fresh for 0, 1 and 7).
  local refs=(1 1 3 3 3 3 3 1 3) i
  for i in "${!names[@]}"; do
    printf '%-34s %9.1f %7s %11s %7.1f %9s %7s\n' "${names[$i]}" "$(median_ms "$j" "$i")" \
      "$(ratio "$(median_ms "$j" "$i")" "$(median_ms "$j" "${refs[$i]}")")" \
      "$(round_range "$j" "$i" "${refs[$i]}")" "$(cpu_ms "$j" "$i")" "${peaks[$i]}" \
      "$(ratio "${peaks[$i]}" "${peaks[${refs[$i]}]}")"
  done
  echo "(ratio: to the bare work of the same kind, fresh or repeated; rounds: the lowest and"
  echo " highest ratio of a single round; CPU: mean user + system time; $value_count registry"
  echo " values; setup loads $(ldd "$setup" | wc -l) shared libraries, the bare work" \
    "$(ldd "$baseline" | wc -l); one repeated install makes $lock_calls fcntl calls (the" \
    "registry's locks) and $stat_calls newfstatat)"
  local r_fresh r_repeat
  r_fresh=$(ratio "$(median_ms "$j" 0)" "$(median_ms "$j" 1)")
  r_repeat=$(ratio "$(median_ms "$j" 2)" "$(median_ms "$j" 3)")
  echo "target, within 1.5x the bare work: fresh $r_fresh, $(verdict "$r_fresh" 1.5);" \
    "repeated $r_repeat, $(verdict "$r_repeat" 1.5)"
  local m_fresh m_repeat
  m_fresh=$(ratio "${peaks[0]}" "${peaks[1]}")
  m_repeat=$(ratio "${peaks[2]}" "${peaks[3]}")
  echo "target, memory within 1.5x the bare work's: fresh $m_fresh, $(verdict "$m_fresh" 1.5);" \
    "repeated $m_repeat, $(verdict "$m_repeat" 1.5)"
  # The same targets against the install's own steps done barely: what the
  # installer costs beyond the steps it is given.
  local s_fresh s_repeat sm_fresh sm_repeat
  s_fresh=$(ratio "$(median_ms "$j" 0)" "$(median_ms "$j" 7)")
  s_repeat=$(ratio "$(median_ms "$j" 2)" "$(median_ms "$j" 8)")
  sm_fresh=$(ratio "${peaks[0]}" "${peaks[7]}")
  sm_repeat=$(ratio "${peaks[2]}" "${peaks[8]}")
  echo "against the bare install steps, within 1.5x: fresh $s_fresh, $(verdict "$s_fresh" 1.5);" \
    "repeated $s_repeat, $(verdict "$s_repeat" 1.5); memory fresh $sm_fresh," \
    "$(verdict "$sm_fresh" 1.5); repeated $sm_repeat, $(verdict "$sm_repeat" 1.5)"
  echo
  printf '%-34s %9s %7s %11s %7s %7s\n' 'registry durability' 'median ms' ratio rounds syncs \
    'sync ms'
  i=0
  for mode in normal full rollback; do
    printf '%-34s %9.1f %7s %11s %7s %7s\n' "setup /q, repeated, $mode" "$(median_ms "$s" $i)" \
      "$(ratio "$(median_ms "$s" $i)" "$(median_ms "$s" 0)")" "$(round_range "$s" $i 0)" \
      "${syncs[$mode]}" "${sync_ms[$mode]}"
    i=$((i + 1))
  done
  echo "(syncs: fsync and fdatasync calls of one install; sync ms: the time spent in them,"
  echo " by strace -w; both the median of five installs)"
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
  say "wine: building in $twin"
  if [ ! -f "$twin/CMakeCache.txt" ]; then
    cmake --preset x64-test-twin -B "$twin" >/dev/null
  fi
  cmake --build "$twin" -j 2 --target setup-bench sample_toolbar_padded >/dev/null
  say "wine: building the GCC reference in $gcc_twin"
  if [ ! -f "$gcc_twin/CMakeCache.txt" ]; then
    cmake --preset x64-test-twin -B "$gcc_twin" -DVT_WINDOWS_COMPILER=gcc >/dev/null
  fi
  cmake --build "$gcc_twin" -j 2 --target setup-bench >/dev/null
  local payload=$twin/payload/sample_toolbar_padded.dll
  local button=$here/tests/fixtures/profiles/bench/custombuttons/VANTORNEWS.XML
  local out=$twin/bench results=$twin/bench/results
  check_payload "$payload"
  mkdir -p "$out" "$results"

  # The comparison programs, built as the twin is: 64-bit, GUI; the NSIS
  # installer for the same target.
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
  makensis -V2 -DTARGET=amd64-unicode "-DPAYLOAD=$payload" "-DBUTTON=$button" \
    "-DOUTFILE=$out/equivalent.exe" bench/equivalent.nsi
  makensis -V2 -DTARGET=amd64-unicode -DSTORE=1 "-DPAYLOAD=$payload" "-DBUTTON=$button" \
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

  local labels=('nothing.exe' 'minimal_install.exe' 'minimal_install.exe + COM'
    'NSIS (zlib, its default)' 'NSIS (stored)' 'setup-bench.exe /q' 'the same by GCC 12 -Os')
  local lines=("wine $out/nothing.exe" "wine $out/minimal_install.exe"
    "wine $out/minimal_install_com.exe" "wine $out/equivalent.exe"
    "wine $out/equivalent-stored.exe" "wine $twin/profiles/setup-bench.exe /q"
    "wine $gcc_twin/profiles/setup-bench.exe /q")

  # Each program once, checked: it exits with 0, and each installer has the
  # library register itself (its record is cleared before each).
  local record='HKCU\Software\Vantor\Vantor Toolbar\4.0\Registration' i requests=()
  for i in "${!lines[@]}"; do
    wine reg delete "$record" /f >/dev/null 2>&1 || true
    # shellcheck disable=SC2086  # the line is split into its words
    ${lines[$i]} || fail "${labels[$i]} exited with $?"
    if [ "$i" -gt 0 ]; then
      wine reg query "$record" /v Registered >/dev/null 2>&1 ||
        fail "${labels[$i]} did not register the toolbar library"
    fi
  done
  echo "each program exited with 0, each installer registered the library"
  # Once more each, as the timed runs find the prefix: counting the calls
  # that write, nearly all of them requests to the Wine server.
  for i in "${!lines[@]}"; do
    # shellcheck disable=SC2086
    strace -f -c -o "$out/calls.txt" ${lines[$i]}
    requests+=("$(awk '$NF == "write" || $NF == "writev" { n += $4 } END { print n }' \
      "$out/calls.txt")")
  done

  say "wine: quiet install against the reference programs ($rounds rounds of $runs runs)"
  local args=()
  for i in "${!lines[@]}"; do
    # shellcheck disable=SC2086
    args+=(-n "${labels[$i]}" "$(quote ${lines[$i]})")
  done
  hyperfine_rounds wine-install "${args[@]}"

  local j=$results/wine-install.json
  say "wine: figures ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-26s %9s %7s %11s %7s %9s %9s\n' command 'median ms' 'setup /' rounds 'CPU ms' \
    'own ms' 'writes'
  for i in "${!labels[@]}"; do
    printf '%-26s %9.1f %7s %11s %7.1f %9.1f %9s\n' "${labels[$i]}" "$(median_ms "$j" "$i")" \
      "$(ratio "$(median_ms "$j" 5)" "$(median_ms "$j" "$i")")" "$(round_range "$j" 5 "$i")" \
      "$(cpu_ms "$j" "$i")" \
      "$(awk -v a="$(median_ms "$j" "$i")" -v b="$(median_ms "$j" 0)" 'BEGIN { print a - b }')" \
      "${requests[$i]}"
  done
  echo "(setup /: setup-bench.exe's median over this one's; rounds: the lowest and highest of"
  echo " that ratio in a single round; CPU: mean user + system time of the process, the Wine"
  echo " server's not counted; own: the median less nothing.exe's; writes: write and writev"
  echo " calls of one run, nearly all of them Wine server requests)"
  local r_minimal r_nsis
  r_minimal=$(ratio "$(median_ms "$j" 5)" "$(median_ms "$j" 1)")
  r_nsis=$(ratio "$(median_ms "$j" 5)" "$(median_ms "$j" 3)")
  echo "target, within 1.3x the minimal program: $r_minimal, $(verdict "$r_minimal" 1.3)"
  echo "target, at most 0.7x the NSIS installer: $r_nsis, $(verdict "$r_nsis" 0.7)"

  # The compiler's cost: the two builds of setup alone, in more rounds, with
  # the product's build timed twice. Two timings of one program differ by
  # the noise of the moment; the product is "no slower" when it is within
  # that of the GCC build.
  local ab_rounds=${BENCH_AB_ROUNDS:-30}
  say "wine: the two compilers' builds ($ab_rounds rounds of $runs runs)"
  local product="wine $twin/profiles/setup-bench.exe /q"
  # shellcheck disable=SC2086
  rounds=$ab_rounds hyperfine_rounds wine-compiler -n 'setup-bench.exe /q' "$(quote $product)" \
    -n 'the same by GCC 12 -Os' "$(quote wine "$gcc_twin/profiles/setup-bench.exe" /q)" \
    -n 'setup-bench.exe /q again' "$(quote $product)"
  local c=$results/wine-compiler.json r_gcc r_cpu noise
  r_gcc=$(ratio "$(median_ms "$c" 0)" "$(median_ms "$c" 1)")
  r_cpu=$(ratio "$(cpu_ms "$c" 0)" "$(cpu_ms "$c" 1)")
  noise=$(awk -v a="$(median_ms "$c" 2)" -v b="$(median_ms "$c" 0)" \
    'BEGIN { d = a / b - 1; if (d < 0) d = -d; printf "%.2f", d }')
  printf '%-26s %9s %9s\n' command 'median ms' 'CPU ms'
  for i in 0 1 2; do
    printf '%-26s %9.1f %9.1f\n' "$(jq -r ".results[$i].command" "$c")" "$(median_ms "$c" "$i")" \
      "$(cpu_ms "$c" "$i")"
  done
  echo "(the product over GCC's build: $r_gcc by wall time, $r_cpu by CPU time; the product"
  echo " against itself: $noise apart)"
  echo "target, no slower than the same install built by GCC 12: $r_gcc," \
    "$(verdict "$r_gcc" "$(awk -v n="$noise" 'BEGIN { print 1 + n }')") (within 1 + $noise)"
}

# --- Download size ---------------------------------------------------------

bench_size() {
  say "size: building in $win"
  if [ ! -f "$win/CMakeCache.txt" ]; then
    cmake --preset windows -B "$win" >/dev/null
  fi
  cmake --build "$win" -j 2 --target setup setup-bench sample_toolbar_padded >/dev/null
  local out=$win/bench/size
  local button=$here/tests/fixtures/profiles/bench/custombuttons/VANTORNEWS.XML
  mkdir -p "$out"
  check_payload "$win/payload/sample_toolbar_padded.dll"
  # Each row: what it is, the library, our installer with it.
  local names=('sample library (shipped profile)' 'library of the shipped size (bench)')
  local libraries=("$win/payload/sample_toolbar.dll" "$win/payload/sample_toolbar_padded.dll")
  local setups=("$win/setup.exe" "$win/profiles/setup-bench.exe")
  local limits=(1.3 1.1)
  local i nsis library setup_bytes nsis_bytes r
  printf '%-38s %10s %10s %10s %8s\n' payload library setup.exe NSIS ratio
  for i in "${!names[@]}"; do
    nsis=$out/equivalent-$i.exe
    makensis -V2 "-DPAYLOAD=${libraries[$i]}" "-DBUTTON=$button" "-DOUTFILE=$nsis" \
      bench/equivalent.nsi
    library=$(stat -c %s "${libraries[$i]}")
    setup_bytes=$(stat -c %s "${setups[$i]}")
    nsis_bytes=$(stat -c %s "$nsis")
    r=$(ratio "$setup_bytes" "$nsis_bytes")
    printf '%-38s %10s %10s %10s %8s\n' "${names[$i]}" "$library" "$setup_bytes" "$nsis_bytes" "$r"
    # The verdict on the bytes themselves, not on the ratio's two places.
    echo "target, within ${limits[$i]}x the NSIS installer's size (${names[$i]}): $r," \
      "$(verdict "$(awk -v a="$setup_bytes" -v b="$nsis_bytes" 'BEGIN { print a / b }')" \
        "${limits[$i]}")"
  done
  echo "(bytes; ratio: setup.exe over the NSIS installer built from bench/equivalent.nsi with"
  echo " the same library; setup.exe carries it as $(payloads_of "$here/profiles/shipped")," \
    "setup-bench.exe as $(payloads_of "$here/tests/fixtures/profiles/bench"))"
}

# payloads_of PROFILE: how the profile's build carries its payloads.
payloads_of() {
  if [ -f "$1/payloads" ]; then head -n 1 "$1/payloads"; else echo stored; fi
}

if [ "$want_linux" = 1 ]; then
  bench_linux
fi
if [ "$want_wine" = 1 ]; then
  bench_wine
fi
if [ "$want_size" = 1 ]; then
  bench_size
fi
