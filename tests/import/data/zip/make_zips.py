#!/usr/bin/env python3
# Makes the ZIP archives of the archive import tests with Python's zipfile (Debian 12's
# python3 3.11); run it in this folder: python3 make_zips.py. Fixed dates keep the bytes the same.
import io
import struct
import zlib
import zipfile

DATE = (2020, 1, 2, 3, 4, 6)


def make(members, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = compression
            z.writestr(info, data)
    return out.getvalue()


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


TEXT = b"One short text of a book.\n"
write("book.zip", make([("text.txt", TEXT)]))
write("paths.zip", make([("dir/", b""), ("dir/sub/", b""), ("dir/sub/x.fb2", b"<FictionBook/>\n")]))
write("cases.zip", make([("x.txt", b"lower\n"), ("X.TXT", b"upper\n"), ("other.txt", b"other\n")]))
write("one-in-folder.zip", make([("dir/x.txt", b"in a folder\n")]))
write("three.zip", make([("a.txt", b"first\n"), ("b.txt", b"second\n"), ("c.txt", b"third\n")]))
write("folders-only.zip", make([("dir/", b""), ("dir/sub/", b"")]))
# Two archives of one name from two folders, each with a text of its own.
write("nested.zip", make([("a/inner.zip", make([("a.txt", b"from a\n")])),
                          ("b/inner.zip", make([("b.txt", b"from b\n")]))], zipfile.ZIP_STORED))
# Ten levels: level1.zip holds level2.zip ... level10.zip holds deepest.txt.
inner = make([("deepest.txt", b"ten levels down\n")])
for level in range(10, 1, -1):
    inner = make([("level%d.zip" % level, inner)], zipfile.ZIP_STORED)
    if level == 2:
        write("level1.zip", inner)
# A member named as the archive: the tests put the archive's own bytes in its place.
write("self.zip", make([("self.zip", TEXT)]))
# One local header and its data under twenty central entries (book-01.txt ... book-20.txt), the
# first of them its own name: one piece of data named twenty times, written byte by byte.
SHARED_TEXT = b"The one text of this archive, under every name.\n" * 40
coder = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = coder.compress(SHARED_TEXT) + coder.flush()
crc = zlib.crc32(SHARED_TEXT)
names = [b"book-%02d.txt" % n for n in range(1, 21)]
local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(packed), len(SHARED_TEXT),
                                    len(names[0]), 0) + names[0] + packed
central = b"".join(b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, 8, 0, 0x21, crc, len(packed),
                                               len(SHARED_TEXT), len(name), 0, 0, 0, 0, 0, 0) + name
                   for name in names)
write("shared.zip", local + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(names), len(names),
                                                                  len(central), len(local), 0))
