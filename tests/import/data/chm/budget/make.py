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
- chain-64-pages.chm: one reset interval of 8 MiB: a first frame of HTML (its code page named
  in its head) whose paragraphs link c01.htm .. c63.htm, then blanks; listed as 64 pages
  c00.htm .. c63.htm, page i the range
  from the stream's start to i bytes before its end, so that every page links the next one.
  "#WINDOWS" names c00.htm as the index page, whose links are followed.
- overlapping-1000-pages.chm: 64 KiB of HTML paragraphs (uncompressed blocks), listed as 1,000
  pages p000.htm .. p999.htm; page i starts 64 x i bytes into the stream and runs to its end.
- one-picture-2000-names.chm: a PNG picture of 96 x 96 pixels of noise (some 28 KB, made here)
  stored once in the uncompressed section and listed under 2,000 names i0000.png .. i1999.png;
  one page, pictures.htm, shows each name once.
- interval-64mib.chm: page.htm in a stream whose control data states a reset interval of
  2048 x 32768 bytes: one interval of the stream is 64 MiB, decoded into one buffer.
- strings-24mib.chm: "#STRINGS" is 24 MiB of the letter a in the compressed section, with no
  terminator, and "#WINDOWS" reads it as wide strings; page.htm is the first 4 KiB of the same
  letters.

With --seed FOLDER it writes the fuzz target's seeds of long runs of one thing into FOLDER
(fuzz/corpus/chm_file/): one page of 4 MiB in one reset interval, its head and one unit stored,
then the unit repeated by matches at the unit's distance: run-blanks.chm (a paragraph of blanks),
run-entity.chm ("&amp;"), run-tag.chm ("<b>") and run-attribute.chm (one tag of " class=x").

Run from this folder: python3 make.py. With --full FOLDER it writes larger files into FOLDER
instead (a 1 MiB page under 512 names, 24 pages over 32 MiB of zeros, 8 pages over 8 MiB of
zeros, one-picture-5000-names.chm; the chain and the 1,000 pages as they are), which
bench/repeated_data_bench.cpp imports; those are not committed.

