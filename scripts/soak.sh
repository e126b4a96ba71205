#!/usr/bin/env bash
# Random faults on the linux build, many times over: longer and blunter than
# the fault tests, for a run by hand. Each campaign uses a new stand-in
# machine a round and counts what the rounds ended with.
#
#   scripts/soak.sh kills [ROUNDS] [MAX_MS]
#       a quiet install ("/q /m /s:de", on a new machine or over a good
#       install every other round) killed with SIGKILL after a random delay
#       of up to MAX_MS milliseconds (default 40, about a whole run here);
#       then "/q /m" must succeed with one library, the payload's bytes, an
#       intact registry database and an empty temporary folder.
#   scripts/soak.sh twins [ROUNDS]
#       two quiet installs ("/q /m") started together, on a new machine or
#       over a good install every other round; one waits for the other, so
#       both must succeed within 60 seconds, every library in the install
#       folder must be the payload's bytes, and the next "/q /m" must
#       install cleanly.
#   scripts/soak.sh registry [ROUNDS]
#       1 to 16 random bytes of the registry database overwritten after a
#       good install; then "/q /m" and "vtreg query" must end by themselves
#       (any exit code) within 60 seconds.
#   scripts/soak.sh resources [ROUNDS]
#       1 to 8 random bytes of the resources linked into a copy of `setup`
#       overwritten, half of them in the first 64 KiB; then "/q /m" must
#       end within 30 seconds. A death with a library in the install folder
#       that is not the payload's bytes is counted apart: the damage hit the
#       payload, and a damaged library takes its host down on Windows too.
#
# Prints a line for each bad round and a tally; exits 1 when a round was bad.
# BUILD names another build folder than build/linux.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$here/build/linux}" && pwd)
campaign=${1:-}
rounds=${2:-100}
for tool in sqlite3 gdb; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/setup-deps.sh)" >&2; exit 2; }
done
[ -x "$build/setup" ] || { echo "soak: $build/setup is missing; build the linux preset" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What a bad round leaves to look at.
keep="$build/soak"
payload="$build/payload/sample_toolbar.so"
bad=0
declare -A ends
tally() { ends[$1]=$((${ends[$1]:-0} + 1)); }
bad_round() { bad=$((bad + 1)); echo "BAD round $1: $2"; }
new_machine() {
  rm -rf "$work/machine"
  export VANTOR_ROOT="$work/machine"
}
# A random byte written at OFFSET of FILE.
poke() { printf '%b' "\\x$(printf %02x $((RANDOM % 256)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
random_below() { echo $(((RANDOM * 32768 + RANDOM) % $1)); }

kills() {
  local max_ms=${1:-40} round delay rc
  for round in $(seq "$rounds"); do
    new_machine
    [ $((round % 2)) -eq 0 ] && "$build/setup" /q /m /s:fr 2>/dev/null
    delay=$(printf '0.%03d' $((RANDOM % max_ms)))
    "$build/setup" /q /m /s:de 2>/dev/null &
    sleep "$delay"
    kill -KILL $! 2>/dev/null
    wait $! 2>/dev/null # the shell's word on the kill goes with it
    rc=$?
    if [ "$rc" -eq 137 ]; then tally killed; else tally "ended first ($rc)"; fi
    "$build/setup" /q /m 2>/dev/null
    expect_clean_install "$round" $? "killed after ${delay}s"
  done
}

# What the install after a fault must leave: exit code RC 0, one library
# of the payload's bytes, an intact database, an empty temporary folder.
expect_clean_install() {
  local round=$1 rc=$2 why=$3 libs tmp
  mapfile -t libs < <(find "$VANTOR_ROOT/drive_c" -iname 'VantorToolbar*.dll')
  # The install log lives in the temporary folder; nothing else may stay.
  tmp=$(find "$VANTOR_ROOT/drive_c" -ipath '*/temp/*' -type f ! -name 'VantorToolbarSetup*.log' | head -1)
  if [ "$rc" -ne 0 ]; then
    bad_round "$round" "the next install ended with $rc ($why)"
  elif [ "$(sqlite3 "file:$VANTOR_ROOT/registry.db?mode=ro" 'PRAGMA integrity_check' 2>&1)" != ok ]; then
    bad_round "$round" "the registry database is damaged ($why)"
  elif [ "${#libs[@]}" -ne 1 ] || ! cmp -s "${libs[0]}" "$payload"; then
    bad_round "$round" "${#libs[@]} libraries, or not the payload's bytes ($why)"
  elif [ -n "$tmp" ]; then
    bad_round "$round" "$tmp left ($why)"
  fi
}

twins() {
  local round first second rc1 rc2 lib
  for round in $(seq "$rounds"); do
    new_machine
    [ $((round % 2)) -eq 0 ] && "$build/setup" /q /m /s:fr 2>/dev/null
    timeout -k 2 60 "$build/setup" /q /m 2>/dev/null &
    first=$!
    timeout -k 2 60 "$build/setup" /q /m 2>/dev/null &
    second=$!
    wait "$first"
    rc1=$?
    wait "$second"
    rc2=$?
    tally "exit codes $(printf '%s\n' "$rc1" "$rc2" | sort -n | tr '\n' ' ')"
    if [ "$rc1" -ne 0 ] || [ "$rc2" -ne 0 ]; then
      bad_round "$round" "exit codes $rc1 and $rc2 (124: hung; above 128: a signal)"
    fi
    while IFS= read -r lib; do
      cmp -s "$lib" "$payload" || bad_round "$round" "${lib##*/} is not the payload's bytes"
    done < <(find "$VANTOR_ROOT/drive_c" -iname 'VantorToolbar*.dll')
    "$build/setup" /q /m 2>/dev/null
    expect_clean_install "$round" $? "after two at once ($rc1, $rc2)"
  done
}

registry() {
  local round db size rc vrc
  for round in $(seq "$rounds"); do
    new_machine
    "$build/setup" /q /m /s:fr 2>/dev/null
    db="$VANTOR_ROOT/registry.db"
    size=$(stat -c %s "$db")
    for _ in $(seq $((RANDOM % 16 + 1))); do poke "$db" "$(random_below "$size")"; done
    timeout -k 2 60 "$build/setup" /q /m >/dev/null 2>&1
    rc=$?
    timeout -k 2 60 "$build/vtreg" query 'HKLM\SOFTWARE\Vantor' >/dev/null 2>&1
    vrc=$?
    tally "setup $rc"
    if [ "$rc" -gt 128 ] || [ "$vrc" -gt 128 ] || [ "$rc" -eq 124 ] || [ "$vrc" -eq 124 ]; then
      bad_round "$round" "setup ended with $rc, vtreg with $vrc (124: hung; above 128: a signal); kept as $keep/registry-$round.db"
      mkdir -p "$keep" && cp "$db" "$keep/registry-$round.db"
    fi
  done
}

resources() {
  local round start end size offset rc trace
  start=$((0x$(nm "$build/setup" | sed -n 's/^\([0-9a-f]*\) R vt_resource_blob$/\1/p')))
  end=$((0x$(nm "$build/setup" | sed -n 's/^\([0-9a-f]*\) R vt_resource_blob_end$/\1/p')))
  # File offset = address - (section address - section offset).
  local address file_offset shift
  read -r address file_offset < <(readelf -S -W "$build/setup" |
    sed -n 's/^ *\[ *[0-9]*\] \.rodata  *[A-Z]*  *\([0-9a-f]*\) \([0-9a-f]*\) .*/\1 \2/p')
  shift=$((0x$address - 0x$file_offset))
  size=$((end - start))
  cp "$build"/lib*.so "$work/"
  for round in $(seq "$rounds"); do
    cp "$build/setup" "$work/setup"
    for _ in $(seq $((RANDOM % 8 + 1))); do
      if [ $((RANDOM % 2)) -eq 0 ]; then offset=$(((RANDOM * 2) % 65536)); else offset=$(random_below "$size"); fi
      poke "$work/setup" $((start - shift + offset))
    done
    new_machine
    timeout -k 2 30 "$work/setup" /q /m >/dev/null 2>&1 &
    wait $! 2>/dev/null
    rc=$?
    # 127: the dynamic loader gave up on a damaged library.
    if [ "$rc" -le 128 ] && [ "$rc" -ne 124 ] && [ "$rc" -ne 127 ]; then
      tally "setup $rc"
      continue
    fi
    # A library in the install folder that is not the payload's bytes: the
    # damage hit the payload, and the process died loading or running it.
    if find "$VANTOR_ROOT/drive_c" -iname 'VantorToolbar*.dll' ! -exec cmp -s {} "$payload" \; -print |
      grep -q .; then
      tally "died with the damaged library"
    else
      tally "setup $rc"
      new_machine
      trace=$(timeout 60 gdb -q -batch -nx -ex run -ex bt --args "$work/setup" /q /m 2>&1)
      bad_round "$round" "setup ended with $rc, not in the library; kept as $keep/setup-$round"
      mkdir -p "$keep" && cp "$work/setup" "$keep/setup-$round"
      grep -E '^#[0-9]' <<<"$trace" | head -6
    fi
  done
}

case $campaign in
  kills) kills "${3:-40}" ;;
  twins) twins ;;
  registry) registry ;;
  resources) resources ;;
  *) echo "usage: $0 kills|twins|registry|resources [rounds] [max ms]" >&2; exit 2 ;;
esac
for end in "${!ends[@]}"; do echo "  $end: ${ends[$end]}"; done | sort
echo "soak $campaign: $rounds rounds, $bad bad"
[ "$bad" -eq 0 ]
