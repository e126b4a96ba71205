#!/usr/bin/env bash
# What setup.exe weighs without its payload, and who contributes what:
#
#   scripts/size.sh [windows-build-folder]     (default build/windows)
#
# Links setup.exe once more from the build's own objects, with the resources
# compiled from the build's profile without "DLL" 210, stripped as the
# product is, and once unstripped with a linker map; prints the size, the
# bytes each archive (or object) keeps in the program, the resources, and
# "met" or "NOT met" against the target. Writes only into a temporary
# folder, removed at the end unless SIZE_KEEP is set (then the linker map,
# setup.map, stays there for a closer look). docs/performance.md quotes it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/windows}")
target_bytes=$((200 * 1024))
[ -f "$build/setup.exe" ] || {
  echo "size: $build/setup.exe is missing; build the windows preset first (the 32-bit product)" >&2
  exit 2
}
work=$(mktemp -d)
trap '[ -n "${SIZE_KEEP:-}" ] && echo "size: kept $work" || rm -rf "$work"' EXIT

# The resources without the payload.
grep -v '^210 DLL' "$build/src/setup.resources/profile.rc" >"$work/profile.rc"
cp "$build/src/setup.resources/extra.rc" "$work/"
(cd "$here/resources" && i686-w64-mingw32-windres -O coff --codepage=1252 -I "$work" -I . \
  -i setup.rc -o "$work/resources.o")
# The build's own link of setup.exe, with those resources and a new output.
link=$(ninja -C "$build" -t commands setup | tail -n 1 |
  sed "s|src/setup.resources/resources.o|$work/resources.o|; s|-Wl,--out-implib,[^ ]*||")
(cd "$build" && sh -c "${link/-o setup.exe/-o $work/setup.exe}")
(cd "$build" && sh -c "$(sed "s| -s | |" <<<"${link/-o setup.exe/-o $work/map.exe -Wl,-Map=$work/setup.map}")")

bytes=$(stat -c %s "$work/setup.exe")
printf 'setup.exe without "DLL" 210: %d bytes (%.1f KiB)\n\n' "$bytes" "$(bc -l <<<"$bytes / 1024")"
echo "kept by the link, per archive or object (code and data sections):"
perl -ne '$on = 1 if /^Linker script and memory map/; next unless $on;
  $_ .= <> if /^ \.(text|rdata|data|pdata|xdata|bss|tls)\S*$/;
  $s{$3} += hex $2 if /^ \.(text|rdata|data|pdata|xdata|bss|tls)\S*\s+0x\S+\s+(0x\S+)\s+(\S+)/;
  END { for (keys %s) { ($k = $_) =~ s/\(.*//s; $k =~ s{.*/}{}; $t{$k} += $s{$_} }
        printf "%9d  %s\n", $t{$_}, $_ for sort { $t{$b} <=> $t{$a} } keys %t }' "$work/setup.map"
rsrc=$(i686-w64-mingw32-objdump -h "$work/setup.exe" | awk '$2 == ".rsrc" { print $3 }')
rsrc=$((16#$rsrc))
printf '%9d  resources (.rsrc)\n\n' "$rsrc"
if [ "$bytes" -le "$target_bytes" ]; then
  echo "met: setup.exe without its payload is at most 200 KiB ($target_bytes bytes)"
else
  echo "NOT met: setup.exe without its payload is over 200 KiB ($target_bytes bytes)"
fi
