#!/bin/sh
# Remakes the PNG fixtures of picture_loaders_test.cpp with ImageMagick (6.9.11-60 on Debian 12
# made the committed ones). For every case NAME: NAME.png (not interlaced), NAME-i.png (Adam7)
# and NAME.bgr, the pixels as ImageMagick reads NAME.png: blue, green, red bytes per pixel,
# colour bytes without blending with a background, 16-bit samples reduced to their high byte.
# Needs ImageMagick and python3. Run from anywhere: sh tests/common/data/png/make.sh
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 13x7 gradient:black-white "$tmp/grey.png"
convert -size 16x9 gradient:'#102030'-'#f0e0d0' -fill red -draw 'point 1,1' "$tmp/colour.png"
convert -size 11x5 xc:white -fill black -draw 'rectangle 2,1 5,3' "$tmp/two.png"
convert -size 11x5 gradient:red-blue -colors 4 "$tmp/four.png"
convert -size 13x7 gradient:black-white -alpha set -channel A -fx 'i/w' +channel "$tmp/greyalpha.png"
convert -size 16x9 xc:none -fill red -draw 'rectangle 0,0 7,4' -fill '#00ff0080' \
  -draw 'rectangle 5,3 12,8' -fill '#2040c0' -draw 'point 15,8' "$tmp/rgba.png"
convert -size 8x8 xc:gray50 -fill gray10 -draw 'rectangle 0,0 3,3' -alpha set -fill none \
  -draw 'color 7,7 point' "$tmp/greyholes.png"
convert -size 8x8 xc:'#336699' -fill '#ff0000' -draw 'rectangle 0,0 3,3' -alpha set -fill none \
  -draw 'color 7,7 point' "$tmp/colourholes.png"

# case NAME SOURCE [ImageMagick's PNG writer settings...]
case_() {
  name=$1 source=$2
  shift 2
  convert "$tmp/$source" "$@" -define png:exclude-chunks=date,time -interlace none "$name.png"
  convert "$tmp/$source" "$@" -define png:exclude-chunks=date,time -interlace PNG "$name-i.png"
  convert "$name.png" -depth 16 -endian MSB rgb:- |
    python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.stdout.buffer.write(bytes(b for i in range(0, len(d) - 5, 6) for b in (d[i + 4], d[i + 2], d[i])))' \
      > "$name.bgr"
}
depth() { echo "-define png:color-type=$1 -define png:bit-depth=$2"; }

case_ grey-c0-d1 grey.png $(depth 0 1)
case_ grey-c0-d2 grey.png $(depth 0 2)
case_ grey-c0-d4 grey.png $(depth 0 4)
case_ grey-c0-d8 grey.png $(depth 0 8)
case_ grey-c0-d16 grey.png $(depth 0 16)
case_ greyholes-c0 greyholes.png -define png:color-type=0
case_ colour-c2-d8 colour.png $(depth 2 8)
case_ colour-c2-d16 colour.png $(depth 2 16)
case_ colourholes-c2 colourholes.png -define png:color-type=2
case_ two-c3-d1 two.png $(depth 3 1)
case_ four-c3-d2 four.png $(depth 3 2)
case_ colour-c3-d4 colour.png $(depth 3 4)
case_ colour-c3-d8 colour.png $(depth 3 8)
case_ rgba-auto rgba.png
case_ greyalpha-c4-d8 greyalpha.png $(depth 4 8)
case_ greyalpha-c4-d16 greyalpha.png $(depth 4 16)
case_ rgba-c6-d8 rgba.png $(depth 6 8)
case_ rgba-c6-d16 rgba.png $(depth 6 16)
case_ two-c0-d1 two.png $(depth 0 1)
