#!/usr/bin/env bash
# The build's cabinet maker (cmake/make-cabinet.pl): what it makes expands
# to the same bytes with gcab, an expander of its own that checks every data
# block's checksum; the entry keeps the file's name, time and attribute; a
# block refers back into the block before it, which is what makes the
# cabinets as small as one deflate stream; names it cannot store are refused.
# Works in a temporary folder.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
maker="$here/cmake/make-cabinet.pl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tests/support/counts.sh"

# Sizes around the 32 KiB block, an empty file, and a library-like mix of
# random and repeated bytes over several blocks.
head -c 40000 /dev/urandom >"$work/random"
for size in 0 1 32767 32768 32769 100000; do
  name=file-$size.bin
  if [ "$size" -eq 100000 ]; then
    { head -c 30000 "$work/random"; head -c 40000 /dev/zero; head -c 30000 "$work/random"; } \
      >"$work/$name"
  else
    head -c "$size" "$work/random" >"$work/$name" 2>/dev/null || head -c "$size" /dev/zero >"$work/$name"
    [ "$size" -le 40000 ] || head -c "$size" /dev/urandom >"$work/$name"
  fi
  touch -d '2006-05-04 03:02:01' "$work/$name"
  mkdir -p "$work/out-$size"
  if ! perl "$maker" "$work/$size.cab" "$work/$name"; then
    fail "size $size: the maker failed"
  elif ! gcab --extract --directory "$work/out-$size" "$work/$size.cab" 2>"$work/gcab.txt"; then
    fail "size $size: gcab does not expand it: $(cat "$work/gcab.txt")"
  elif ! cmp -s "$work/$name" "$work/out-$size/$name"; then
    fail "size $size: expanded to other bytes"
  else
    pass
  fi
done

# The entry: the name without its folder, the time to the two seconds the
# format keeps, the archive attribute.
listing=$(gcab --list-details "$work/32768.cab" 2>&1)
if [[ "$listing" =~ ^file-32768\.bin[[:space:]]+32768[[:space:]]+2006-05-04[[:space:]]03:02:00[[:space:]]+0x20$ ]]; then
  pass
else
  fail "the entry lists as '$listing'"
fi

# A block that repeats the second half of the block before it costs little
# more than its new half: it refers back rather than starting over.
head -c 49152 /dev/urandom >"$work/three-halves"
{ head -c 32768 "$work/three-halves"; tail -c 32768 "$work/three-halves"; } >"$work/repeat.bin"
perl "$maker" "$work/repeat.cab" "$work/repeat.bin"
bytes=$(stat -c %s "$work/repeat.cab")
if [ "$bytes" -lt $((49152 + 1024)) ]; then pass; else
  fail "48 KiB of random bytes in two blocks take $bytes bytes: no reference back"
fi

# Names the format's plain entries cannot hold are refused, with no cabinet.
cp "$work/file-1.bin" "$work/naïve.bin"
if perl "$maker" "$work/refused.cab" "$work/naïve.bin" 2>/dev/null || [ -e "$work/refused.cab" ]; then
  fail "a name outside printable ASCII was stored"
else
  pass
fi

echo "make-cabinet: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
