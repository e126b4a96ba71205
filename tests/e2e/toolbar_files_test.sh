#!/usr/bin/env bash
# The numbered toolbar library across installs: a library that a running
# browser holds stays and the new one takes the next free number; a later
# install, with nothing held, deletes them all and starts again at 1.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"
# shellcheck source=scenarios.sh
. "$(dirname "$0")/scenarios.sh"

# The library the last install registered, as the class's server path.
registered_library() { reg_value "$TOOLBAR_CLASS\\InprocServer32" "" | sed 's/^REG_SZ //'; }

# A browser holding a file: flock(2) on the stand-in. Ends with release.
HOLDER=
hold() {
  flock "$(host_path "$1")" sleep 60 &
  HOLDER=$!
  # flock has the lock once its sleep has started.
  for _ in $(seq 50); do pgrep -P "$HOLDER" >/dev/null && break; sleep 0.1; done
}
release() {
  # flock's child holds the lock too: both go.
  kill $(pgrep -P "$HOLDER") "$HOLDER" 2>/dev/null
  wait "$HOLDER" 2>/dev/null
}

fresh_machine
run_setup /q
expect_rc 0 "first /q"
expect_entries "$FOLDER" VantorToolbar1.dll
expect_eq "$(registered_library)" "$FOLDER\\VantorToolbar1.dll" "registered library"

if on_wine; then
  note "skipped under Wine: a library held by another process (Wine ignores flock)"
else
  hold "$FOLDER\\VantorToolbar1.dll"
  run_setup /q
  expect_rc 0 "/q with VantorToolbar1.dll held"
  expect_entries "$FOLDER" VantorToolbar1.dll VantorToolbar2.dll
  expect_eq "$(registered_library)" "$FOLDER\\VantorToolbar2.dll" "registered library, 1 held"
  # Still held: the free 2 goes and the new library is 2 again.
  echo stale >"$(host_path "$FOLDER\\VantorToolbar2.dll")"
  run_setup /q
  expect_rc 0 "second /q with VantorToolbar1.dll held"
  expect_entries "$FOLDER" VantorToolbar1.dll VantorToolbar2.dll
  expect_same_file "$FOLDER\\VantorToolbar2.dll" "$BUILD/payload/sample_toolbar.so"
  release
  run_setup /q
  expect_rc 0 "/q after the release"
  expect_entries "$FOLDER" VantorToolbar1.dll
  expect_eq "$(registered_library)" "$FOLDER\\VantorToolbar1.dll" "registered library, released"
fi

# A read-only old library is made writable and deleted; so are other
# numbers, whatever the case of their names. The dictionary and the brand
# library do not match the pattern.
set_read_only "$FOLDER\\VantorToolbar1.dll"
for name in VantorToolbar3.dll VANTORTOOLBAR5.DLL vantordict1.dat brand.dll; do
  echo old >"$(host_path "$FOLDER\\$name")"
done
run_setup /q
expect_rc 0 "/q over a read-only library"
# (Had the read-only file stayed, the new library would be number 2.)
expect_entries "$FOLDER" VantorToolbar1.dll brand.dll vantordict1.dat

# A folder of the library's name is neither deleted nor taken.
rm -f "$(host_path "$FOLDER\\vantordict1.dat")" "$(host_path "$FOLDER\\brand.dll")"
rm -f "$(host_path "$FOLDER\\VantorToolbar1.dll")"
mkdir "$(host_path "$FOLDER\\VantorToolbar1.dll")"
run_setup /q
expect_rc 0 "/q with a folder named VantorToolbar1.dll"
expect_entries "$FOLDER" VantorToolbar1.dll VantorToolbar2.dll
if [ -d "$(host_path "$FOLDER\\VantorToolbar1.dll")" ]; then pass; else fail "the folder went"; fi
expect_eq "$(registered_library)" "$FOLDER\\VantorToolbar2.dll" "registered library beside the folder"
rmdir "$(host_path "$FOLDER\\VantorToolbar1.dll")"

# More than 31 old libraries: one install deletes 31 of them, the next
# install the rest.
for n in $(seq 2 40); do
  echo old >"$(host_path "$FOLDER\\VantorToolbar$n.dll")"
done
run_setup /q
expect_rc 0 "/q over 39 old libraries"
expect_eq "$(ls -A "$(host_path "$FOLDER")" | wc -l)" 9 "libraries left after one install"
run_setup /q
expect_rc 0 "/q over 9 libraries"
expect_entries "$FOLDER" VantorToolbar1.dll

finish
