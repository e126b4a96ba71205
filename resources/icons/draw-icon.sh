#!/usr/bin/env bash
# Draws the program's icon (icon 7598: the file's icon and the wizard
# window's) into setup.ico with ImageMagick: the "V" mark on a blue tile, at
# 48, 32 and 16 pixels. The icon is kept in the repository; run this again
# only after changing the drawing.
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

# 16 and 32 pixels (title bar, taskbar, task switcher) keep their soft
# edges in 32 bits with alpha; the 48-pixel picture, which only a folder's
# tile view shows, is 8 bits with a palette and a transparency mask, at 40%
# of the bytes.
"$convert" "$tmp/dot.png" -filter Lanczos -resize 48x48 -background none +dither -colors 255 \
  PNG8:"$tmp/48.png"
"$convert" "$tmp/dot.png" -filter Lanczos -resize 32x32 PNG32:"$tmp/32.png"
"$convert" "$tmp/plain.png" -filter Lanczos -resize 16x16 PNG32:"$tmp/16.png"
"$convert" "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" setup.ico
