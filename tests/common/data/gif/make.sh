#!/bin/sh
# Remakes the GIF fixtures of picture_loaders_test.cpp with ImageMagick (6.9.11-60 on Debian 12
# made the committed ones). For every NAME.gif: NAME.rgb, the first image's pixels as ImageMagick
# reads them (red, green, blue bytes), and a line of geometry.txt: the name, the logical screen's
# width and height, the first image's left, top, width and height.
# Needs ImageMagick. Run from anywhere: sh tests/common/data/gif/make.sh
set -eu
cd "$(dirname "$0")"

convert -size 20x10 gradient:red-blue -interlace none plain.gif
convert -size 20x10 gradient:red-blue -interlace GIF interlaced.gif
convert -size 7x37 gradient:yellow-navy -interlace GIF tall.gif
convert -size 8x6 gradient:red-green -page 30x20+5+7 offset.gif
convert -delay 10 -size 12x8 xc:red xc:blue -loop 0 animated.gif

: > geometry.txt
for name in plain interlaced tall offset animated; do
  convert "$name.gif[0]" -depth 8 rgb:- > "$name.rgb"
  identify -format "$name %W %H %X %Y %w %h\n" "$name.gif[0]" >> geometry.txt
done
