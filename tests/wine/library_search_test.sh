#!/usr/bin/env bash
# setup.exe in a download folder that also holds libraries named like the
# system libraries a setup program meets after its start, each a probe that
# leaves "<name>.loaded" when it is loaded. The names are this test's own,
# not the program's list: those established installers preload (the LZMA
# SDK's installer stubs, DllSecur.c; NSIS's ntmarta.dll, jrsoftware/issrc#262)
# and those this program's loader trace showed.
# Wine is told to prefer such a library to its own, as Windows takes a
# library from the program's folder first:
#   - the control: a program in that folder that loads each name by itself
#     gets the probe, so a probe that is loaded does show;
#   - a quiet install and a wizard run load none of them, and the install
#     succeeds;
#   - their loader traces show every library of the test's list that was
#     loaded coming from the system folder, and nothing else looked for by
#     name after start that the list lacks (so src/os/win32/
#     library_search.cpp, which the fallback for older Windows preloads,
#     must keep up with the program too).
#
#   tests/wine/library_search_test.sh <windows-build-dir>
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/setup.exe" ]; then
  echo "usage: $0 <windows-build-folder with setup.exe>" >&2
  exit 2
fi
for f in probe.dll load_by_name.exe wizard_window.exe; do
  if [ ! -f "$1/$f" ]; then
    echo "library_search_test: $1/$f is missing; build the x64-test-twin preset first (the 64-bit twin that Wine runs)" >&2
    exit 2
  fi
done
VT_TARGET=wine
. "$here/tests/e2e/lib.sh" "$1"
. "$here/tests/e2e/scenarios.sh"
. "$here/tests/support/display.sh"
. "$here/tests/wine/wizard_title.sh"

# Not planted: version.dll, which Wine loads with the program's imports (a
# dependency of a system library setup.exe imports), before its first
# instruction, from the program's folder: nothing the program does can keep
# that one out (the preload list still names it, for what loads it later).
names="uxtheme.dll userenv.dll setupapi.dll apphelp.dll propsys.dll dwmapi.dll cryptbase.dll
oleacc.dll clbcatq.dll ntmarta.dll ieframe.dll mshtml.dll urlmon.dll wininet.dll ws2_32.dll
mpr.dll"
names=$(tr ' ' '\n' <<<"$names")
# The program's preload list must hold every one of them.
listed=$(sed -n '/kLibrariesLoadedAfterStart\[\] = {/,/};/p' "$here/src/os/win32/library_search.cpp" |
  grep -o 'L"[^"]*"' | sed 's/^L"//; s/"$//' | tr 'A-Z' 'a-z')
for name in $names; do
  if grep -qx -- "$name" <<<"$listed"; then pass; else
    fail "$name is not preloaded by src/os/win32/library_search.cpp"
  fi
done
# Loaded after start, but nothing a folder's copy can stand for: Wine's
# display driver, and the common controls, which the manifest takes from
# the side-by-side store.
not_listed="winex11.drv comctl32.dll"

work=$(mktemp -d)
E2E_DIRS+=("$work")
downloads="$work/downloads"
mkdir "$downloads"
cp "$BUILD/setup.exe" "$downloads/"
overrides="mscoree="
for name in $names; do
  cp "$BUILD/probe.dll" "$downloads/$name"
  overrides+=";${name%.dll}=n,b"
done
markers() { (cd "$downloads" && ls -- *.loaded 2>/dev/null | tr '\n' ' '); }

# The display first: Wine's desktop process, started with the prefix, keeps
# the display it was started with.
start_xvfb "$work"
trap 'kill "$DISPLAY_XVFB" 2>/dev/null; cleanup_e2e' EXIT
fresh_machine
export WINEDLLOVERRIDES="$overrides"

# The control.
cp "$BUILD/load_by_name.exe" "$downloads/"
for name in $names; do
  wine "$downloads/load_by_name.exe" "$name" >/dev/null 2>&1
  if [ -f "$downloads/$name.loaded" ]; then pass; else fail "control: $name loaded by name left no marker"; fi
  rm -f "$downloads/$name.loaded"
