#!/usr/bin/env bash
# In the emulated computer: the shipped build's scenarios, in the template
# prefix of 32-bit Windows and then in that of 64-bit Windows (32-bit
# programs under WOW64), each test in copies of the prefix. Its results go
# to /job: a log per test and prefix, what failing checks kept, the
# wizard's screenshots. One line per test on standard output.
#   guest_job.sh <build>
set -u
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
# The prefixes' copies on the guest's disk, not in its memory.
export TMPDIR=/var/tmp LANG=C.UTF-8
status=0
for bits in 32 64; do
  export VT_TARGET=wine VT_WINE_TEMPLATE=/prefixes/win$bits VT_WOW64=$((bits == 64))
  export VT_WINE_FAILURES=/job/failures/win$bits VT_SHOTS=/job/shots/win$bits
  export VT_SIGNED=/job/signed/setup.exe VT_NSIS_CALLER=/job/nsis/caller.exe
  # The server on the path is the 32-bit one once wine32 is there, and it
  # cannot serve a 64-bit prefix; the 64-bit server serves both.
  export WINESERVER=/usr/lib/wine/wineserver64
  for test in emulated/shipped_scenarios wine/library_search_test; do
    name=win$bits-$(basename "$test")
    started=$SECONDS
    bash "$src/tests/$test.sh" "$build" >"/job/$name.log" 2>&1
    rc=$?
    result=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "/job/$name.log" | tail -n 1)
    echo "$name: ${result:-no result} (exit code $rc, $((SECONDS - started)) s)"
    grep -E '^(FAIL|NOTE)' "/job/$name.log" | sed 's/^/    /'
    if [ "$rc" -ne 0 ] || [ -z "$result" ]; then status=1; fi
  done
done
exit $status
