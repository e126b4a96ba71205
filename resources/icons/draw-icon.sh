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

# Every size is 4 bits a pixel: 16 colours from the picture itself (no
# dithering) and a transparency mask, the encoding every Windows since 3.0
# reads. A quarter of the bytes of 32 bits with alpha (setup.exe carries
# the icon: docs/performance.md), and beside each other the two differ only
# in the tile's softened corners. Up to 20 pixels the orange dot would be a
# smudge, and is left out.
picture() {
  "$convert" "$tmp/$2.png" -filter Lanczos -resize "$1x$1" -background none +dither -colors 16 \
    PNG8:"$tmp/$1.png"
}
picture 16 plain
picture 20 plain
picture 24 dot
picture 32 dot
picture 40 dot
picture 48 dot
"$convert" "$tmp"/{16,20,24,32,40,48}.png setup.ico
