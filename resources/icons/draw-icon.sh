#!/usr/bin/env bash
# Draws the program's icon (icon 7598: the file's icon and the wizard
# window's) into setup.ico with ImageMagick: the "V" mark on a blue tile, at
# 16, 20, 24, 32, 40 and 48 pixels: the title bar's and the taskbar's sizes at
# 100, 125 and 150 % (at 200 % the title bar takes the 32-pixel picture). The
# icon is kept in the repository; run this again only after changing the
# drawing.
set -euo pipefail
cd "$(dirname "$0")"
# The packaged convert: transparency must survive.
convert=/usr/bin/convert

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$convert" -size 256x256 gradient:'#2b78c2'-'#0d2f66' \
  \( -size 256x256 xc:none -fill white -draw 'roundrectangle 8,8 247,247 44,44' \) \
  -compose DstIn -composite -compose over \
  -fill white -draw 'polygon 40,52 98,52 128,164 158,52 216,52 160,212 96,212' \
  PNG32:"$tmp/plain.png"
"$convert" "$tmp/plain.png" -fill '#f28c1e' -draw 'circle 208,208 208,180' PNG32:"$tmp/dot.png"

# The small sizes (16, 20, 24 and 32 pixels: the title bar, the taskbar and
# the task switcher at 100 %, and the title bar up to 200 %) keep their soft
# edges in 32 bits with alpha; the larger ones (40 and 48 pixels: the
# taskbar and the task switcher at 125 and 150 %, a folder's tile view) are
# 8 bits with a palette and a transparency mask, at 40% of the bytes. Up to
# 20 pixels the orange dot would be a smudge, and is left out.
palette() {
  "$convert" "$tmp/dot.png" -filter Lanczos -resize "$1x$1" -background none +dither -colors 255 \
    PNG8:"$tmp/$1.png"
}
full() { "$convert" "$tmp/$2.png" -filter Lanczos -resize "$1x$1" PNG32:"$tmp/$1.png"; }
full 16 plain
full 20 plain
full 24 dot
full 32 dot
palette 40
palette 48
"$convert" "$tmp"/{16,20,24,32,40,48}.png setup.ico
