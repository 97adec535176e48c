#!/usr/bin/env python3
"""Writes the books of this folder, each small on disk and costly to import (run here):

- big-page.epub: one XHTML page of 16 MiB (five paragraphs of prose over and over, a numbered
  heading every 200 paragraphs), deflated by the ePub's own ZIP.
- fragment-pages.zip: fragment-pages.chm, a help file of PAGES pages of 8 bytes each
  ("<p>a</p>", no line end), stored in the CHM's compressed section as uncompressed LZX blocks
  (the layout of ../chm/budget/make.py, whose writer this script uses), deflated in a ZIP: the
  CHM's directory of names is not compressed by the CHM itself.
- progressive-picture.epub: a short chapter and the picture it shows (beside it, at the root of
  the archive as every member here), a progressive JPEG of 8192 x 8192 pixels of one colour (cjpeg -progressive -optimize -quality 85 of a PPM written
  here; libjpeg-turbo 2.1.5), deflated by the ePub's ZIP.
- room-picture.epub: the same with a picture of 3200 x 3200 pixels, whose check holds some 31 MB
  of coefficients: within the check's own limit, past the room a small ceiling leaves.

Needs Python 3 and cjpeg (Debian's libjpeg-turbo-progs).
"""
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'chm', 'budget'))
import make as chm_budget  # noqa: E402  (the CHM layout of that folder)

PAGES = 50000
BIG_PAGE = 16 << 20
PICTURE_SIDE = 8192
ROOM_PICTURE_SIDE = 3200

CONTAINER = ('<?xml version="1.0"?>\n'
             '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles><rootfile full-path="content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')

PROSE = [
    'The river ran low that summer, and the boats lay on the mud below the mill like tired animals.',
    'Nobody in the village could remember a drier year; the old men said so, and the young ones '
    'believed them, for once.',
    'In the evenings the <i>ferryman</i> sat on his upturned boat and counted the stones that the '
    'water had given back.',
    'Some of them, he said, had names; he had known them as a boy, when they lay deep and green '
    'under the current.',
    'The miller\'s daughter brought him bread and asked what the stones were called, and he told '
    'her <b>every one</b>.',
]


def member(name):
    """A member's entry with a fixed date: the same script writes the same bytes."""
    return zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))


def epub(path, members):
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(member('mimetype'), 'application/epub+zip')
        z.writestr(member('META-INF/container.xml'), CONTAINER, zipfile.ZIP_DEFLATED)
        for name, data in members:
            z.writestr(member(name), data, zipfile.ZIP_DEFLATED, compresslevel=9)


def package(manifest, spine):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Shape</dc:title>'
            '<dc:language>en</dc:language></metadata>'
            '<manifest>' + manifest + '</manifest><spine>' + spine + '</spine></package>')


def page_head(title):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            '<head><title>' + title + '</title></head><body>\n')


def big_page():
    head = page_head('The dry year')
    tail = '</body></html>\n'
    parts = [head]
    size = len(head) + len(tail)
    n = 0
    while True:
        piece = ''
        if n % 200 == 0:
            piece += '<h2>Chapter %d</h2>\n' % (n // 200 + 1)
        piece += '<p>%s</p>\n' % PROSE[n % len(PROSE)]
        if size + len(piece) > BIG_PAGE:
            break
        parts.append(piece)
        size += len(piece)
        n += 1
    parts.append(tail)
    text = ''.join(parts).encode()
    return text + b' ' * (BIG_PAGE - len(text))  # blanks before the end: exactly 16 MiB


def write_big_page():
    epub(os.path.join(HERE, 'big-page.epub'), [
        ('content.opf', package('<item id="p" href="page.xhtml" media-type="application/xhtml+xml"/>',
                                      '<itemref idref="p"/>')),
        ('page.xhtml', big_page()),
    ])


def write_fragment_pages():
    page = b'<p>a</p>'
    data = page * PAGES
    content, starts = chm_budget.stored_stream(data)
    pages = [('p%05d.htm' % i, len(page) * i, len(page)) for i in range(PAGES)]
    chm = chm_budget.chm(content, starts, len(data), 2, pages)
    with zipfile.ZipFile(os.path.join(HERE, 'fragment-pages.zip'), 'w') as z:
        z.writestr(member('fragment-pages.chm'), chm, zipfile.ZIP_DEFLATED, compresslevel=9)


def progressive_jpeg(side=PICTURE_SIDE):
    with tempfile.TemporaryDirectory() as folder:
        ppm = os.path.join(folder, 'flat.ppm')
        with open(ppm, 'wb') as f:
            f.write(b'P6\n%d %d\n255\n' % (side, side))
            row = bytes([200, 180, 150]) * side
            for _ in range(side):
                f.write(row)
        return subprocess.run(['cjpeg', '-progressive', '-optimize', '-quality', '85', ppm],
                              check=True, stdout=subprocess.PIPE).stdout


def write_progressive_picture(name='progressive-picture.epub', side=PICTURE_SIDE):
    chapter = page_head('The picture') + '<p>Below is the picture.</p><p><img src="flat.jpg" alt="flat"/></p>' \
        + '<p>Above is the picture.</p></body></html>\n'
    epub(os.path.join(HERE, name), [
        ('content.opf', package('<item id="c" href="chapter.xhtml" media-type="application/xhtml+xml"/>'
                                      '<item id="j" href="flat.jpg" media-type="image/jpeg"/>',
                                      '<itemref idref="c"/>')),
        ('chapter.xhtml', chapter.encode()),
        ('flat.jpg', progressive_jpeg(side)),
    ])


if __name__ == '__main__':
    write_big_page()
    write_fragment_pages()
    write_progressive_picture()
    write_progressive_picture('room-picture.epub', ROOM_PICTURE_SIDE)
