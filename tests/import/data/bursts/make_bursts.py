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

lit-blank-run.lit: a LIT book of one document: 64 letters, a run of blanks repeated by LZX matches,
64 letters. lit-long-link.lit: a LIT book of one document, one link whose text is one letter
repeated by LZX matches. lit-long-tag-name.lit: the same with one element whose own tag name is
that run of letters, around a word. Each fills 40 MiB, beside a stored entry of random bytes that
nothing names (it raises the book's allowance past the document).

epub-sheet.epub: an ePub of a page of one paragraph of the class "a" and a style sheet of 4 MiB,
the rule ".a{font-weight:bold}" and then the empty rule ".a{}" repeated. lit-sheet.lit: a LIT
book of that page and a sheet of 4 MiB of ".a{}" repeated by LZX matches. epub-link-slashes.epub:
an ePub whose page holds one relative link of 3 Mi letters "a/a/.../a"; epub-link.epub: one of
8 Mi letters "aaa...a". Each beside a member or entry of 32 KiB of random bytes, for a ceiling of
32 MiB.

rtf-picture.zip: an RTF book whose one picture is 24 MiB of the hex digit 0 (a picture of
12 MiB), after a skipped group of random hex digits (they raise the archive's allowance).
palm-record.zip: a PalmDoc book whose one text record is 24 MiB of the letter a, stored, beside a
record of random bytes that its header does not count. text-file.zip: a plain text of random hex
digits and then 24 MiB of the letter a, which the import reads whole. All zipped, for a ceiling of
16 MiB.

chm-one-page.chm: a help file of one page, the start of an HTML page and then 'a' repeated to
its end, LZX matches of the first frame's last letter (../chm/budget/make.py's zero_stream).

The committed books are sized for a ceiling of 128 MiB: pages of 112 MiB, the random member an
eighth of the packed page (it keeps them small in the repository). The LIT's item is decoded
whole before the markup pipeline starts, slowly in a sanitized build: it is sized for a ceiling
of 32 MiB, an item of 28 MiB; the run of blanks and the link are longer than that ceiling. With
--full FOLDER the script writes the same shapes at the size of a ceiling of 1 GiB into FOLDER
instead (not committed): pages of 896 MiB in ePubs of 1.7 MB (the random member nine tenths of the
packed page) and in a CHM of 1.3 MB, an item of 896 MiB in a LIT of 1.2 MB, and a run of blanks, a
link and a tag name of 1 GiB in LITs of 1.4 MB, the style sheets at 128 MiB and the links at
100 Mi letters.
"""
import os
import random
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'lit'))
sys.path.insert(0, os.path.join(HERE, '..', 'chm', 'budget'))
import make as chm_budget  # noqa: E402  (the CHM writer of that folder)
import make_lit  # noqa: E402  (the LIT container and markup of that folder)
import make_repeats  # noqa: E402  (the LIT writer of that folder)

SMALL, SMALL_ITEM, FULL = 112 << 20, 28 << 20, 896 << 20
# The LIT documents of one run, and their random entry's size.
SMALL_RUN, FULL_RUN = 40 << 20, 1 << 30
SMALL_RUN_FILLER, FULL_RUN_FILLER = 32 << 10, 400 << 10
# The RTF picture's hex digits, the PalmDoc record and the plain text (the same in the full set).
PICTURE_DIGITS = TEXT = 24 << 20
# The random member's size beside the deflated page's, of the committed and the full books.
SMALL_FILLER, FULL_FILLER = 1 / 8, 0.9
# The style sheets' bytes, and the links' letters (with and without slashes), for a ceiling of
# 32 MiB and of 1 GiB.
SMALL_SHEET, SMALL_LINK_SLASHES, SMALL_LINK = 4 << 20, 3 << 20, 8 << 20
FULL_SHEET, FULL_LINK = 128 << 20, 100 << 20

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


def long_char(code):
    """code as one UTF-8 character of up to six bytes (the form before UTF-8 stopped at U+10FFFF),
    as the binary markup's lengths past U+10FFFF are written."""
    if code < 0x80:
        return bytes([code])
    length = next(n for n in range(2, 7) if code < 1 << (5 * n + 1))
    tail = [0x80 | (code >> (6 * i)) & 0x3F for i in range(length - 2, -1, -1)]
    return bytes([(0xFF00 >> length) & 0xFF | code >> (6 * (length - 1))] + tail)


def run_section(head, byte, count, tail):
    """head, byte repeated count times, then tail, a window at a time (head in the first window,
    tail in the last): what a window holds of head and one byte stored, the rest of its run
    repeated by matches, what it holds of tail stored. Content, control data, reset table."""
    window, frame = make_repeats.WINDOW, make_repeats.FRAME
    length = len(head) + count + len(tail)
    assert len(head) < window and len(tail) < window
    lzx = make_repeats.Bits()
    offsets = []
    for start in range(0, length, window):
        end = min(length, start + window)
        first, last = start == 0, end == length
        h, t = head if first else b'', tail if last else b''
        at = len(lzx.out)
        lzx.run_window(h, byte, end - start - len(h) - len(t), t)
        offsets += [at] * ((end - start + frame - 1) // frame)
    return (bytes(lzx.out), make_lit.control_data(window // frame), make_lit.reset_table(length, offsets))


def one_document(path, section, length, filler):
    """A LIT book whose one document is the whole section, beside a stored entry of filler random
    bytes that nothing names."""
    groups = [[('page', 'page.htm', 'text/x-oeb1-document')], [], [], []]
    pictures = [('/data/filler', 0, random.Random(os.path.basename(path)).randbytes(filler))]
    with open(path, 'wb') as f:
        f.write(make_lit.with_section_entries(make_repeats.package(['page']), groups, section,
                                              {'/data/page/content': (0, length)}, pictures))


def lit_blank_run(path, length, filler):
    letters = b'a' * 64
    one_document(path, run_section(letters, b' ', length - 128, b'b' * 64), length, filler)


def lit_long_link(path, length, filler):
    # <a href="..."/> (flags 3: a start without content), the link's length and its first byte,
    # which is not part of its value; then the letters, the end of the start tag and a word.
    tail = b'\0' + make_lit.text_chars('after')
    start = b'\0' + make_lit.char(3) + make_lit.char(make_lit.HTML_TAGS['a']) + make_lit.char(1)
    # The link's characters (its first byte and the letters) fill what the rest leaves.
    n = next(n for n in (length - len(start) - size - len(tail) for size in range(1, 7))
             if len(start) + len(long_char(n + 1)) + n + len(tail) == length)
    head = start + long_char(n + 1) + b'\x01'
    one_document(path, run_section(head, b'a', n - 1, tail), length, filler)


def lit_long_tag_name(path, length, filler):
    # <aaa...>word</aaa...>: a start with content (flags 1) whose tag is written as its own name
    # (0x8000, the name's length, its letters), then the word and the element's end.
    start = b'\0' + make_lit.char(1) + make_lit.char(0x8000)
    tail = b'\0' + make_lit.text_chars('word') + b'\0' + make_lit.char(2) + make_lit.char(0x8000)
    n = next(n for n in (length - len(start) - size - len(tail) for size in range(1, 7))
             if len(start) + len(long_char(n + 1)) + n + len(tail) == length)
    head = start + long_char(n + 1) + b'a'
    one_document(path, run_section(head, b'a', n - 1, tail), length, filler)


def zipped(path, name, data):
    with zipfile.ZipFile(path, 'w', compresslevel=9) as z:
        info = member(name)
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)


def rtf_picture(path, digits):
    filler = random.Random('rtf').randbytes(32 << 10).hex().encode()
    zipped(path, 'picture.rtf',
           b'{\\rtf1\\ansi{\\*\\filler ' + filler + b'}{\\pict\\pngblip ' + b'0' * digits + b'}}')


def palm_record(path, size):
    # Record 0: stored text (1), its length, one text record of 4096-byte pieces.
    header = struct.pack('>HHIHHI', 1, 0, size, 1, 4096, 0)
    filler = random.Random('palm').randbytes(32 << 10)
    records = [header, b'a' * size, filler]
    table_end = 78 + 8 * len(records) + 2
    offsets = [table_end + sum(len(r) for r in records[:i]) for i in range(len(records))]
    head = b'Record'.ljust(32, b'\0') + bytes(28) + b'TEXtREAd' + struct.pack('>IIH', 0, 0, len(records))
    table = b''.join(struct.pack('>II', offset, i) for i, offset in enumerate(offsets))
    zipped(path, 'record.pdb', head + table + b'\0\0' + b''.join(records))


def text_file(path, size):
    filler = random.Random('text').randbytes(32 << 10).hex().encode()
    zipped(path, 'long.txt', filler + b'a' * size)


def chm(path, size):
    head = (HEAD + '<p>').encode()
    first = head + b'a' * (chm_budget.FRAME - len(head))
    content, starts = chm_budget.zero_stream(size, 64, first, ord('a'))
    with open(path, 'wb') as f:
        f.write(chm_budget.chm(content, starts, size, 64, [('page.htm', 0, size)]))


def package(items):
    """The package of an ePub whose spine is its page: the items (id, href, media type)."""
    manifest = ''.join('<item id="%s" href="%s" media-type="%s"/>' % item for item in items)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
            '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>One token</dc:title>'
            '<dc:language>en</dc:language></metadata>'
            '<manifest>' + manifest + '</manifest><spine><itemref idref="page"/></spine></package>')


def small_epub(path, members, filler):
    """An ePub of the members (name, media type, bytes), deflated, the first of them its page,
    beside a stored member of filler random bytes that nothing names."""
    items = [('page' if n == 0 else 'm%d' % n, name, media) for n, (name, media, _) in enumerate(members)]
    with zipfile.ZipFile(path, 'w', compresslevel=9) as z:
        z.writestr(member('mimetype'), 'application/epub+zip')
        z.writestr(member('META-INF/container.xml'), CONTAINER, zipfile.ZIP_DEFLATED)
        z.writestr(member('content.opf'), package(items), zipfile.ZIP_DEFLATED)
        for name, _, data in members:
            z.writestr(member(name), data, zipfile.ZIP_DEFLATED)
        z.writestr(member('filler.bin'), random.Random(os.path.basename(path)).randbytes(filler), zipfile.ZIP_STORED)


BOLD_RULE = b'.a{font-weight:bold}'
BOLD_PAGE = HEAD + '<p class="a">Bold</p>' + TAIL


def epub_sheet(path, size, filler):
    """A style sheet of size bytes beside a page of one paragraph of the class "a": the rule that
    makes "a" bold, then the empty rule ".a{}" repeated."""
    rules = BOLD_RULE + b'.a{}' * ((size - len(BOLD_RULE)) // 4)
    small_epub(path, [('page.xhtml', 'application/xhtml+xml', BOLD_PAGE.encode()), ('style.css', 'text/css', rules)],
               filler)


def lit_sheet(path, size, filler):
    """A LIT book of a page of one paragraph of the class "a" (a stored entry) and a style sheet
    of size bytes: ".a{}" repeated by LZX matches."""
    page = make_lit.Encoder(False, {}).document('<p class="a">Bold</p>')
    groups = [[('page', 'page.htm', 'text/x-oeb1-document')], [], [('css', 'style.css', 'text/css')], []]
    stored = [('/data/page/content', 0, page), ('/data/filler', 0, random.Random('lit-sheet').randbytes(filler))]
    with open(path, 'wb') as f:
        f.write(make_lit.with_section_entries(make_repeats.package(['page']), groups,
                                              make_repeats.repeat_section(b'.a{}', size), {'/data/css': (0, size)},
                                              stored))


def epub_link(path, units, filler, slashes):
    """An ePub whose page holds one relative link of units letters: "a/a/.../a" or "aaa...a"."""
    target = 'a/' * (units // 2) + 'a' if slashes else 'a' * units
    page = HEAD + '<p><a href="' + target + '">Link</a></p>' + TAIL
    small_epub(path, [('page.xhtml', 'application/xhtml+xml', page.encode())], filler)


def write(folder, size, item_size, filler_share, run, run_filler, sheet, link_slashes, link):
    for kind in KINDS:
        epub(os.path.join(folder, 'epub-%s.epub' % kind), kind, size, filler_share)
    lit(os.path.join(folder, 'lit-one-item.lit'), item_size)
    lit_blank_run(os.path.join(folder, 'lit-blank-run.lit'), run, run_filler)
    lit_long_link(os.path.join(folder, 'lit-long-link.lit'), run, run_filler)
    lit_long_tag_name(os.path.join(folder, 'lit-long-tag-name.lit'), run, run_filler)
    chm(os.path.join(folder, 'chm-one-page.chm'), size)
    rtf_picture(os.path.join(folder, 'rtf-picture.zip'), PICTURE_DIGITS)
    palm_record(os.path.join(folder, 'palm-record.zip'), TEXT)
    text_file(os.path.join(folder, 'text-file.zip'), TEXT)
    epub_sheet(os.path.join(folder, 'epub-sheet.epub'), sheet, run_filler)
    lit_sheet(os.path.join(folder, 'lit-sheet.lit'), sheet, run_filler)
    epub_link(os.path.join(folder, 'epub-link-slashes.epub'), link_slashes, run_filler, True)
    epub_link(os.path.join(folder, 'epub-link.epub'), link, run_filler, False)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--full':
        write(sys.argv[2], FULL, FULL, FULL_FILLER, FULL_RUN, FULL_RUN_FILLER, FULL_SHEET, FULL_LINK, FULL_LINK)
    else:
        write(HERE, SMALL, SMALL_ITEM, SMALL_FILLER, SMALL_RUN, SMALL_RUN_FILLER, SMALL_SHEET, SMALL_LINK_SLASHES,
              SMALL_LINK)


if __name__ == '__main__':
    main()
