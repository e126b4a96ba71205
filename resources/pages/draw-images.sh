#!/usr/bin/env bash
# Draws the wizard's images into this folder with ImageMagick. The images are
# kept in the repository; run this again only after changing a drawing.
# Every image is stored with a palette of the colours it needs and without
# metadata (-strip; PNG8 has no date chunks then): they travel inside
# setup.exe. tests/image_sizes_test.sh holds each image to its recorded size.
set -euo pipefail
cd "$(dirname "$0")"

# The banner column of every page: a deep blue band with the logo at the top
# and the name running up the column.
convert -size 99x415 gradient:'#0d2f66'-'#2b78c2' \
  \( -size 99x415 xc:none -fill 'rgba(255,255,255,0.07)' \
  -draw 'circle 99,300 99,170' -draw 'circle 0,415 0,330' \
  -fill 'rgba(255,255,255,0.05)' -draw 'circle 20,120 20,40' \) -composite \
  -fill '#f28c1e' -draw 'rectangle 95,0 98,414' \
  \( -size 60x60 xc:none -fill white -draw 'roundrectangle 0,0 59,59 12,12' \
  -fill '#0d2f66' -draw 'polygon 12,14 24,14 30,38 36,14 48,14 36,48 24,48' \
  -fill '#f28c1e' -draw 'circle 46,46 46,40' \) -geometry +19+22 -composite \
  -font DejaVu-Sans-Bold -pointsize 12 -fill white -gravity north -annotate +0+90 'TOOLBAR' \
  \( +size -background none -fill 'rgba(255,255,255,0.85)' -font DejaVu-Sans-Bold \
  -pointsize 46 label:'Vantor' -rotate -90 +repage \) \
  -gravity southwest -geometry +24+26 -composite \
  -strip +dither -colors 64 title.gif

# The companion's side panel: a title strip, a search field and a few
# results, each an icon and two grey lines.
side=(-size 140x200 xc:'#ffffff'
  -fill none -stroke '#8fa6c6' -draw 'rectangle 0,0 139,199' -stroke none
  -fill '#0d2f66' -draw 'rectangle 1,1 138,22'
  -fill '#f28c1e' -draw 'circle 11,11 11,6'
  -font DejaVu-Sans-Bold -pointsize 10 -fill white -annotate +21+15 'Desktop Search'
  -fill '#ffffff' -stroke '#7f9db9' -draw 'rectangle 8,30 131,47' -stroke none
  -fill '#9a9a9a' -font DejaVu-Sans -pointsize 9 -annotate +12+42 'report march'
  -stroke '#0d2f66' -strokewidth 1.5 -fill none -draw 'circle 120,38 120,34'
  -draw 'line 123,41 127,45' -stroke none -strokewidth 1)
y=58
for colour in '#3b7dd8' '#e8a317' '#4caf50' '#c0392b' '#3b7dd8' '#8e44ad'; do
  side+=(-fill "$colour" -draw "roundrectangle 10,$y 25,$((y + 15)) 3,3"
    -fill '#ffffff' -draw "rectangle 13,$((y + 4)) 22,$((y + 5))"
    -draw "rectangle 13,$((y + 8)) 20,$((y + 9))"
    -fill '#2a4f8f' -draw "rectangle 31,$((y + 2)) $((80 + (y * 7) % 40)),$((y + 5))"
    -fill '#b5b5b5' -draw "rectangle 31,$((y + 10)) $((100 + (y * 3) % 25)),$((y + 12))")
  y=$((y + 22))
done
convert "${side[@]}" +dither -colors 64 -strip PNG8:kwo_sidebar.png

# The companion's search box on the taskbar, beside the clock.
convert -size 240x30 gradient:'#3d7be0'-'#1f50b8' \
  -fill '#0f3a8f' -draw 'rectangle 0,0 239,0' \
  -fill '#ffffff' -stroke '#0d2f66' -draw 'rectangle 8,6 150,23' -stroke none \
  -fill '#f28c1e' -draw 'circle 17,14 17,10' \
  -fill '#8a8a8a' -font DejaVu-Sans -pointsize 9 -annotate +26+18 'Search my computer' \
  -fill '#f28c1e' -stroke '#b8620a' -draw 'roundrectangle 154,6 174,23 3,3' -stroke none \
  -stroke white -strokewidth 1.5 -fill none -draw 'circle 163,13 163,10' \
  -draw 'line 165,16 169,20' -stroke none -strokewidth 1 \
  -fill '#1b8fd8' -draw 'rectangle 182,0 239,29' -fill '#0f3a8f' -draw 'rectangle 182,0 182,29' \
  -fill white -font DejaVu-Sans -pointsize 10 -annotate +199+19 '9:41' \
  +dither -colors 64 -strip PNG8:kwo_tb.png

# The busy indicator of the progress page: a pie that fills in eighths on
# white, the page's background, then starts again.
frames=()
for k in 0 1 2 3 4 5 6 7 8; do
  frame=(-size 18x18 xc:white -fill '#e8eef6' -stroke '#7f9db9' -draw 'circle 9,9 9,1.5'
    -stroke none -fill '#2b78c2')
  if [ "$k" -eq 8 ]; then
    frame+=(-draw 'circle 9,9 9,2')
  elif [ "$k" -gt 0 ]; then
    read -r x y large <<<"$(awk -v k="$k" 'BEGIN { a = k * 3.14159265 / 4;
      printf "%.2f %.2f %d", 9 + 7 * sin(a), 9 - 7 * cos(a), (k > 4) }')"
    frame+=(-draw "path 'M 9,9 L 9,2 A 7,7 0 $large,1 $x,$y Z'")
  fi
  frames+=(\( "${frame[@]}" \))
done
convert -delay 12 -loop 0 "${frames[@]}" -strip -layers Optimize pie.gif
