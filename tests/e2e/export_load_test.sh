#!/usr/bin/env bash
# The compatibility check as another program meets it on Linux: a separate
# program loads libvantorsetup.so, the installer's code, with dlopen and
# calls KWXCompatibilityCheck on fresh stand-in machines. Also checks that
# the library shows nothing else of ours, and that the check's own code
# calls nothing but the seam's os::ansi calls: no allocation, no runtime.
# (The windows build's export: tests/wine/export_test.sh.)
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh" "$1"

library="$BUILD/libvantorsetup.so"
if [ "$TARGET" = wine ]; then
  echo "export_load_test: the linux build only; tests/wine/export_test.sh checks setup.exe" >&2
  exit 2
fi

# The other program: loads the library with dlopen, finds the export with
# dlsym and prints "<result> <reasons>" and, on a second line, the result of
# a call with a null argument.
loader_dir=$(mktemp -d)
E2E_DIRS+=("$loader_dir")
loader="$loader_dir/load_check"
"${CC:-cc}" -x c -o "$loader" - -ldl <<'EOF'
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) { fprintf(stderr, "%s\n", dlerror()); return 1; }
  int (*check)(int*) = (int (*)(int*))dlsym(library, "KWXCompatibilityCheck");
  if (check == NULL) { fprintf(stderr, "no KWXCompatibilityCheck\n"); return 1; }
  int reasons = 0x55AA;
  int result = check(&reasons);
  printf("%d %d\n%d\n", result, reasons, check(NULL));
  return 0;
}
EOF
call_check() { "$loader" "$library"; }

# case <what> <version> <service pack> <administrator> <timestamp|-> <result> <reasons>
case_() {
  local what=$1 version=$2 pack=$3 admin=$4 stamp=$5 result=$6 reasons=$7 out
  fresh_machine "[windows]" "version = $version" "service_pack = $pack" \
    "[user]" "administrator = $admin"
  if [ "$stamp" != - ]; then
    reg add 'HKCU\Software\Vantor\Vantor Desktop' /v timestamp /t REG_DWORD /d "$stamp" /f \
      >/dev/null
  fi
  out=$(call_check 2>&1)
  expect_eq "$out" "$result $reasons"$'\n'"$result" "$what"
}

case_ "XP SP2, administrator, no companion" 5.1 2 true - 1 0
case_ "Windows 2000 SP2" 5.0 2 true - 0 4
case_ "Windows 2000 SP3" 5.0 3 true - 1 0
case_ "limited user" 5.1 2 false - 0 2
case_ "timestamp 1" 5.1 2 true 1 0 1
case_ "timestamp 0" 5.1 2 true 0 1 0
case_ "limited user, timestamp 1" 5.1 2 false 1 0 3

# The library's dynamic symbols of our own: the export, and the entry the
# setup programs' main calls.
ours=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBR]$/ { print $3 }' |
  grep -Ev '^(_init|_fini|__bss_start|_edata|_end)$' | sort | tr '\n' ' ')
expect_eq "$ours" "KWXCompatibilityCheck _ZN2vt8wWinMainEPN2os11HINSTANCE__ES2_PDsi " \
  "symbols libvantorsetup.so shows"

# What the check's object calls: the seam's 8-bit calls and nothing else.
object="$BUILD/src/CMakeFiles/vt_companion.dir/companion/compatibility_check.cpp.o"
if [ -f "$object" ]; then
  calls=$(nm -C -u "$object" | awk '{ $1 = ""; sub(/^ /, ""); print }' |
    grep -Ev '^(_GLOBAL_OFFSET_TABLE_|__stack_chk_fail)$' | sed 's/(.*//' | sort | tr '\n' ' ')
  expect_eq "$calls" "os::ansi::FreeLibrary os::ansi::GetProcAddress os::ansi::GetVersionExA os::ansi::LoadLibraryA os::ansi::RegCloseKey os::ansi::RegOpenKeyExA os::ansi::RegQueryValueExA " \
    "what compatibility_check.cpp calls"
else
  fail "missing $object"
fi

finish
