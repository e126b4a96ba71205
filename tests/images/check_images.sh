#!/usr/bin/env bash
# Checks the product's 32-bit images without running them (these machines run
# no 32-bit code; the 64-bit test twin runs the behaviour under Wine):
#
#   tests/images/check_images.sh <windows-build-dir>
#
# In the folder: setup.exe and the libraries of payload/. Fails when
#   - an image is not for 32-bit x86 (Machine 0x14c);
#   - setup.exe asks for a later system than Windows 2000 (subsystem or
#     system version above 5.0);
#   - setup.exe or a library it carries imports a function that is not in
#     tests/images/imports.tsv, or that the list says came after Windows 2000;
#   - the toolbar library does not export its registration calls by their
#     plain names;
#   - setup.exe's exports are not exactly KWXCompatibilityCheck, undecorated,
#     at ordinal 1, or its code does not return with `ret $0x4` (__stdcall
#     with one pointer argument), or its code reaches the import address
#     table, reads memory through an absolute address of the image or jumps
#     indirectly (a program that loads setup.exe as a library may leave it
#     unbound and unrelocated: tests/images/export_table.sh);
#   - setup.exe has no relocation table;
#   - setup.exe's manifest (RT_MANIFEST 1) does not ask to run as its
#     invoker (requestedExecutionLevel asInvoker) or does not declare the
#     program aware of the system's DPI (dpiAware true in the asm.v3
#     application's windowsSettings);
#   - the code uses an instruction beyond the i686 without SSE (MMX, SSE and
#     later extensions). Two encodings the toolchain's runtime uses are
#     accepted because they are defined on every x86: `pause` (f3 90, a
#     `rep nop`) and `tzcnt` as f3 0f bc, which a processor without it runs
#     as `bsf` (the compiler uses it only where the two agree: a non-zero
#     operand).
# Prints a line per failure and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <windows-build-dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
list="$here/imports.tsv"
objdump=i686-w64-mingw32-objdump
setup="$build/setup.exe"
[ -f "$setup" ] || {
  echo "check_images: $setup is missing; build the windows preset first (the 32-bit product)" >&2
  exit 2
}

. "$(dirname "$0")/../support/counts.sh"

