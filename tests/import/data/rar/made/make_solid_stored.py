#!/usr/bin/env python3
# Writes the RAR 2.9 archives of the second reader's tests, all members stored (method m0), every
# member after the first marked as solid (file header flag 0x0010), so that libarchive, which reads
# no solid RAR 4 archive past its first member, leaves the rest to lsar and unar:
#   solid-300.rar          300 members book-001.txt .. book-300.txt, each "Book N" and a line
#   solid-listed-1gib.rar  a.txt, then b.txt whose header lists 1 GiB unpacked over 10 bytes stored
#   solid-nameless.rar     a.txt, a member whose name begins with a zero byte, c.txt, d.txt
# and one archive whose members are not marked as solid, which libarchive reads whole:
#   nameless.rar           a.txt, a member whose name is empty (length 0), c.txt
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
    name = name if isinstance(name, bytes) else name.encode('ascii')
    unpacked = len(data) if listed_size is None else listed_size
    body = struct.pack('<IIBIIBBHI', len(data), unpacked, 3, zlib.crc32(data), DOS_TIME, 29, 0x30, len(name),
                       0o100644) + name
    return block(0x74, 0x8000 | (0x0010 if solid else 0), body) + data


def archive(members, solid):
    out = b'Rar!\x1a\x07\x00' + block(0x73, 0x0008 if solid else 0, b'\x00' * 6)
    for i, m in enumerate(members):
        marked = solid and i > 0
        out += member(*m, solid=marked) if len(m) == 2 else member(m[0], m[1], marked, m[2])
    return out + block(0x7B, 0x4000, b'')


def write(name, members, solid=True):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(archive(members, solid))


write('solid-300.rar', [('book-%03d.txt' % n, b'Book %d\nA line of the book numbered %d.\n' % (n, n))
                        for n in range(1, 301)])
write('solid-listed-1gib.rar', [('a.txt', b'alpha\n'), ('b.txt', b'0123456789', 1 << 30)])
write('solid-nameless.rar', [('a.txt', b'alpha\n'), (b'\0b.txt', b'bravo\n'), ('c.txt', b'charlie\n'),
                             ('d.txt', b'delta\n')])
write('nameless.rar', [('a.txt', b'alpha\n'), (b'', b'bravo\n'), ('c.txt', b'charlie\n')], solid=False)
