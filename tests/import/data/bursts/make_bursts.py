#!/usr/bin/env python3
"""Writes the books of this folder whose one member or item unpacks to most of the import's heap
ceiling, small on disk (run here: python3 make_bursts.py; the tests never run it).

epub-<kind>.epub: an ePub whose one XHTML page is one token of a kind (a word, an attribute
value, a comment, an entity name, a tag name, a data URL), deflated, beside a stored member of
random bytes that nothing names: it raises the book's allowance, which its file's size sets, past
what the page unpacks to. The page is made of 'a' and the token's markup, so it packs near
deflate's best ratio.

lit-one-item.lit: a LIT book of one document, a 64-byte paragraph repeated by LZX matches
(../lit/make_repeats.py's spine_repeats, named once).

chm-one-page.chm: a help file of one page, the start of an HTML page and then 'a' repeated to
its end, LZX matches of the first frame's last letter (../chm/budget/make.py's zero_stream).

The committed books are sized for a ceiling of 128 MiB: pages of 112 MiB, the random member an
eighth of the packed page (it keeps them small in the repository). The LIT's item is decoded
whole before the markup pipeline starts, slowly in a sanitized build: it is sized for a ceiling
of 32 MiB, an item of 28 MiB. With --full FOLDER the script writes the same shapes at the size of
a ceiling of 1 GiB into FOLDER instead (not committed): pages of 896 MiB in ePubs of 1.7 MB (the
random member nine tenths of the packed page) and in a CHM of 1.3 MB, and an item of 896 MiB in a
LIT of 1.2 MB.
"""
import os
import random
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'lit'))
sys.path.insert(0, os.path.join(HERE, '..', 'chm', 'budget'))
import make as chm_budget  # noqa: E402  (the CHM writer of that folder)
import make_repeats  # noqa: E402  (the LIT writer of that folder)

SMALL, SMALL_ITEM, FULL = 112 << 20, 28 << 20, 896 << 20
# The random member's size beside the deflated page's, of the committed and the full books.
SMALL_FILLER, FULL_FILLER = 1 / 8, 0.9

CONTAINER = ('<?xml version="1.0"?>\n'
             '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')
PACKAGE = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>One token</dc:title>'
           '<dc:language>en</dc:language></metadata>'
           '<manifest><item id="page" href="page.xhtml" media-type="application/xhtml+xml"/></manifest>'
           '<spine><itemref idref="page"/></spine></package>')
HEAD = '<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><body>'
TAIL = '</body></html>\n'

# The markup around the token, per kind: (before, letter, after).
KINDS = {
    'word': ('<p>', 'a', '</p>'),
    'attribute': ('<p title="', 'a', '">x</p>'),
    'comment': ('<!--', 'a', '-->'),
    'entity': ('<p>&', 'a', ';</p>'),
    'tag-name': ('<p><', 'a', '>x</p>'),
    'data-url': ('<p><img src="data:image/png;base64,', 'A', '"/></p>'),
}


def member(name):
    """A member's entry with a fixed date: the same script writes the same bytes."""
    return zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))


class Repeated:
    """A page of size bytes: head, before, letter repeated, after, tail; read in pieces."""

    def __init__(self, kind, size):
        before, self.letter, after = KINDS[kind]
        self.head, self.tail = (HEAD + before).encode(), (after + TAIL).encode()
        self.run = size - len(self.head) - len(self.tail)

    def pieces(self, step=1 << 20):
        yield self.head
        for at in range(0, self.run, step):
            yield self.letter.encode() * min(step, self.run - at)
        yield self.tail


def epub(path, kind, size, filler_share):
    page = Repeated(kind, size)
    with zipfile.ZipFile(path, "w", compresslevel=9) as z:
        z.writestr(member('mimetype'), 'application/epub+zip')
        z.writestr(member('META-INF/container.xml'), CONTAINER, zipfile.ZIP_DEFLATED)
        z.writestr(member('content.opf'), PACKAGE, zipfile.ZIP_DEFLATED)
        info = member('page.xhtml')
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, 'w', force_zip64=False) as out:
            for piece in page.pieces():
                out.write(piece)
        packed = z.getinfo('page.xhtml').compress_size
        rng = random.Random(kind)
        filler = rng.randbytes(int(packed * filler_share))
        z.writestr(member('filler.bin'), filler, zipfile.ZIP_STORED)


def lit(path, size):
    with open(path, 'wb') as f:
        f.write(make_repeats.spine_repeats(size, 1))


def chm(path, size):
    head = (HEAD + '<p>').encode()
    first = head + b'a' * (chm_budget.FRAME - len(head))
    content, starts = chm_budget.zero_stream(size, 64, first, ord('a'))
    with open(path, 'wb') as f:
        f.write(chm_budget.chm(content, starts, size, 64, [('page.htm', 0, size)]))


def write(folder, size, item_size, filler_share):
    for kind in KINDS:
        epub(os.path.join(folder, 'epub-%s.epub' % kind), kind, size, filler_share)
    lit(os.path.join(folder, 'lit-one-item.lit'), item_size)
    chm(os.path.join(folder, 'chm-one-page.chm'), size)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--full':
        write(sys.argv[2], FULL, FULL, FULL_FILLER)
    else:
        write(HERE, SMALL, SMALL_ITEM, SMALL_FILLER)


if __name__ == '__main__':
    main()
