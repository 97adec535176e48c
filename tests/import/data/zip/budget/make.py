#!/usr/bin/env python3
"""Makes the ZIP archives of this folder: small files that unpack, at one level or through
nested archives, to far more than their own size, and one ordinary zipped FictionBook.

- three-levels-200mib.zip: a ZIP holding a ZIP holding a ZIP (level2.zip, level3.zip) holding
  book.html, 200 MiB of HTML (one short paragraph line repeated). Deflate's output of a repeated
  line repeats too, so each level packs the one below it again.
- four-levels-8-copies.zip: a ZIP of 8 copies of a ZIP (shelf0.zip .. shelf7.zip), each of 8
  copies of a ZIP (volume*.zip), each of 8 copies of a ZIP (part*.zip), each of 8 HTML books of
  1000 KiB (book0.html .. book7.html, as above): 4096 books, 4000 MiB in all, under the 4 GiB
  that one archive may unpack.
- long-runs-16mib.fb2.zip: one member, long.fb2, a FictionBook of 16 MiB whose sections each hold
  one paragraph of 4000 letters "a", packed about 730 times: more than half of deflate's best.
- one-line-24mib.txt.zip: one member, long.txt, 24 MiB of plain text (one line repeated), packed
  about 340 times.
- pandoc-writer.fb2.zip: ../../books/pandoc-writer.fb2, a real book, zipped as such books travel.

Run from this folder: python3 make.py. Python's zipfile and zlib (Debian 12: python3 3.11, zlib
1.2.13) at level 9, with a fixed date so that the bytes stay the same. With --full FOLDER it
writes one-section-200mib.fb2.zip into FOLDER instead (not committed, 712 KB): long.fb2, a
FictionBook of 200 MiB whose body repeats one section of one paragraph of about 100 bytes,
packed about 290 times, as FictionBook files travel zipped.
"""
import io
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2020, 1, 2, 3, 4, 6)
MIB = 1 << 20


def zipped(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


LINE = b"<p>A line of the book.</p>\n"


def html(size):
    return b"<html><body>\n" + LINE * (size // len(LINE)) + b"</body></html>\n"


def fb2(size, section):
    head = (b'<?xml version="1.0" encoding="utf-8"?>\n'
            b'<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><description><title-info>'
            b'<book-title>Long</book-title></title-info></description><body>\n')
    return head + section * ((size - len(head)) // len(section)) + b"</body></FictionBook>\n"


def committed():
    level3 = zipped([("book.html", html(200 * MIB))])
    level2 = zipped([("level3.zip", level3)])
    write(HERE, "three-levels-200mib.zip", zipped([("level2.zip", level2)]))

    part = zipped([("book%d.html" % i, html(1000 * 1024)) for i in range(8)])
    volume = zipped([("part%d.zip" % i, part) for i in range(8)])
    shelf = zipped([("volume%d.zip" % i, volume) for i in range(8)])
    write(HERE, "four-levels-8-copies.zip", zipped([("shelf%d.zip" % i, shelf) for i in range(8)]))

    runs = b"<section><p>" + b"a" * 4000 + b"</p></section>\n"
    write(HERE, "long-runs-16mib.fb2.zip", zipped([("long.fb2", fb2(16 * MIB, runs))]))

    line = b"A line of a long plain text, the same line again and again.\n"
    write(HERE, "one-line-24mib.txt.zip", zipped([("long.txt", line * (24 * MIB // len(line)))]))

    with open(os.path.join(HERE, "..", "..", "books", "pandoc-writer.fb2"), "rb") as f:
        write(HERE, "pandoc-writer.fb2.zip", zipped([("pandoc-writer.fb2", f.read())]))


def full(folder):
    section = b"<section><p>bravo hotel alpha india echo golf juliet charlie delta foxtrot.</p></section>\n"
    write(folder, "one-section-200mib.fb2.zip", zipped([("long.fb2", fb2(200 * MIB, section))]))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--full":
        full(sys.argv[2])
    else:
        committed()
