#!/usr/bin/env python3
"""Makes the help files of this folder: small CHM files whose directory names one piece of the
compressed stream many times.

- one-page-512-names.chm: one page (page.htm beside this script) in the compressed section,
  listed 512 times under the names p000.htm .. p511.htm, each entry the same offset and length.
- zeros-24-pages-one-range.chm: a stream of 4 MiB of zero bytes (two reset intervals of 2 MiB,
  verbatim blocks of one literal and long matches), listed as 24 pages p00.htm .. p23.htm that
  each name the whole stream.
- zeros-8-pages-overlapping.chm: a stream of 8 MiB of zero bytes (four intervals), listed as 8
  pages p0.htm .. p7.htm; page i starts i bytes into the stream and runs to its end, so no two
  name the same range and each starts in the first interval.

Run from this folder: python3 make.py. With --full FOLDER it writes larger files into FOLDER
instead (a 1 MiB page under 512 names, 24 pages over 32 MiB of zeros, 8 pages over 8 MiB of
zeros), which bench/repeated_data_bench.cpp imports; those are not committed.

The layout: header (version 3), directory header, one listing chunk (PMGL), then the stored
section: reset table, control data, the LZX content. The control data gives a window of 64 KiB
and a reset interval of 64 x 32768 bytes, so an interval is 64 blocks of 32768 bytes (2 MiB); the
text page's stream uses a reset interval of 2 x 32768 bytes, as small help files do.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FRAME = 32768


class Bits:
    """LZX bits: 16-bit little-endian words filled from their top bit."""

    def __init__(self):
        self.out = bytearray()
        self.word = 0
        self.held = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.word = ((self.word << 1) | ((value >> i) & 1)) & 0xFFFF
            self.held += 1
            if self.held == 16:
                self.out += struct.pack('<H', self.word)
                self.word = 0
                self.held = 0

    def align(self):
        if self.held:
            self.put(0, 16 - self.held)


def canonical_codes(lengths):
    """Canonical Huffman codes of {symbol: length}: by length, then by symbol."""
    codes = {}
    code = 0
    for length in range(1, 17):
        for symbol in sorted(s for s, n in lengths.items() if n == length):
            codes[symbol] = (code, length)
            code += 1
        code <<= 1
    return codes


def put_lengths(bits, lengths, first, last):
    """Code lengths of symbols first..last-1 (all old lengths 0) through a pretree of their own."""
    wanted = sorted({(17 - lengths.get(s, 0)) % 17 for s in range(first, last)})
    while len(wanted) < 2:  # a complete pretree needs two symbols at least
        wanted.append(16 if wanted[0] != 16 else 15)
    # lengths 1, 2, ..., n-1, n-1: a complete code
    pre_lengths = {s: min(i + 1, len(wanted) - 1) for i, s in enumerate(wanted)}
    for s in range(20):
        bits.put(pre_lengths.get(s, 0), 4)
    pre = canonical_codes(pre_lengths)
    for s in range(first, last):
        code, n = pre[(17 - lengths.get(s, 0)) % 17]
        bits.put(code, n)


def zero_stream(size):
    """LZX content of `size` zero bytes (a multiple of the 2 MiB interval): for each interval the
    stream header and one verbatim block; each frame a literal zero, 127 matches of 257 bytes and
    one of 128 bytes at the last offset (1). Returns the content and the start of each frame."""
    interval = 64 * FRAME
    assert size % interval == 0
    main = {0: 1, 256 + 7: 1}  # literal 0; slot 0 (offset R0), length header 7
    length = {248: 1, 119: 2, 0: 2}  # 7 + 248 + 2 = 257, 7 + 119 + 2 = 128; symbol 0 unused
    main_codes, length_codes = canonical_codes(main), canonical_codes(length)
    bits = Bits()
    starts = []
    for frame in range(size // FRAME):
        starts.append(len(bits.out))
        if frame % 64 == 0:
            bits.put(0, 1)  # no call translation
            bits.put(1, 3)  # verbatim
            bits.put(interval >> 8, 16)
            bits.put(interval & 255, 8)
            put_lengths(bits, main, 0, 256)
            put_lengths(bits, main, 256, 256 + 8 * 32)  # window 2^16: 32 position slots
            put_lengths(bits, length, 0, 249)
        bits.put(*main_codes[0])
        for n in [248] * 127 + [119]:
            bits.put(*main_codes[256 + 7])
            bits.put(*length_codes[n])
        bits.align()
    return bytes(bits.out), starts


def stored_stream(data):
    """LZX content of `data` as uncompressed blocks, one a frame, a stream header every 64 KiB."""
    out = bytearray()
    starts = []
    for at in range(0, max(len(data), 1), FRAME):
        starts.append(len(out))
        piece = data[at:at + FRAME]
        bits = Bits()
        if at % 65536 == 0:
            bits.put(0, 1)
        bits.put(3, 3)
        bits.put(len(piece) >> 8, 16)
        bits.put(len(piece) & 255, 8)
        bits.put(0, 16 - bits.held)  # 1 to 16 pad bits
        out += bits.out + struct.pack('<III', 1, 1, 1) + piece
        if len(piece) & 1:
            out += b'\0'
    return bytes(out), starts


def encoded_integer(value):
    out = bytearray([value & 0x7F])
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def entry(name, section, offset, length):
    raw = name.encode()
    return encoded_integer(len(raw)) + raw + encoded_integer(section) + encoded_integer(offset) + encoded_integer(length)


def chm(content, starts, stream_length, reset_units, pages):
    """A CHM file: the stream's content and frame starts, its length, the reset interval in
    32768-byte units, and the pages as (name, offset, length) of the compressed section."""
    reset_table = struct.pack('<IIIIQQQ', 2, len(starts), 8, 40, stream_length, len(content), FRAME)
    reset_table += b''.join(struct.pack('<Q', s) for s in starts)
    control = struct.pack('<I', 6) + b'LZXC' + struct.pack('<IIII', 2, reset_units, 2, 0)
    section0 = bytearray()
    listing = []
    for name, data in [('::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/'
                        'InstanceData/ResetTable', reset_table),
                       ('::DataSpace/Storage/MSCompressed/ControlData', control),
                       ('::DataSpace/Storage/MSCompressed/Content', content)]:
        listing.append(entry(name, 0, len(section0), len(data)))
        section0 += data
    listing += [entry('/' + name, 1, offset, length) for name, offset, length in pages]
    entries = b''.join(listing)
    chunk_size = 4096
    while chunk_size < 20 + len(entries):
        chunk_size *= 2
    chunk = b'PMGL' + struct.pack('<IIIi', chunk_size - 20 - len(entries), 0, 0, -1) + entries
    chunk += b'\0' * (chunk_size - len(chunk))
    directory = b'ITSP' + struct.pack('<IIIIIIIi', 1, 84, 0, chunk_size, 2, 0, 0, 0)
    directory += b'\0' * (84 - len(directory)) + chunk
    header = b'ITSF' + struct.pack('<II', 3, 96) + b'\0' * 60
    header += struct.pack('<QQQ', 96, len(directory), 96 + len(directory))
    return header + directory + bytes(section0)


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    full = len(sys.argv) == 3 and sys.argv[1] == '--full'
    folder = sys.argv[2] if full else HERE
    with open(os.path.join(HERE, 'page.htm'), 'rb') as f:
        page = f.read()
    if full:  # the page's paragraph repeated to 1 MiB
        body = page[page.index(b'<p>'):page.index(b'</p>') + 4]
        head, tail = page[:page.index(b'<p>')], page[page.index(b'</p>') + 4:]
        page = head + body * ((1 << 20) // len(body)) + tail
    content, starts = stored_stream(page)
    write(folder, 'one-page-512-names.chm',
          chm(content, starts, len(page), 2, [('p%03d.htm' % i, 0, len(page)) for i in range(512)]))

    size = (32 if full else 4) << 20
    content, starts = zero_stream(size)
    write(folder, 'zeros-24-pages-one-range.chm',
          chm(content, starts, size, 64, [('p%02d.htm' % i, 0, size) for i in range(24)]))

    size = 8 << 20
    content, starts = zero_stream(size)
    write(folder, 'zeros-8-pages-overlapping.chm',
          chm(content, starts, size, 64, [('p%d.htm' % i, i, size - i) for i in range(8)]))


if __name__ == '__main__':
    main()
