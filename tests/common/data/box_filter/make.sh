#!/bin/sh
# Remakes the fixtures of the box-filter comparison in pixel_ops_test.cpp: for each factor F of
# 2, 3 and 4, in-F.ppm holds 7F x 5F random pixels (Python's generator seeded with F) and
# out-F.bgr what ImageMagick's box filter makes of them at 7 x 5 (blue, green, red bytes;
# ImageMagick 6.9.11-60 on Debian 12 made the committed ones).
# Needs ImageMagick and python3. Run from anywhere: sh tests/common/data/box_filter/make.sh
set -eu
cd "$(dirname "$0")"
for f in 2 3 4; do
  python3 - "$f" > "in-$f.ppm" <<'PY'
import random, sys
f = int(sys.argv[1])
w, h = 7 * f, 5 * f
r = random.Random(f)
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(r.randrange(256) for _ in range(w * h * 3)))
PY
  convert "in-$f.ppm" -filter box -resize 7x5! -depth 8 bgr:- > "out-$f.bgr"
done
