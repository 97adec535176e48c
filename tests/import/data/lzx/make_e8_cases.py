#!/usr/bin/env python3
"""Writes e8_cases.txt: LZX streams of uncompressed blocks and the output the E8 call
translation must give, computed by the reference below (written from the format's rules, not
from our decoder). Run from this folder: python3 make_e8_cases.py > e8_cases.txt

Each line: name, window bits, then one "input-hex:output-length" piece per decoder call, then
the expected output of all calls together as hex; fields separated by blanks. The pad byte of
an odd uncompressed block starts the piece of the block after it."""
import struct


class Bits:
    """16-bit little-endian words, each filled from its most significant bit."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 16:
                self.out += struct.pack('<H', self.acc)
                self.acc = 0
                self.n = 0

    def uncompressed(self, data, r=(1, 1, 1)):
        if getattr(self, 'pad', 0):
            self.out += b'\0'
        self.put(3, 3)
        self.put(len(data) >> 8, 16)
        self.put(len(data) & 255, 8)
        self.put(0, 16 - self.n)  # 1 to 16 pad bits
        self.out += struct.pack('<III', *r) + data
        self.pad = len(data) & 1  # the pad byte starts the next block


def translate(out, start, size, started):
    """One call's output: (translated bytes, next translation position)."""
    out = bytearray(out)
    if size == 0:
        return out, start
    if len(out) <= 6 or not started:
        return out, start + len(out)
    pos = start
    i = 0
    while i < len(out) - 10:
        b = out[i]
        i += 1
        if b != 0xE8:
            pos += 1
            continue
        a = struct.unpack('<i', out[i:i + 4])[0]
        if -pos <= a < size:
            rel = a - pos if a >= 0 else a + size
            out[i:i + 4] = struct.pack('<I', rel & 0xFFFFFFFF)
        i += 4
        pos += 5
    return out, start + len(out)


def case(name, size, blocks):
    """blocks: one list of uncompressed blocks per call; the first call carries the header."""
    pieces, expected, position = [], bytearray(), 0
    pad = 0
    for call, datas in enumerate(blocks):
        w = Bits()
        w.pad = pad
        if call == 0:
            if size:
                w.put(1, 1)
                w.put(size >> 16, 16)
                w.put(size & 0xFFFF, 16)
            else:
                w.put(0, 1)
        raw = bytearray()
        for data in datas:
            w.uncompressed(data)
            raw += data
        pad = w.pad
        out, position = translate(raw, position, size, True)
        expected += out
        pieces.append(w.out.hex() + ':' + str(len(raw)))
    print(name, 16, *pieces, expected.hex())


def e8(value):
    return b'\xe8' + struct.pack('<i', value)


SIZE = 12000000
body = b'ab' + e8(100) + b'c' + e8(-3) + e8(SIZE) + e8(-10) + b'\xe8\xe8\0\0\0' + e8(7) + b'0123456789'
case('off', 0, [[body]])
case('one_call', SIZE, [[body]])
case('last_ten_bytes', SIZE, [[b'x' * 20 + e8(50) + b'yyyyy']])
case('short_calls_only_count', SIZE, [[e8(9)[:4]], [b'zz'], [b'q' + e8(300) + b'r' * 12]])
case('seven_bytes', SIZE, [[b'\xe8\x10\0\0\0ab'] * 1, [e8(1) + b'!' * 11]])
case('negative_reach', SIZE, [[b'pad' * 3], [e8(-5) + e8(-20) + b'.' * 10]])
case('two_blocks_one_call', SIZE, [[b'odd' + e8(40), e8(44) + b'even' + b'-' * 10]])
