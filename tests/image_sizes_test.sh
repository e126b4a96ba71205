#!/usr/bin/env bash
# The images that travel inside setup.exe stay as small as their content
# needs: each is held to the size recorded here (a drawing that grows must
# be looked at, and its new size written down), a PNG has a palette and no
# chunk beyond the picture's own, a GIF no comment and no application block
# but the animation's loop count. An image without a recorded size fails.
#
#   tests/image_sizes_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# file (under resources/) and its size in bytes
recorded="
pages/kwo_sidebar.png 1325
pages/kwo_tb.png 844
pages/pie.gif 1155
pages/title.gif 5094
icons/setup.ico 4918
"

. "$(dirname "$0")/support/counts.sh"

# Prints what in the image's format carries more than the picture, or
# nothing.
extras() {
  perl -e '
    open my $f, "<:raw", $ARGV[0] or die "$ARGV[0]: $!\n";
    local $/; my $d = <$f>;
    if ($ARGV[0] =~ /\.png$/) {
      my $type = ord substr($d, 25, 1);
      print "colour type $type, not a palette\n" if $type != 3;
      my $at = 8;
      while ($at + 8 <= length $d) {
        my ($length, $chunk) = unpack "Na4", substr($d, $at, 8);
        print "chunk $chunk\n" unless $chunk =~ /^(IHDR|PLTE|tRNS|IDAT|IEND)$/;
        $at += 12 + $length;
      }
    } elsif ($ARGV[0] =~ /\.gif$/) {
      my $flags = ord substr($d, 10, 1);
      my $at = 13 + ($flags & 0x80 ? 3 * 2 ** (($flags & 7) + 1) : 0);
      my $blocks = sub { $at += 1 + ord substr($d, $at, 1) while ord substr($d, $at, 1); $at++ };
      while ($at < length $d) {
        my $kind = ord substr($d, $at, 1);
        last if $kind == 0x3B;
        if ($kind == 0x21) {
          my $label = ord substr($d, $at + 1, 1);
          my $name = substr($d, $at + 3, 11);
          print "comment block\n" if $label == 0xFE;
          print "application block $name\n" if $label == 0xFF && $name ne "NETSCAPE2.0";
          $at += 2; $blocks->();
        } elsif ($kind == 0x2C) {
          my $local = ord substr($d, $at + 9, 1);
          $at += 10 + ($local & 0x80 ? 3 * 2 ** (($local & 7) + 1) : 0) + 1;
          $blocks->();
        } else { print "unknown block $kind\n"; last }
      }
    }' "$1"
}

while read -r file limit; do
  [ -n "$file" ] || continue
  path="$here/resources/$file"
  if [ ! -f "$path" ]; then
    fail "$file is recorded but missing"
    continue
  fi
  size=$(stat -c %s "$path")
  if [ "$size" -le "$limit" ]; then pass; else fail "$file has $size bytes, more than its recorded $limit"; fi
  found=$(extras "$path")
  if [ -z "$found" ]; then pass; else fail "$file carries more than its picture: $(tr '\n' ';' <<<"$found")"; fi
done <<<"$recorded"

for path in "$here"/resources/*/*.{png,gif,ico,jpg,bmp}; do
  [ -f "$path" ] || continue
  file=${path#"$here/resources/"}
  if grep -q "^$file " <<<"$recorded"; then pass; else fail "$file has no recorded size"; fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