# The images the program ships or loads: setup.exe and every library built
# into payload/ (the padded copy of the benchmark is a library cut to a size,
# not one to load). The code of those that ship is checked instruction by
# instruction and import by import.
shopt -s nullglob
images=("$setup")
for library in "$build"/payload/*.dll; do
  case "$library" in *_padded.dll) continue ;; esac
  images+=("$library")
done
shipped=("$setup")
for name in sample_toolbar.dll sample_brand.dll; do
  [ -f "$build/payload/$name" ] && shipped+=("$build/payload/$name")
done

# --- Machine ------------------------------------------------------------------
# The PE header's offset is at 0x3c; the Machine field follows its "PE\0\0".
machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' '
}
for image in "${images[@]}"; do
  found=$(machine "$image")
  if [ "$found" = "014c" ]; then
    pass
  else
    fail "${image#"$build"/}: Machine 0x$found, not 0x014c (32-bit x86)"
  fi
done

# --- The system setup.exe asks for ---------------------------------------------
headers=$($objdump -p "$setup" 2>&1)
field() { printf '%s\n' "$headers" | awk -v name="$1" '$1 == name { print $2 }'; }
for pair in "OSystemVersion:system" "SubsystemVersion:subsystem"; do
  version="$(field "Major${pair%%:*}").$(field "Minor${pair%%:*}")"
  if ! [[ "$version" =~ ^[0-9]+\.[0-9]+$ ]]; then
    fail "setup.exe: no ${pair#*:} version in its headers: ${headers%%$'\n'*}"
  elif [ "${version%%.*}" -lt 5 ] || [ "$version" = "5.0" ]; then
    pass
  else
    fail "setup.exe: ${pair#*:} version $version; Windows 2000 loads only 5.0 or lower"
  fi
done

# --- Imports --------------------------------------------------------------------
# "dll<TAB>function" for every function an image imports by name, and any
# import by ordinal as "dll<TAB>#ordinal".
imports() {
  $objdump -p "$1" | awk '
    /^\tDLL Name:/ { dll = tolower($3); next }
    /^The Export Tables|^There is an export table/ { dll = "" }
    dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll "\t" $3; next }
    dll && /^\t[0-9a-f]+\t +[0-9]+ *$/ { print dll "\t#" $2 }'
}
# Windows 2000 and the systems before it.
allowed='^(NT 3\.1|NT 3\.5|NT 3\.51|NT 4\.0|2000)$'
for image in "${shipped[@]}"; do
  name=${image#"$build"/}
  count=0
  while IFS=$'\t' read -r dll function; do
    count=$((count + 1))
    first=$(awk -F'\t' -v d="$dll" -v f="$function" '$1 == d && $2 == f { print $3; exit }' "$list")
    if [ -z "$first" ]; then
      fail "$name imports $dll $function, which tests/images/imports.tsv does not list"
    elif ! [[ "$first" =~ $allowed ]]; then
      fail "$name imports $dll $function, which came with Windows $first"
    else
      pass
    fi
  done < <(imports "$image" 2>/dev/null | sort -u)
  [ "$count" -gt 0 ] || fail "$name: no imports found (not an image objdump reads?)"
done

# --- The export -------------------------------------------------------------------
. "$here/export_table.sh"
export_tables "$headers"
if tables=$(export_is_only_check); then
  pass
else
  fail "setup.exe should export only KWXCompatibilityCheck, undecorated, as ordinal 1; its tables:"
  printf '%s\n' "$tables"
fi
# The export's code, from its address to its first return.
rva=$(printf '%s\n' "$export_addresses" | sed -nE '1s/.* ([0-9a-f]+) Export RVA$/\1/p')
base=$(field ImageBase)
if [ -n "$rva" ] && [ -n "$base" ]; then
  start=$((16#$base + 16#$rva))
  returns=$($objdump -d --no-show-raw-insn --start-address="$(printf 0x%x $start)" \
    --stop-address="$(printf 0x%x $((start + 4096)))" \
    "$setup" | grep -E '^\s*[0-9a-f]+:\s+ret' | head -n 1)
  if printf '%s\n' "$returns" | grep -Eq 'ret\s+\$0x4$'; then
    pass
  else
    fail "KWXCompatibilityCheck returns with '${returns##*:	}', not 'ret \$0x4' (__stdcall, one argument)"
  fi
fi
reached=$(export_code_faults "$objdump" "$setup")
if [ -z "$reached" ]; then
  pass
else
  fail "KWXCompatibilityCheck's code would fail in a program that loads setup.exe unbound or" \
    "unrelocated: $(tr '\n' ';' <<<"$reached")"
fi
# Without a relocation table, a loader that cannot give setup.exe its
# preferred base (a program that loads it as a library sits there) cannot
# load it at all.
if grep -Eq '^Entry 5 0*[1-9a-f][0-9a-f]* [0-9a-f]+ Base Relocation Directory' <<<"$headers" &&
  ! grep -q 'relocations stripped' <<<"$headers"; then
  pass
else
  fail "setup.exe has no relocation table"
fi

# The toolbar library's registration calls, found by their plain names as
# the install asks for them (a 32-bit __stdcall export is decorated unless the
# link says otherwise).
toolbar="$build/payload/sample_toolbar.dll"
if [ -f "$toolbar" ]; then
  exported=$($objdump -p "$toolbar" 2>/dev/null |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s+\[ *[0-9]+\] (.*)$/\1/p')
  for name in DllRegisterServer DllUnregisterServer; do
    if grep -qx "$name" <<<"$exported"; then
      pass
    else
      fail "payload/sample_toolbar.dll does not export $name by that name; it exports:" \
        "$(tr '\n' ' ' <<<"$exported")"
    fi
  done
fi

# --- The manifest -------------------------------------------------------------------
# The bytes of resource 1 of type 24 (RT_MANIFEST), in its first language,
# found through the image's resource directory.
manifest_of() {
  perl -e '
    open my $f, "<:raw", $ARGV[0] or die "$ARGV[0]: $!\n";
    local $/; our $d = <$f>;
    my $pe = unpack "V", substr($d, 0x3c, 4);
    my ($count, $optional) = (unpack("v", substr($d, $pe + 6, 2)), unpack("v", substr($d, $pe + 20, 2)));
    our ($va, $raw);
    for my $i (0 .. $count - 1) {
      my $at = $pe + 24 + $optional + 40 * $i;
      next unless unpack("Z8", substr($d, $at, 8)) eq ".rsrc";
      ($va, $raw) = (unpack("V", substr($d, $at + 12, 4)), unpack("V", substr($d, $at + 20, 4)));
    }
    exit 1 unless defined $va;
    # The entry with this id of the directory at that offset in .rsrc (the
    # first one when no id is given); named entries are passed over.
    sub entry {
      my ($dir, $id) = @_;
      my ($named, $ids) = unpack "vv", substr($d, $raw + $dir + 12, 4);
      for my $i (0 .. $named + $ids - 1) {
        my ($name, $to) = unpack "VV", substr($d, $raw + $dir + 16 + 8 * $i, 8);
        next if $name & 0x80000000;
        return $to & 0x7fffffff if !defined $id || $name == $id;
      }
      exit 1;
    }
    my $leaf = entry(entry(entry(0, 24), 1));
    my ($rva, $size) = unpack "VV", substr($d, $raw + $leaf, 8);
    print substr($d, $rva - $va + $raw, $size);' "$1"
}
if manifest=$(manifest_of "$setup") && [ -n "$manifest" ]; then
  # What Windows reads of it: the text without its comments.
  read_manifest=$(perl -0pe 's/<!--.*?-->//gs' <<<"$manifest")
  if grep -Eq '<requestedExecutionLevel[^>]*level="asInvoker"' <<<"$read_manifest"; then
    pass
  else
    fail "setup.exe's manifest does not ask to run as its invoker (requestedExecutionLevel asInvoker)"
  fi
  if perl -0ne 'exit !m{<(\w+:)?application\b[^>]*xmlns(:\w+)?="urn:schemas-microsoft-com:asm\.v3"[^>]*>\s*
                        <(\w+:)?windowsSettings\b[^>]*xmlns="http://schemas\.microsoft\.com/SMI/2005/WindowsSettings"[^>]*>
                        (?:(?!</(\w+:)?windowsSettings>).)*?<dpiAware>\s*true\s*</dpiAware>}sx' <<<"$read_manifest"; then
    pass
  else
    fail "setup.exe's manifest does not declare it aware of the system's DPI (<dpiAware>true</dpiAware> in the asm.v3 application's windowsSettings)"
  fi
else
  fail "setup.exe has no manifest (resource 1 of type 24)"
fi

# --- Instructions -------------------------------------------------------------------
# Any MMX, SSE or AVX register, and the instructions beyond the i686 that
# name none.
registers='%(x|y|z)?mm[0-9]'
beyond='(prefetch[a-z0-9]*|[slm]fence|movnti|clflush[a-z]*|[ls]dmxcsr|fxsave|fxrstor|xsave[a-z]*|xrstor[a-z]*|xgetbv|popcnt|lzcnt|tzcnt|movbe|crc32|cmpxchg16b|emms|femms|pause|rdtscp|rdrand|rdseed|andn|bextr|blsi|blsmsk|blsr|bzhi|pdep|pext|mulx|rorx|sarx|shlx|shrx|adcx|adox|vzeroupper|vzeroall)'
for image in "${shipped[@]}"; do
  name=${image#"$build"/}
  # Lines: "address: bytes<TAB>mnemonic operands".
  offending=$($objdump -d -w "$image" | awk -F'\t' -v regs="$registers" -v beyond="^$beyond$" '
    NF >= 3 {
      split($3, words, " ")
      bytes = $2; gsub(/ +$/, "", bytes)
      if ((words[1] == "pause" && bytes == "f3 90") ||
          (words[1] == "tzcnt" && index(bytes, "f3 0f bc ") == 1)) next
      if ($3 ~ regs || words[1] ~ beyond) print "    " $1 " " $3
    }' | head -n 20)
  if [ -z "$offending" ]; then
    pass
  else
    fail "$name uses instructions beyond the i686 without SSE:"
    printf '%s\n' "$offending"
  fi
done

echo "images: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
