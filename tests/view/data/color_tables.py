#!/usr/bin/python3
# Recipe of color_tables.txt: the colour-correction table for a grid of brightness b, contrast
# c and gamma g, computed independently of the C++ code: the ramp from lo to hi (brightness lifts
# lo or lowers hi, contrast widens both, a crossed pair meets in the middle), gamma applied to
# values from 0.001 on, rounded half up and held to 0..255. One line per table: b, c, g and the
# 256 entries as hex bytes.
#   /usr/bin/python3 tests/view/data/color_tables.py > tests/view/data/color_tables.txt
import math

def table(b, c, g):
    lo, hi = 0.0, 255.0
    if b > 0:
        lo = float(min(b, 255))
    elif b < 0:
        hi = float(max(255 + b, 0))
    lo -= c
    hi += c
    if lo > hi:
        lo = hi = (lo + hi) * 0.5
    out = []
    for i in range(256):
        v = lo + (hi - lo) * i / 255
        v = 0.0 if v < 0.001 else 255 * (v / 255) ** (1 / g)
        out.append(int(math.floor(min(max(v + 0.5, 0.0), 255.0))))
    return out

for b in (-100, -40, 0, 1, 100):
    for c in (-100, -30, 0, 45, 100):
        for g in (0.25, 0.6, 1.0, 2.2, 4.0):
            print("%d %d %r %s" % (b, c, g, bytes(table(b, c, g)).hex()))