The layout: header (version 3), directory header, one listing chunk (PMGL), then the stored
section: reset table, control data, the LZX content. The control data gives a window of 64 KiB
and a reset interval of 64 x 32768 bytes, so an interval is 64 blocks of 32768 bytes (2 MiB); the
text page's stream uses a reset interval of 2 x 32768 bytes, as small help files do.
"""
import os
import struct
import sys
import zlib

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


def zero_stream(size, interval_frames=64, first_frame=None, fill=0):
    """LZX content of `size` bytes (whole intervals of interval_frames frames): first_frame (one
    frame, ending in the fill byte) when given, then fill bytes (zeros by default). For each
    interval the stream header and one verbatim block, to the interval's end; in the first interval
    an uncompressed block of first_frame comes before it. Each verbatim frame is a literal fill
    byte, 127 matches of 257 bytes and one of 128 bytes at the last offset (1). Returns the content
    and the start of each frame."""
    interval = interval_frames * FRAME
    assert size % interval == 0
    main = {fill: 1, 256 + 7: 1}  # the literal; slot 0 (offset R0), length header 7
    length = {248: 1, 119: 2, 0: 2}  # 7 + 248 + 2 = 257, 7 + 119 + 2 = 128; symbol 0 unused
    main_codes, length_codes = canonical_codes(main), canonical_codes(length)
    bits = Bits()
    starts = []
    for frame in range(size // FRAME):
        starts.append(len(bits.out))
        in_interval = frame % interval_frames
        if in_interval == 0:
            bits.put(0, 1)  # no call translation
        if frame == 0 and first_frame is not None:
            assert len(first_frame) == FRAME and first_frame[-1] == fill
            bits.put(3, 3)  # uncompressed
            bits.put(FRAME >> 8, 16)
            bits.put(FRAME & 255, 8)
            bits.put(0, 16 - bits.held)  # 1 to 16 pad bits
            bits.out += struct.pack('<III', 1, 1, 1) + first_frame
            continue
        if in_interval == 0 or (frame == 1 and first_frame is not None):
            block = interval - in_interval * FRAME
            bits.put(1, 3)  # verbatim
            bits.put(block >> 8, 16)
            bits.put(block & 255, 8)
            put_lengths(bits, main, 0, 256)
            put_lengths(bits, main, 256, 256 + 8 * 32)  # window 2^16: 32 position slots
            put_lengths(bits, length, 0, 249)
        bits.put(*main_codes[fill])
        for n in [248] * 127 + [119]:
            bits.put(*main_codes[256 + 7])
            bits.put(*length_codes[n])
        bits.align()
    return bytes(bits.out), starts


def frame_lengths(n):
    """Match lengths of 9 to 257 bytes that sum to n (n >= 9): matches of 257 and the rest."""
    out = [257] * (n // 257)
    rest = n % 257
    if rest and rest < 9:
        out[-1:] = [129, 128 + rest]
    elif rest:
        out.append(rest)
    return out


def unit_stream(head, unit, size):
    """LZX content of `size` bytes in one reset interval: head and one unit in an uncompressed
    block whose header sets the repeated offset to the unit's length, then one verbatim block of
    matches at that offset, within each frame. Returns the content and the start of each frame."""
    stored = head + unit
    assert size % FRAME == 0 and len(stored) + 9 <= FRAME
    frames = [frame_lengths(FRAME - len(stored))] + [frame_lengths(FRAME)] * (size // FRAME - 1)
    symbols = sorted({n - 9 for lengths in frames[:2] for n in lengths})
    length = {symbols[0]: 1}
    for k, symbol in enumerate(symbols[1:]):
        length[symbol] = 1 + min(k + 1, len(symbols) - 2) if len(symbols) > 2 else 2
    if len(symbols) == 2:
        length[249 - 1 if 248 not in length else 0] = 2  # an unused symbol completes the code
    main = {0: 1, 256 + 7: 1}  # slot 0 (offset R0), length header 7; literal 0 unused
    main_codes, length_codes = canonical_codes(main), canonical_codes(length)
    bits = Bits()
    bits.put(0, 1)  # no call translation
    bits.put(3, 3)  # uncompressed
    bits.put(len(stored) >> 8, 16)
    bits.put(len(stored) & 255, 8)
    bits.put(0, 16 - bits.held)
    bits.out += struct.pack('<III', len(unit), len(unit), len(unit)) + stored + b'\0' * (len(stored) & 1)
    bits.put(1, 3)  # verbatim, to the end
    bits.put((size - len(stored)) >> 8, 16)
    bits.put((size - len(stored)) & 255, 8)
    put_lengths(bits, main, 0, 256)
    put_lengths(bits, main, 256, 256 + 8 * 32)  # window 2^16: 32 position slots
    put_lengths(bits, length, 0, 249)
    starts = []
    for k, lengths in enumerate(frames):
        starts.append(0 if k == 0 else len(bits.out))
        for n in lengths:
            bits.put(*main_codes[256 + 7])
            bits.put(*length_codes[n - 9])
        bits.align()
    return bytes(bits.out), starts


def seeds(folder):
    size = 4 << 20
    for name, head, unit in (('run-blanks.chm', b'<html><body><p>a', b' '),
                             ('run-entity.chm', b'<html><body><p>', b'&amp;'),
                             ('run-tag.chm', b'<html><body><p>', b'<b>'),
                             ('run-attribute.chm', b'<html><body><p', b' class=x')):
        content, starts = unit_stream(head, unit, size)
        write(folder, name, chm(content, starts, size, size // FRAME, [('run.htm', 0, size)]))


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


def chm(content, starts, stream_length, reset_units, pages, stored=()):
    """A CHM file: the stream's content and frame starts, its length, the reset interval in
    32768-byte units, the pages as (name, offset, length) of the compressed section, and the
    objects of the uncompressed section as (names, data), each listed under all its names."""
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
    for names, data in stored:
        listing += [entry('/' + name, 0, len(section0), len(data)) for name in names]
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


def windows_naming(index):
    """"#WINDOWS" and "#STRINGS" whose first window names no contents file and `index` as its
    index page, in 8-bit strings."""
    strings = b'\0title\0' + index.encode() + b'\0'
    windows = bytearray(116)
    struct.pack_into('<II', windows, 0, 1, 116 - 8)
    struct.pack_into('<I', windows, 8 + 20, 1)  # the title
    struct.pack_into('<I', windows, 8 + 96, 0)  # contents: the empty string
    struct.pack_into('<I', windows, 8 + 100, 7)  # the index page
    return [(['#WINDOWS'], bytes(windows)), (['#STRINGS'], strings)]


def noise_png(width, height):
    """A PNG of RGB noise (a fixed sequence), which deflate cannot shrink."""
    state = 12345
    rows = bytearray()
    for _ in range(height):
        rows.append(0)
        for _ in range(3 * width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            rows.append(state >> 16 & 255)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b''))


def harbour_paragraphs(size):
    """HTML paragraphs, numbered, to `size` bytes (the last one cut short by blanks)."""
    out = bytearray(b'<html><body>\n')
    n = 0
    while True:
        n += 1
        p = b'<p>Paragraph %d. The keeper climbs the stairs of the Lighthouse before dark.</p>\n' % n
        if len(out) + len(p) + len(b'</body></html>') > size:
            break
        out += p
    out += b'</body></html>'
    return bytes(out) + b' ' * (size - len(out))


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def interval_64mib(page):
    content, starts = stored_stream(page)
    return chm(content, starts, len(page), 2048, [('page.htm', 0, len(page))])


def strings_24mib():
    size = 24 << 20
    content, starts = zero_stream(size, 64, b'a' * FRAME, ord('a'))
    windows = bytearray(116)
    struct.pack_into('<II', windows, 0, 1, 116 - 8)
    struct.pack_into('<I', windows, 8 + 4, 1)  # wide strings; every offset is 0
    return chm(content, starts, size, 64, [('#STRINGS', 0, size), ('page.htm', 0, 4096)],
               [(['#WINDOWS'], bytes(windows))])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--seed':
        seeds(sys.argv[2])
        return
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

    html = b'<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1252">\n'
    html += b'<title>The Lighthouse</title></head><body>\n' + b''.join(b'<p><a href="c%02d.htm">Chapter %d of the Lighthouse</a></p>\n' % (i, i)
                                         for i in range(1, 64)) + b'</body></html>'
    content, starts = zero_stream(size, 256, html + b' ' * (FRAME - len(html)), ord(' '))
    write(folder, 'chain-64-pages.chm',
          chm(content, starts, size, 256, [('c%02d.htm' % i, 0, size - i) for i in range(64)],
              windows_naming('c00.htm')))

    text = harbour_paragraphs(65536)
    content, starts = stored_stream(text)
    write(folder, 'overlapping-1000-pages.chm',
          chm(content, starts, len(text), 2, [('p%03d.htm' % i, 64 * i, len(text) - 64 * i) for i in range(1000)]))

    count = 5000 if full else 2000
    names = ['i%04d.png' % i for i in range(count)]
    page = (b'<html><body><p>Pictures of the Lighthouse</p>\n' +
            b''.join(b'<img src="%s">\n' % name.encode() for name in names) + b'</body></html>')
    content, starts = stored_stream(page)
    write(folder, 'one-picture-%d-names.chm' % count,
          chm(content, starts, len(page), 2, [('pictures.htm', 0, len(page))], [(names, noise_png(96, 96))]))

    if not full:
        with open(os.path.join(HERE, 'page.htm'), 'rb') as f:
            write(folder, 'interval-64mib.chm', interval_64mib(f.read()))
        write(folder, 'strings-24mib.chm', strings_24mib())


if __name__ == '__main__':
    main()