done
rm "$downloads/load_by_name.exe"

# A quiet install.
WINEDEBUG=+pid,+loaddll,+module wine "$downloads/setup.exe" /q >/dev/null 2>"$work/quiet.trace"
expect_eq "$?" 0 "exit code of setup.exe /q"
expect_file "$FOLDER\\VantorToolbar1.dll"
expect_eq "$(markers)" "" "probes loaded by a quiet install"

# A wizard run, until its browser control is up; then it is closed.
export WINEDLLOVERRIDES="$overrides;mscoree="
wine regsvr32 /s mshtml.dll >/dev/null 2>&1
title=$(wizard_title "$BUILD")
(
  WINEDEBUG=+pid,+loaddll,+module wine "$downloads/setup.exe" >/dev/null 2>"$work/wizard.trace"
  echo $? >"$work/wizard.rc"
) &
if wine "$BUILD/wizard_window.exe" find "$title" 60 >/dev/null 2>&1; then
  pass
else
  fail "no wizard window"
fi
waits_for 30 grep -q 'Loaded L"[^"]*mshtml.dll"' "$work/wizard.trace" ||
  fail "the wizard's browser control did not load mshtml.dll within 30 s"
wine "$BUILD/wizard_window.exe" close "$title" 15 >/dev/null 2>&1
waits_for 20 test -s "$work/wizard.rc" || fail "setup.exe still runs 20 s after the close"
expect_eq "$(cat "$work/wizard.rc" 2>/dev/null)" 1 "exit code of the closed wizard"
expect_eq "$(markers)" "" "probes loaded by a wizard run"

# The traces, setup.exe's process only (the pid that loaded it). Printed per
# trace: "loaded PATH" for each library loaded, "after NAME" for each name
# looked for once the search no longer includes the download folder that
# was not loaded yet.
# (Wine writes a path's backslashes doubled.)
read_trace() {
  FOLDER='Z:'${downloads//\//\\\\} awk '
    # ntdll is mapped before the trace begins.
    BEGIN { IGNORECASE = 1; folder = ENVIRON["FOLDER"]; loaded["ntdll.dll"] = 1 }
    !pid && index($0, "Loaded L\"" folder "\\\\setup.exe\"") { split($0, f, ":"); pid = f[1] }
    !pid { next }
    { split($0, f, ":"); if (f[1] != pid) next }
    /loaddll:build_module Loaded L"/ {
      path = $0; sub(/.*Loaded L"/, "", path); sub(/".*/, "", path); gsub(/\\\\/, "\\", path)
      base = tolower(path); sub(/.*\\/, "", base); loaded[base] = 1
      print "loaded " path
    }
    /load_dll looking for L"[^"\\]*" in L"/ {
      name = $0; sub(/.*looking for L"/, "", name); sub(/".*/, "", name); name = tolower(name)
      if (index($0, folder ";") == 0 && !(name in loaded)) print "after " name
    }' "$1"
}
traced=$( (read_trace "$work/quiet.trace"; read_trace "$work/wizard.trace") | sort -u)
system_folder='C:\windows\system32\'
# Under WOW64 the 32-bit system folder has two names: System32, as the
# program asks for a library by name, and SysWOW64, as a class's registered
# path gives it (mshtml, through the browser control).
one_system_folder() {
  if on_wow64; then sed 's/\\syswow64\\/\\system32\\/I'; else cat; fi
}
for name in $names; do
  from=$(grep -i "^loaded .*\\\\$name\$" <<<"$traced" | sed 's/^loaded //' | one_system_folder |
    sort -u | tr '\n' ' ')
  # One that Wine never loaded for this program proves nothing either way.
  [ -z "$from" ] && continue
  expect_eq "${from% }" "$system_folder$name" "where $name came from"
done
for name in $(sed -n 's/^after //p' <<<"$traced" | sort -u); do
  if grep -qx -- "$name" <<<"$names"$'\n'"${not_listed// /$'\n'}"; then
    pass
  else
    fail "$name is loaded after start but not in this test's list (nor the program's)"
  fi
done

finish
