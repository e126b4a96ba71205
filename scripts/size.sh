#!/usr/bin/env bash
# What setup.exe weighs without its payload, and where every byte of it goes:
#
#   scripts/size.sh [windows-build-folder]     (default build/windows)
#
# Links setup.exe once more from the build's own objects, with the resources
# compiled from the build's profile without "DLL" 210, stripped as the
# product is, and once unstripped with a linker map; prints
#   - the size, and "met" or "NOT met" against the target (128 KiB);
#   - the file part by part: headers, each section's bytes in the file
#     (with the padding up to the file alignment);
#   - the code and data sections by who brought them: the program (its
#     objects are optimised whole at the link, so the map names one object
#     for all of its code), the C++ runtime, the C runtime, the compiler's
#     helpers, interface ids, the import stubs; what no input brought is the
#     linker's own (the import directory and address table, alignment);
#   - the resources, each with its bytes, and the resource directory.
# Writes only into a temporary folder, removed at the end unless SIZE_KEEP is
# set (then the linker map, setup.map, stays there for a closer look).
# docs/performance.md quotes it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/windows}")
target_bytes=$((128 * 1024))
triple=i686-w64-mingw32
[ -f "$build/setup.exe" ] || {
  echo "size: $build/setup.exe is missing; build the windows preset first (the 32-bit product)" >&2
  exit 2
}
work=$(mktemp -d)
trap '[ -n "${SIZE_KEEP:-}" ] && echo "size: kept $work" || rm -rf "$work"' EXIT

# The resources without the payload, compiled as the build compiles them.
gen=$build/src/setup.resources
grep -v '^210 DLL' "$gen/profile.rc" >"$work/profile.rc"
cp "$gen/extra.rc" "$work/"
for format in coff res; do
  (cd "$here/resources" && $triple-windres -O $format --codepage=1252 -I "$work" -I "$gen" -I . \
    -i setup.rc -o "$work/resources.$format")
done
mv "$work/resources.coff" "$work/resources.o"
# The build's own link of setup.exe, with those resources and a new output.
link=$(ninja -C "$build" -t commands setup | tail -n 1 |
  sed "s|src/setup.resources/resources.o|$work/resources.o|; s|-Wl,--out-implib,[^ ]*||")
(cd "$build" && sh -c "${link/-o setup.exe/-o $work/setup.exe}")
(cd "$build" && sh -c "$(sed "s| -s | |" <<<"${link/-o setup.exe/-o $work/map.exe -Wl,-Map=$work/setup.map}")")

bytes=$(stat -c %s "$work/setup.exe")
printf 'setup.exe without "DLL" 210: %d bytes (%.1f KiB)\n' "$bytes" "$(bc -l <<<"$bytes / 1024")"
if [ "$bytes" -le "$target_bytes" ]; then
  echo "met: setup.exe without its payload is at most 128 KiB ($target_bytes bytes)"
else
  echo "NOT met: setup.exe without its payload is over 128 KiB ($target_bytes bytes)"
fi

echo
echo "the file, part by part (bytes in the file, each with its padding):"
$triple-objdump -h "$work/setup.exe" | perl -e '
  my ($headers, $total) = (undef, $ARGV[0]);
  while (<STDIN>) {
    my @f = split;
    next unless @f >= 6 && $f[0] =~ /^\d+$/;
    my $offset = hex $f[5];
    $headers = $offset if !defined $headers || $offset < $headers;
    push @rows, [$offset, $f[1]];
  }
  @rows = sort { $a->[0] <=> $b->[0] } @rows;
  printf "%9d  headers (DOS stub, PE header, section table)\n", $headers;
  for my $i (0 .. $#rows) {
    my $end = $i < $#rows ? $rows[$i + 1][0] : $total;
    printf "%9d  %s\n", $end - $rows[$i][0], $rows[$i][1];
  }' "$bytes"

