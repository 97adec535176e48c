#!/usr/bin/env python3
"""The tool bar's dot-matrix glyphs and the gauge's two signs, as 24-bit PNG files named by their
resource number. Standard library only (zlib); the output is the same on every run.

Remake with: python3 data/pictures/glyphs/make_glyphs.py

Glyphs: 28 pixels high, round light dots of a 5 x 7 matrix on dark teal. Each matrix cell is
4 x 4 pixels and holds a dot of radius 1.6 pixels, its edge blended by 4 x 4 subsamples per pixel;
the glyph's columns sit centred in its width. Signs: 12 x 12, white (the transparent colour)
around a "+" or a minus stroke of 2-pixel lines with no blended edge.
"""

import os
import struct
import zlib

HEIGHT = 28
CELL = 4
RADIUS = 1.6
GROUND = (32, 64, 64)   # the tool bar's colour
DOT = (200, 240, 228)
WHITE = (255, 255, 255)
SIGN = (40, 150, 140)

# resource number: (width, rows of the matrix, top to bottom; '#' a lit dot)
GLYPHS = {
    1048: (24, [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."]),
    1049: (24, ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."]),
    1050: (24, [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"]),
    1051: (24, ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."]),
    1052: (24, ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."]),
    1053: (24, ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."]),
    1054: (24, ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."]),
    1055: (24, ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."]),
    1056: (24, [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."]),
    1057: (24, [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."]),
    1037: (24, ["##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"]),  # per cent
    1046: (12, [".", ".", ".", ".", ".", ".", "#"]),                            # point
    1058: (8, [".", ".", "#", ".", "#", ".", "."]),                             # colon
    1090: (8, [".#", "##", ".#", ".#", ".#", ".#", ".#"]),                      # narrow one
    1091: (16, [".#.", "#.#", "#.#", "###", "#.#", "#.#", "#.#"]),              # am
    1092: (16, ["##.", "#.#", "#.#", "##.", "#..", "#..", "#.."]),              # pm
    1032: (6, [""] * 7),                                                       # blank
}


def dot_coverage(px, py, cx, cy):
    """Share of the pixel (px, py) inside the circle around (cx, cy), from 4 x 4 subsamples."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            x = px + (sx + 0.5) / 4
            y = py + (sy + 0.5) / 4
            if (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2:
                inside += 1
    return inside / 16


def blend(share):
    return tuple(round(g + (d - g) * share) for g, d in zip(GROUND, DOT))


def glyph_pixels(width, rows):
    columns = max(len(r) for r in rows)
    left = (width - columns * CELL) // 2
    pixels = [[GROUND] * width for _ in range(HEIGHT)]
    for row, text in enumerate(rows):
        for column, mark in enumerate(text):
            if mark != "#":
                continue
            x0, y0 = left + column * CELL, row * CELL
            cx, cy = x0 + CELL / 2, y0 + CELL / 2
            for py in range(y0, y0 + CELL):
                for px in range(x0, x0 + CELL):
                    share = dot_coverage(px, py, cx, cy)
                    if share > 0:
                        pixels[py][px] = blend(share)
    return pixels


def sign_pixels(plus):
    pixels = [[WHITE] * 12 for _ in range(12)]
    for i in range(2, 10):
        for t in (5, 6):
            pixels[t][i] = SIGN          # the horizontal stroke
            if plus:
                pixels[i][t] = SIGN      # the vertical stroke
    return pixels


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits, truecolour
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    pictures = {number: glyph_pixels(width, rows) for number, (width, rows) in GLYPHS.items()}
    pictures[1070] = sign_pixels(True)
    pictures[1071] = sign_pixels(False)
    for number, pixels in sorted(pictures.items()):
        with open(os.path.join(folder, f"{number}.png"), "wb") as out:
            out.write(png(pixels))


if __name__ == "__main__":
    main()
