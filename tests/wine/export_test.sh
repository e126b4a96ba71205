#!/usr/bin/env bash
# The windows build's export as another program meets it, under Wine in a
# fresh WINEPREFIX that is removed afterwards:
#   - setup.exe's export table holds exactly one entry, KWXCompatibilityCheck
#     with ordinal 1;
#   - check_export.exe loads setup.exe with LoadLibraryW and calls the export
#     for each case Wine lets us set up: the Windows version (Wine's own
#     version setting, or the version values of the registry where a
#     service pack is wanted that Wine's settings lack), the companion's
#     "timestamp" absent and present with each type a companion may give it
#     (a 32-bit or 64-bit number, text, bytes); every call is made with an
#     argument and with a null one;
#   - the executable carries the version resource, the icon and the manifest.
# Wine runs every program as an administrator, so the limited-user reason
# (2) cannot be shown here; the stand-in's unit tests cover it.
#
#   tests/wine/export_test.sh <windows-build-dir>
#
# Prints a line per failure and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <windows-build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
setup="$build/setup.exe"
check="$build/check_export.exe"
for f in "$setup" "$check"; do
  if [ ! -f "$f" ]; then
    echo "export_test: $f is missing; build the x64-test-twin preset first (the 64-bit twin that Wine runs)" >&2
    exit 2
  fi
done

. "$(dirname "$0")/../support/counts.sh"
. "$(dirname "$0")/../support/wine_start.sh"

# --- The export table -------------------------------------------------------
# One entry in each table, the ordinal 1, the plain name.
. "$(dirname "$0")/../images/export_table.sh"
export_tables "$(x86_64-w64-mingw32-objdump -p "$setup")"
if tables=$(export_is_only_check); then
  pass
else
  fail "setup.exe should export only KWXCompatibilityCheck, as ordinal 1; its tables:"
  printf '%s\n' "$tables"
fi

# --- What the export's code calls ---------------------------------------------
# A loader need not bind the imports of an .exe it loads as a library (Wine
# does not), so the check calls only the seam's os::ansi calls, and those
# reach Windows without the import table or the C runtime: their object
# refers to nothing outside itself. The objects are LLVM bitcode, which
# LLVM's nm reads; the linked code is read as well, for what the compiler
# adds (a call to memset for a record it zeroes).
objects="$build/src/CMakeFiles"
check_obj="$objects/vt_companion.dir/companion/compatibility_check.cpp.obj"
ansi_obj="$objects/vt_os.dir/os/win32/ansi.cpp.obj"
if [ -f "$check_obj" ] && [ -f "$ansi_obj" ]; then
  calls=$(llvm-nm-19 -C -u "$check_obj" | sed 's/^ *U //; s/(.*//' | sort | tr '\n' ' ')
  expected="os::ansi::FreeLibrary os::ansi::GetProcAddress os::ansi::GetVersionExA os::ansi::LoadLibraryA os::ansi::RegCloseKey os::ansi::RegOpenKeyExA os::ansi::RegQueryValueExA "
  if [ "$calls" = "$expected" ]; then pass; else fail "compatibility_check.cpp calls: $calls"; fi
  imports=$(llvm-nm-19 -u "$ansi_obj" | sed 's/^ *U //' | tr '\n' ' ')
  if [ -z "$imports" ]; then pass; else fail "win32/ansi.cpp refers to: $imports"; fi
else
  fail "missing $check_obj or $ansi_obj"
fi
reached=$(export_code_faults x86_64-w64-mingw32-objdump "$setup")
if [ -z "$reached" ]; then pass; else fail "the export's code would fail unbound or unrelocated: $reached"; fi

# --- Under Wine -------------------------------------------------------------
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vt-wine-export.XXXXXX")
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
wine wineboot --init >/dev/null 2>&1 || true

companion='HKCU\Software\Vantor\Vantor Desktop'
nt='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
# A removal finds nothing to remove at times; an addition that fails leaves
# the case unprepared, and is a failure of its own.
quiet() { "$@" >/dev/null 2>&1; }
prepare() { "$@" >/dev/null 2>&1 || fail "could not prepare: $*"; }

# Windows version through Wine's own setting (win2k is Service Pack 4).
wine_version() { prepare wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f; }
# Windows version from the registry, as Wine reads it when its own setting
# is absent: the version text, the build, the service pack's text and number.
registry_version() {
  local version=$1 build=$2 pack=$3
  quiet wine reg delete 'HKCU\Software\Wine' /v Version /f
  prepare wine reg add "$nt" /v CurrentVersion /d "$version" /f
  prepare wine reg add "$nt" /v CurrentBuildNumber /d "$build" /f
  prepare wine reg add "$nt" /v CurrentBuild /d "$build" /f
  prepare wine reg add "$nt" /v CSDVersion /d "Service Pack $pack" /f
  prepare wine reg add 'HKLM\System\CurrentControlSet\Control\Windows' /v CSDVersion \
    /t REG_DWORD /d $((pack * 256)) /f
}
timestamp() {
  quiet wine reg delete "$companion" /f
  case $1 in
    absent) ;;
    novalue) prepare wine reg add "$companion" /v Other /t REG_DWORD /d 7 /f ;;
    *) prepare wine reg add "$companion" /v timestamp /t "${2:-REG_DWORD}" /d "$1" /f ;;
  esac
}

# expect <what> <result> <reasons>: one run of check_export.
expect() {
  local what=$1 out
  if out=$(wine "$check" "$setup" expect "$2" "$3" 2>"$prefix/check.stderr" | tr -d '\r'); then
    pass
  else
    fail "$what"
    { printf '%s\n' "$out"; tail -n 5 "$prefix/check.stderr"; } | sed 's/^/    /'
  fi
}

timestamp absent
expect "Wine's default version, no companion" 1 0
wine_version winxp
expect "Windows XP, no companion" 1 0
timestamp 1
expect "Windows XP, timestamp 1" 0 1
timestamp 0
expect "Windows XP, timestamp 0" 1 0
timestamp novalue
expect "Windows XP, companion key without a timestamp" 1 0
# A newer companion's timestamp is longer than four bytes: any byte that is
# not zero means installed.
timestamp 5 REG_DWORD
expect "Windows XP, REG_DWORD 5" 0 1
timestamp 0 REG_QWORD
expect "Windows XP, REG_QWORD 0" 1 0
timestamp 5 REG_QWORD
expect "Windows XP, REG_QWORD 5" 0 1
timestamp 0x100000000 REG_QWORD
expect "Windows XP, REG_QWORD with only its high half set" 0 1
timestamp 12345 REG_SZ
expect "Windows XP, REG_SZ 12345" 0 1
timestamp 0000000000000000 REG_BINARY
expect "Windows XP, REG_BINARY of eight zeros" 1 0
wine_version nt40
timestamp absent
expect "Windows NT 4.0" 0 4
timestamp 1
expect "Windows NT 4.0, timestamp 1" 0 5
timestamp absent
wine_version win2k
expect "Windows 2000 SP4" 1 0
registry_version 5.0 2195 2
expect "Windows 2000 SP2 (registry)" 0 4
registry_version 5.0 2195 3
expect "Windows 2000 SP3 (registry)" 1 0

# --- The product ------------------------------------------------------------
if out=$(wine "$check" "$setup" product 2>/dev/null | tr -d '\r'); then
  pass
else
  fail "setup.exe as a product"
  printf '%s\n' "$out" | sed 's/^/    /'
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
