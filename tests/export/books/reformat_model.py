#!/usr/bin/env python3
"""The Reformat layout of the text export, written from its description: words of one column per
character are placed on lines of at most W columns with one space per word already on the line;
a word longer than a line is cut into pieces as wide as the room left; a justified line spreads
the free room over its gaps, the wider gaps to the right; the last line is never stretched.

Input (argument 1): one case per line, "W align word word ..." (align 0 full, 1 left).
Output: one line per case, the lines of the paragraph joined by "|"."""
import sys


def layout(words, width, full):
    lines = [[]]

    def text_width(line):
        return sum(len(w) for w in line)

    for word in words:
        line = lines[-1]
        t = text_width(line)
        fits = len(word) <= width if t == 0 else t + len(word) + len(line) <= width
        if fits:
            line.append(word)
            continue
        if len(word) <= width:
            lines.append([word])
            continue
        rest = word
        while True:
            line = lines[-1]
            used = text_width(line) + len(line)
            if len(rest) + used <= width:
                line.append(rest)
                break
            k = max(width - used, 0)
            if text_width(line) == 0:
                k = max(k, 1)
            if k > 0:
                line.append(rest[:k])
                rest = rest[k:]
            lines.append([])
    out = []
    for i, line in enumerate(lines):
        if not line:
            continue
        stretch = full and i + 1 < len(lines)
        gaps = len(line) - 1
        room = width - text_width(line)
        text = line[0]
        for k in range(1, len(line)):
            g = k - 1
            text += " " * ((g + 1) * room // gaps - g * room // gaps if stretch and gaps >= 1 else 1)
            text += line[k]
        out.append(text)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as cases:
        for case in cases:
            fields = case.split()
            width, align, words = int(fields[0]), int(fields[1]), fields[2:]
            print("|".join(layout(words, width, align == 0)))


if __name__ == "__main__":
    main()
