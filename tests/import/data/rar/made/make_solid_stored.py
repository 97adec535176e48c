#!/usr/bin/env python3
# Writes the RAR 2.9 archives of the second reader's tests, all members stored (method m0), every
# member after the first marked as solid (file header flag 0x0010), so that libarchive, which reads
# no solid RAR 4 archive past its first member, leaves the rest to lsar and unar:
#   solid-300.rar          300 members book-001.txt .. book-300.txt, each "Book N" and a line
#   solid-listed-1gib.rar  a.txt, then b.txt whose header lists 1 GiB unpacked over 10 bytes stored
# Run: python3 make_solid_stored.py (writes beside itself).
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_TIME = (2020 - 1980) << 25 | 1 << 21 | 2 << 16 | 3 << 11 | 4 << 5  # 2020-01-02 03:04:00


def block(head_type, flags, body):
    head = struct.pack('<BHH', head_type, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(head) & 0xFFFF) + head


def member(name, data, solid, listed_size=None):
    name = name.encode('ascii')
    unpacked = len(data) if listed_size is None else listed_size
    body = struct.pack('<IIBIIBBHI', len(data), unpacked, 3, zlib.crc32(data), DOS_TIME, 29, 0x30, len(name),
                       0o100644) + name
    return block(0x74, 0x8000 | (0x0010 if solid else 0), body) + data


def archive(members):
    out = b'Rar!\x1a\x07\x00' + block(0x73, 0x0008, b'\x00' * 6)
    for i, m in enumerate(members):
        out += member(*m, solid=i > 0) if len(m) == 2 else member(m[0], m[1], i > 0, m[2])
    return out + block(0x7B, 0x4000, b'')


def write(name, members):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(archive(members))


write('solid-300.rar', [('book-%03d.txt' % n, b'Book %d\nA line of the book numbered %d.\n' % (n, n))
                        for n in range(1, 301)])
write('solid-listed-1gib.rar', [('a.txt', b'alpha\n'), ('b.txt', b'0123456789', 1 << 30)])
