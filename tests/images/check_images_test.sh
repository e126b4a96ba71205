#!/usr/bin/env bash
# check_images.sh fails where it should: on the 64-bit test twin, and on a
# 32-bit program built with every fault it looks for
# (fixtures/bad_image.c); each fault is named in its output.
#
#   tests/images/check_images_test.sh <x64-test-twin-build-dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/setup.exe" ]; then
  echo "usage: $0 <x64-test-twin build folder with setup.exe>" >&2
  exit 2
fi
twin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
# expect <what> <output> <status> <pattern>...: the check failed (status 1)
# and printed every pattern.
expect() {
  local what=$1 output=$2 status=$3
  shift 3
  if [ "$status" -ne 1 ]; then
    failed=$((failed + 1))
    echo "FAIL: $what: check_images.sh exited $status, not 1"
  fi
  for pattern in "$@"; do
    if grep -Eq -- "$pattern" <<<"$output"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "FAIL: $what: no line matches /$pattern/ in:"
      sed 's/^/    /' <<<"$output"
    fi
  done
}

output=$(bash "$here/check_images.sh" "$twin" 2>&1)
expect "the 64-bit twin" "$output" $? "setup.exe: Machine 0x8664, not 0x014c"

mkdir -p "$work/bad/payload"
if i686-w64-mingw32-gcc -O1 -msse2 -mfpmath=sse -D_WIN32_WINNT=0x0600 -mwindows \
  -Wl,--subsystem,windows:6.0 -Wl,--major-os-version,6 -Wl,--minor-os-version,0 \
  -o "$work/bad/setup.exe" "$here/fixtures/bad_image.c" 2>"$work/cc.log"; then
  output=$(bash "$here/check_images.sh" "$work/bad" 2>&1)
  expect "a program with every fault" "$output" $? \
    "setup.exe: system version 6\.0" \
    "setup.exe: subsystem version 6\.0" \
    "imports kernel32\.dll GetModuleHandleExW, which came with Windows XP" \
    "imports kernel32\.dll GetTickCount64, which tests/images/imports\.tsv does not list" \
    "export only KWXCompatibilityCheck" \
    "setup\.exe has no manifest" \
    "uses instructions beyond the i686 without SSE" \
    "%xmm[0-9]"
else
  failed=$((failed + 1))
  echo "FAIL: the faulty program did not build:"
  sed 's/^/    /' "$work/cc.log"
fi

# The return of a __cdecl export alone, in an otherwise sound table.
cat >"$work/cdecl.c" <<'SOURCE'
int KWXCompatibilityCheck(int* reasons) { return reasons != 0; }
int WinMain(void* a, void* b, char* c, int d) { (void)a; (void)b; (void)c; return d; }
SOURCE
printf 'EXPORTS\n  KWXCompatibilityCheck @1\n' >"$work/cdecl.def"
mkdir -p "$work/cdecl/payload"
if i686-w64-mingw32-gcc -O1 -mwindows -o "$work/cdecl/setup.exe" "$work/cdecl.c" \
  "$work/cdecl.def" 2>"$work/cc.log"; then
  output=$(bash "$here/check_images.sh" "$work/cdecl" 2>&1)
  expect "a __cdecl export" "$output" $? "KWXCompatibilityCheck returns with 'ret *', not 'ret \\\$0x4'"
else
  failed=$((failed + 1))
  echo "FAIL: the __cdecl program did not build:"
  sed 's/^/    /' "$work/cc.log"
fi

# A sound __stdcall export whose code calls the C runtime through the import
# table (the record it zeroes becomes a call to memset).
cat >"$work/imports.c" <<'SOURCE'
#include <string.h>
struct Record { char bytes[156]; };
void Fill(struct Record* record);
__attribute__((stdcall)) int KWXCompatibilityCheck(int* reasons) {
  struct Record record;
  memset(&record, 0, sizeof record);
  Fill(&record);
  return reasons != 0 && record.bytes[7] == 0;
}
void Fill(struct Record* record) { record->bytes[3] = 1; }
int WinMain(void* a, void* b, char* c, int d) { (void)a; (void)b; (void)c; return d; }
SOURCE
mkdir -p "$work/imports/payload"
if i686-w64-mingw32-gcc -O1 -fno-builtin -mwindows -o "$work/imports/setup.exe" "$work/imports.c" \
  "$work/cdecl.def" -Wl,--enable-stdcall-fixup 2>"$work/cc.log"; then
  output=$(bash "$here/check_images.sh" "$work/imports" 2>&1)
  expect "an export that calls the C runtime" "$output" $? "\\[import table\\]"
else
  failed=$((failed + 1))
  echo "FAIL: the program that calls the C runtime did not build:"
  sed 's/^/    /' "$work/cc.log"
fi

# expect_built WHAT NAME COMPILER ARGS... -- PATTERN...: builds
# $work/NAME/setup.exe with a 32-bit compiler, then expects check_images.sh
# to fail on it with every pattern.
expect_built() {
  local what=$1 name=$2 compiler=$3 args=() output status
  shift 3
  while [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  shift
  mkdir -p "$work/$name/payload"
  if $compiler -mwindows -o "$work/$name/setup.exe" "${args[@]}" 2>"$work/cc.log"; then
    output=$(bash "$here/check_images.sh" "$work/$name" 2>&1)
    status=$?
    expect "$what" "$output" "$status" "$@"
  else
    failed=$((failed + 1))
    echo "FAIL: $what: did not build:"
    sed 's/^/    /' "$work/cc.log"
  fi
}

# A sound __stdcall export whose code reads a variable of its image through
# the variable's absolute address, and one whose switch is a jump table:
# unrelocated, each reads the calling program's memory.
cat >"$work/absolute.c" <<'SOURCE'
int answer = 1;
__attribute__((stdcall)) int KWXCompatibilityCheck(int* reasons) {
  if (reasons != 0) *reasons = 0;
  return answer;
}
int WinMain(void* a, void* b, char* c, int d) { (void)a; (void)b; (void)c; return d; }
SOURCE
expect_built "an export that reads its own variable" absolute i686-w64-mingw32-gcc -O1 "$work/absolute.c" \
  "$work/cdecl.def" -Wl,--enable-stdcall-fixup -- "mov +0x[0-9a-f]+,%eax \[absolute read\]"
cat >"$work/table.c" <<'SOURCE'
__attribute__((stdcall)) int KWXCompatibilityCheck(int* reasons) {
  int n = reasons != 0 ? *reasons : 0;
  switch (n) {
    case 0: return 11; case 1: return 23; case 2: return 35; case 3: return 47;
    case 4: return 59; case 5: return 61; case 6: return 73; default: return 0;
  }
}
int WinMain(void* a, void* b, char* c, int d) { (void)a; (void)b; (void)c; return d; }
SOURCE
expect_built "an export with a jump table" table i686-w64-mingw32-gcc -O2 -fjump-tables "$work/table.c" \
  "$work/cdecl.def" -Wl,--enable-stdcall-fixup -- "\[indirect jump\]"
# A program linked without its relocation table (GNU ld keeps one for a
# program with exports; lld's fixed image has none).
expect_built "a program without relocations" norelocs \
  "clang-19 --target=i686-w64-mingw32 -fuse-ld=lld -B/usr/lib/llvm-19/bin" -O1 "$work/absolute.c" \
  "$work/cdecl.def" -Wl,--enable-stdcall-fixup -Wl,-Xlink=-fixed -- \
  "setup\.exe has no relocation table"

echo "check_images_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