# Which archive each member of the toolchain's libraries comes from: the map
# names a library's object by its member name alone.
members=$work/members.txt
for archive in /usr/lib/gcc/$triple/*-win32/*.a /usr/$triple/lib/*.a; do
  llvm-ar-19 t "$archive" 2>/dev/null | sed "s|^|$(basename "$archive") |"
done >"$members"

echo
echo "code and data (.text, .rdata, .data, .eh_frame, .tls) by who brought them:"
perl -e '
  my %archive;
  open my $m, "<", $ARGV[0] or die;
  while (<$m>) { my ($a, $member) = split; $archive{$member} //= $a }
  sub owner {
    my $file = shift;
    return "the program (its objects optimised whole at the link)" if $file =~ /\.lto\.obj$/;
    return "the C runtime start-up (crt2u.o, crtbegin.o, crtend.o)" if $file =~ m{/crt\w*\.o$};
    (my $member = $file) =~ s{.*/}{};
    my $a = $archive{$member} // "";
    return "the C runtime (mingw32, mingwex, msvcrt)"
      if $member =~ /^lib(32|64)_lib(mingw32|mingwex|msvcrt\w*)_a-/;
    return "imports (a stub, an address table entry and a name a function)"
      if $member =~ /(s\d+|h|t)\.o$/ && $a =~ /^lib[\w-]+\.a$/ && $a !~ /^lib(gcc|mingw32\.a)/;
    return "the C++ runtime (libstdc++)" if $a =~ /^lib(stdc\+\+|supc\+\+)\.a$/;
    return "the compiler helpers (libgcc: 64-bit division, stack probes)" if $a =~ /^libgcc(_eh)?\.a$/;
    return "interface ids (libuuid)" if $a eq "libuuid.a";
    return "the C runtime (mingw32, mingwex, msvcrt)" if $a =~ /^lib(mingw32|mingwex|msvcrt[\w-]*)\.a$/;
    return "other: $file";
  }
  my ($out, %size, %owner);
  open my $map, "<", $ARGV[1] or die;
  while (<$map>) {
    if (/^\S+ (\S+) +\d+ (\.\S+)\s*$/) { $out = $2; $size{$out} = hex $1; next }
    next unless defined $out && $out =~ /^\.(text|rdata|data|eh_frame|tls)$/;
    # An input section (the lines of symbols are indented further).
    next unless /^\S+ (\S+) +\d+ {9}(\S.*?):\(/;
    $owner{owner($2)} += hex $1;
    $kept += hex $1;
  }
  printf "%9d  %s\n", $owner{$_}, $_ for sort { $owner{$b} <=> $owner{$a} } keys %owner;
  my $sections = 0;
  $sections += $size{$_} // 0 for qw(.text .rdata .data .eh_frame .tls);
  printf "%9d  the linker'"'"'s own (the import directory; alignment between inputs)\n",
    $sections - $kept;' "$members" "$work/setup.map"

echo
echo "resources (.rsrc), each with its bytes:"
perl -e '
  open my $f, "<:raw", $ARGV[0] or die; local $/; my $d = <$f>;
  my %types = (1, "cursor", 2, "bitmap", 3, "icon picture", 4, "menu", 5, "dialog",
    6, "string table", 14, "icon group", 16, "version", 23, "HTML", 24, "manifest");
  my ($at, $sum) = (0, 0);
  my $id = sub {
    if (unpack("v", substr($d, $at, 2)) == 0xFFFF) { my $n = unpack "v", substr($d, $at + 2, 2); $at += 4; return $n }
    my $s = ""; while ((my $c = unpack "v", substr($d, $at, 2)) != 0) { $s .= chr $c; $at += 2 } $at += 2; return $s };
  while ($at + 8 <= length $d) {
    my ($size, $header) = unpack "VV", substr($d, $at, 8);
    my $start = $at; $at += 8;
    my $type = $id->(); my $name = $id->();
    $at = $start + $header;
    if ($size > 0) {
      # Type 6 under a name is one of the named texts of the profile.
      my $kind = ($type eq "6" && $name =~ /\D/) ? "named text" : ($types{$type} // $type);
      printf "%9d  %s %s\n", $size, $kind, $name;
      $sum += $size;
    }
    $at += ($size + 3) & ~3;
  }
  my $rsrc = $ARGV[1];
  printf "%9d  the resource directory, names and alignment\n", $rsrc - $sum;
' "$work/resources.res" "$(($($triple-objdump -h "$work/setup.exe" | awk '$2 == ".rsrc" { print "0x" $3 }')))"
