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
# first of them its own name: one piece of data named twenty times; then a member of its own,
# book-21.txt. Written byte by byte.
def local_and_central(name, text, offset):
    coder = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = coder.compress(text) + coder.flush()
    crc = zlib.crc32(text)
    local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(packed), len(text), len(name),
                                        0) + name + packed
    central = b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, 8, 0, 0x21, crc, len(packed), len(text),
                                          len(name), 0, 0, 0, 0, 0, offset) + name
    return local, central


SHARED_TEXT = b"The one text of this archive, under every name.\n" * 40
names = [b"book-%02d.txt" % n for n in range(1, 21)]
local, _ = local_and_central(names[0], SHARED_TEXT, 0)
central = b"".join(local_and_central(name, SHARED_TEXT, 0)[1] for name in names)
own_local, own_central = local_and_central(b"book-21.txt", b"A text of its own, after the twenty names.\n", len(local))
body = local + own_local
central += own_central
write("shared.zip", body + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 21, 21, len(central), len(body), 0))
# The same twenty names with no member after them: one book, under the first name, and nineteen
# names passed over; with one member to import, the import asks nothing.
only = b"".join(local_and_central(name, SHARED_TEXT, 0)[1] for name in names)
write("shared-names.zip", local + only + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 20, 20, len(only), len(local), 0))
# An empty member, "empty.txt", under 5,000 more central entries, then a book of its own
# ("book.txt"), in an archive that a second one holds (deflated, which packs the 5,000 like
# entries to a few KB): the names of the empty member are passed over, the book is read.
empty_local, empty_central = local_and_central(b"empty.txt", b"", 0)
aliases = b"".join(local_and_central(b"empty-%05d.txt" % n, b"", 0)[1] for n in range(1, 5001))
book_local, book_central = local_and_central(b"book.txt", b"The book after the many names.\n" * 20, len(empty_local))
body = empty_local + book_local
central = empty_central + aliases + book_central
inner = body + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 5002, 5002, len(central), len(body), 0)
write("aliases-then-book.zip", make([("aliases.zip", inner)]))
# Three texts, one of which has no name (its name's length 0 in its local header and its central
# entry): the second, the last, and the first, whose name is "\0a.txt" (a name that begins with a
# zero byte). The other two are imported, and the nameless one is a damaged member's line.
def with_nameless(names):
    body, central = b"", b""
    for name, text in zip(names, [b"The first text.\n", b"The second text.\n", b"The third text.\n"]):
        local, entry = local_and_central(name, text, len(body))
        body += local
        central += entry
    return body + central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 3, 3, len(central), len(body), 0)


write("nameless-middle.zip", with_nameless([b"a.txt", b"", b"c.txt"]))
write("nameless-last.zip", with_nameless([b"a.txt", b"b.txt", b""]))
write("nameless-first.zip", with_nameless([b"\0a.txt", b"b.txt", b"c.txt"]))
