#!/usr/bin/env python3
"""Writes LIT books whose compressed section is mostly windows of zeros, for the reader's bounds.

An LZX window of 2 MiB of zeros fits in about 2 KB: after a reset, one verbatim block whose main
tree holds the literal 0 and one match symbol (slot 0, the repeated offset 1, length header 7),
each a 1-bit code, and whose length tree holds 255 and 256 (1 bit each); the block is the literal,
a match of 255 and then matches of 256, each frame of 32768 bytes ending on a 16-bit boundary.

zero-windows.lit: section 1 holds sixteen such windows (32 MiB, the entry "/data/filler" that no
document names), then the book's documents of make_lit.py as an uncompressed block in a
seventeenth window. Reading the book needs that last window only.

overstated.lit: the same stream, its reset table stating a section of 1 GiB, one entry per window
(the entries past the stream repeat its last offset): far more than its compressed bytes can give.

Run from this folder: python3 make_zero_windows.py (the tests never run it).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_lit  # noqa: E402

WINDOW_BITS = 21
WINDOW = 1 << WINDOW_BITS
FRAME = make_lit.FRAME
ZERO_WINDOWS = 16
MAIN_ELEMENTS = 256 + 8 * 50  # 50 position slots for a 2^21 window
MATCH = 256 + 7  # slot 0, length header 7
SHORT, LONG = 246, 247  # length symbols: 7 + 246 + 2 = 255, 7 + 247 + 2 = 256


class Bits(make_lit.LzxStored):
    def align(self):
        if self.held:
            self.bits(0, 16 - self.held)

    def pretree_lengths(self, lengths, first, last):
        """The lengths of symbols first..last-1 (all 0 or 1, previously 0) through a pretree of
        symbols 0 (stays 0), 16 (0 becomes 1), 17 and 18 (runs of zeros), each a 2-bit code."""
        for symbol in range(20):
            self.bits(2 if symbol in (0, 16, 17, 18) else 0, 4)
        code = {0: 0, 16: 1, 17: 2, 18: 3}
        s = first
        while s < last:
            if lengths.get(s):
                self.bits(code[16], 2)
                s += 1
                continue
            run = 0
            while s + run < last and not lengths.get(s + run):
                run += 1
            if run >= 20:
                n = min(run, 51)
                self.bits(code[18], 2)
                self.bits(n - 20, 5)
            elif run >= 4:
                n = min(run, 19)
                self.bits(code[17], 2)
                self.bits(n - 4, 4)
            else:
                n = 1
                self.bits(code[0], 2)
            s += n

    def zero_window(self):
        """One window of zeros; the offsets of its frames."""
        offsets = []
        self.bits(0, 1)  # no call translation
        self.bits(1, 3)  # verbatim
        self.bits(WINDOW >> 8, 16)
        self.bits(WINDOW & 255, 8)
        main = {0: 1, MATCH: 1}
        self.pretree_lengths(main, 0, 256)
        self.pretree_lengths(main, 256, MAIN_ELEMENTS)
        self.pretree_lengths({SHORT: 1, LONG: 1}, 0, 249)
        for frame in range(WINDOW // FRAME):
            offsets.append(len(self.out) if frame else None)
            if frame == 0:
                self.bits(0, 1)  # the literal 0
                self.bits(1, 1)  # a match of 255
                self.bits(0, 1)
                matches = 127
            else:
                matches = 128
            for _ in range(matches):  # matches of 256
                self.bits(1, 1)
                self.bits(1, 1)
            self.align()
        return offsets


def stream(documents, zero_windows=ZERO_WINDOWS):
    """zero_windows windows of zeros, then the documents in a window of their own; the LZX data
    and the offsets of its frames."""
    lzx = Bits()
    offsets = []
    for _ in range(zero_windows):
        start = len(lzx.out)
        frames = lzx.zero_window()
        offsets += [start] + frames[1:]
    start = len(lzx.out)
    lzx.window(documents)
    offsets += [start if frame == 0 else start + 16 + frame for frame in range(0, len(documents), FRAME)]
    return bytes(lzx.out), offsets


def main():
    files, meta, groups = make_lit.book_parts()
    documents = b''.join(files.values())
    content, offsets = stream(documents)
    control = make_lit.control_data(WINDOW // FRAME)
    section_files = {'/data/filler': bytes(ZERO_WINDOWS * WINDOW)}
    section_files.update(files)
    length = ZERO_WINDOWS * WINDOW + len(documents)
    make_lit.write('zero-windows.lit', make_lit.lit_file(
        section_files, meta, groups, (content, control, make_lit.reset_table(length, offsets))))
    stated = 1 << 30
    window_starts = offsets[::WINDOW // FRAME]
    window_starts += [window_starts[-1]] * (stated // WINDOW - len(window_starts))
    make_lit.write('overstated.lit', make_lit.lit_file(
        section_files, meta, groups,
        (content, control, make_lit.reset_table(stated, window_starts, interval=WINDOW))))


if __name__ == '__main__':
    main()
