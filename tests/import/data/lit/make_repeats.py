#!/usr/bin/env python3
"""Writes LIT books that name one piece of data many times, for the reader's budget and bounds.

spine-repeats.lit: one document of 64 KiB, a 64-byte paragraph ("Refrain ...") given once and
then repeated by LZX matches, named 256 times in the spine. Read once it is an ordinary book of
1024 paragraphs; read once per naming it is more than the book's budget allows.

spread-entry.lit: the document "/data/ch1/content" lies in every window of its section: four LZX
windows of 2 MiB of zeros (pairs of zero characters, which the binary markup skips), then ch1's
markup in a fifth window that also holds ch2, notes and the style sheet (make_lit.py's book).
Only one window needs to be held at a time.

spread-items.lit: the same section; the manifest's documents a, b, c, ... each name all of it
(zeros and the book's four files: ch1, ch2, notes, style sheet). One of them fits the book's
budget, all of them do not.

shared-storage.lit: 400 compressed sections, all named "M", so all one storage (a window of 2 MiB,
one stored block of 400 short pages); page N is the entry "/data/pN/content" of section N, and the
spine names the pages in order. Read as 400 sections, each would have its own decoder and window.

long-spine.lit: a manifest of 8,000 items, the last of them "zz", and a package ("/meta", in
section 1) whose spine names "zz" 262,129 times: the itemrefs of 8 bytes fill a window of 2 MiB,
stored once and repeated by matches. zz's page, in section 2, holds 1,025 links to an id no item
has (few enough that the page's text stays under 64 KiB).

A window of zeros is make_zero_windows.py's; a window of the repeated paragraph (or itemref, or
link) is one stored (uncompressed) block of it, whose header sets the repeated offset to its
length, and a verbatim block of matches at that offset.

Run from this folder: python3 make_repeats.py (the tests never run it).
python3 make_repeats.py --seed FOLDER writes long-spine-small.lit, the same shape at a size the
fuzzer runs in good time (2,000 items, 16,383 itemrefs, 257 links), for fuzz/corpus/lit_file/.
It also writes the seeds of long runs of one thing, each one document's paragraph: run-blanks.lit
(64 letters, 18 MiB of blanks over nine windows, 64 letters), run-link.lit (a link whose target is
a million letters), run-attribute.lit (one tag of 200,000 class attributes), run-tag.lit (300,000
line breaks) and run-entity.lit (300,000 times "&amp;" as text).
python3 make_repeats.py --large FOLDER writes the same shapes at full size for the benchmark
(bench/repeated_data_bench.cpp): a document of 32 MiB named 16 times, an entry over 128 windows
(256 MiB), 20 documents naming 511 windows (1 GiB) each, 4,000 sections of one storage, and a
manifest of 60,001 items with a page of 65,537 links.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_lit  # noqa: E402
import make_zero_windows  # noqa: E402

WINDOW = make_zero_windows.WINDOW
FRAME = make_lit.FRAME
MATCH = make_zero_windows.MATCH
SHORT, LONG = make_zero_windows.SHORT, make_zero_windows.LONG  # matches of 255 and 256 bytes
BUDGET_RATIO = 1032  # the import's allowance: this many bytes decoded or handed per byte of file


def paragraph():
    """A <p> element of exactly 64 bytes of binary markup."""
    head, tail = b'\0' + make_lit.char(5) + make_lit.char(74) + b'\0', b'\0' + make_lit.char(2) + make_lit.char(74)
    text = b'Refrain of the same page, given once and named again'
    text = text.ljust(64 - len(head) - len(tail), b'.')
    unit = head + text + tail
    assert len(unit) == 64
    return unit


class Bits(make_zero_windows.Bits):
    def stored(self, data, offset):
        """An uncompressed block of data whose header sets the repeated offsets to offset."""
        self.bits(3, 3)
        self.bits(len(data) >> 8, 16)
        self.bits(len(data) & 255, 8)
        self.bits(0, 16 - self.held)
        self.out += struct.pack('<III', offset, offset, offset) + data
        if len(data) & 1:
            self.out += b'\0'

    def matches(self, position, rest):
        """A verbatim block of rest bytes copied from the repeated offset by matches of 255 and 256
        bytes, from position in the window (the decoder re-aligns the bits wherever a frame ends)."""
        shorts = -rest % 256
        longs = (rest - 255 * shorts) // 256
        assert longs >= 0 and 255 * shorts + 256 * longs == rest
        self.bits(1, 3)  # verbatim
        self.bits(rest >> 8, 16)
        self.bits(rest & 255, 8)
        main = {0: 1, MATCH: 1}
        self.pretree_lengths(main, 0, 256)
        self.pretree_lengths(main, 256, make_zero_windows.MAIN_ELEMENTS)
        self.pretree_lengths({SHORT: 1, LONG: 1}, 0, 249)
        for size in [255] * shorts + [256] * longs:
            self.bits(1, 1)
            self.bits(1 if size == 256 else 0, 1)
            position += size
            if position % FRAME == 0:
                self.align()

    def repeat_window(self, unit, length):
        """length bytes of unit repeated: the unit stored, then matches at the offset of its length."""
        self.bits(0, 1)  # no call translation
        self.stored(unit, len(unit))
        self.matches(len(unit), length - len(unit))
        self.align()

    def run_window(self, head, unit, count, tail):
        """head, then unit count times, then tail: the head and one unit stored, the repeats as
        matches, the tail stored."""
        self.bits(0, 1)  # no call translation
        self.stored(head + unit, len(unit))
        self.matches(len(head) + len(unit), len(unit) * (count - 1))
        if tail:
            self.stored(tail, len(unit))
        else:
            self.align()


def repeat_section(unit, length):
    """A section of unit repeated to length bytes, a window at a time; content, control, table."""
    lzx = Bits()
    offsets = []
    for start in range(0, length, WINDOW):
        at = len(lzx.out)
        lzx.repeat_window(unit, min(WINDOW, length - start))
        offsets += [at] * ((min(WINDOW, length - start) + FRAME - 1) // FRAME)
    control = make_lit.control_data(WINDOW // FRAME)
    return bytes(lzx.out), control, make_lit.reset_table(length, offsets)


def zero_section(zero_windows, documents):
    """zero_windows windows of zeros, then the documents in a window of their own."""
    content, offsets = make_zero_windows.stream(documents, zero_windows)
    length = zero_windows * WINDOW + len(documents)
    return content, make_lit.control_data(WINDOW // FRAME), make_lit.reset_table(length, offsets)


def package(ids, media='text/x-oeb1-document'):
    """The package of documents named ids (in that spine order, repeats kept)."""
    items = ''.join('<item id="%s" href="%s.htm" media-type="%s"/>' % (i, i, media) for i in dict.fromkeys(ids))
    opf = ('<package unique-identifier="id"><metadata><dc-metadata><dc:Title>Named again</dc:Title>'
           '</dc-metadata></metadata><manifest>' + items + '</manifest><spine>' +
           ''.join('<itemref idref="%s"/>' % i for i in ids) + '</spine></package>')
    return make_lit.Encoder(True, {}).document(opf)


def spine_repeats(length, repeats):
    """One document of length bytes, named repeats times."""
    meta = package(['refrain'] * repeats)
    groups = [[('refrain', 'refrain.htm', 'text/x-oeb1-document')], [], [], []]
    return make_lit.with_section_entries(meta, groups, repeat_section(paragraph(), length),
                                         {'/data/refrain/content': (0, length)}, ())


def book_documents():
    """make_lit.py's documents and style sheet: ch1 first, then the rest."""
    files, meta, groups = make_lit.book_parts()
    order = ['/data/ch1/content', '/data/ch2/content', '/data/notes/content', '/data/css']
    return {name: files[name] for name in order}, meta, groups


def spread_entry(zero_windows):
    """ch1's entry over every window: the zeros and its own markup."""
    files, meta, groups = book_documents()
    documents = b''.join(files.values())
    placed, at = {}, zero_windows * WINDOW
    for name, data in files.items():
        placed[name] = (at, len(data))
        at += len(data)
    ch1 = placed['/data/ch1/content']
    placed['/data/ch1/content'] = (0, ch1[0] + ch1[1])
    return make_lit.with_section_entries(meta, groups, zero_section(zero_windows, documents), placed)


def spread_items(zero_windows, count):
    """count documents, each naming the whole section."""
    files, _, _ = book_documents()
    documents = b''.join(files.values())
    ids = [chr(ord('a') + i) if i < 26 else 'd%d' % i for i in range(count)]
    length = zero_windows * WINDOW + len(documents)
    groups = [[(i, i + '.htm', 'text/x-oeb1-document') for i in ids], [], [], []]
    placed = {'/data/%s/content' % i: (0, length) for i in ids}
    return make_lit.with_section_entries(package(ids), groups, zero_section(zero_windows, documents), placed,
                                         ()), length


def storage_entries(name, content, control, table):
    """The stored entries of a compressed section's storage of that name."""
    storage = '::DataSpace/Storage/%s/' % name
    return [(storage + 'Transform/List', 0, make_lit.LZX_GUID), (storage + 'ControlData', 0, control),
            (storage + 'Content', 0, content),
            (storage + 'Transform/' + make_lit.LZX_GUID_TEXT + '/InstanceData/ResetTable', 0, table)]


def shared_storage(sections):
    """sections compressed sections, all named "M": one storage, a window of 2 MiB. Page N, a
    short paragraph of its own, lies in section N."""
    html = make_lit.Encoder(False, {})
    ids = ['p%d' % n for n in range(1, sections + 1)]
    pages = [html.document('<p>Page %d of one storage.</p>' % n) for n in range(1, sections + 1)]
    data = b''.join(pages)
    assert len(data) <= WINDOW
    lzx = Bits()
    lzx.bits(0, 1)  # no call translation
    lzx.stored(data, 1)
    table = make_lit.reset_table(len(data), [0] * ((len(data) + FRAME - 1) // FRAME))
    groups = [[(i, i + '.htm', 'text/html') for i in ids], [], [], []]
    entries = [('/', 0, b'x'), ('::DataSpace/NameList', 0, make_lit.name_list(['Uncompressed'] + ['M'] * sections))]
    entries += storage_entries('M', bytes(lzx.out), make_lit.control_data(WINDOW // FRAME), table)
    entries += [('/manifest', 0, make_lit.manifest(groups)), ('/meta', 0, package(ids, 'text/html'))]
    at = 0
    for n, page in enumerate(pages, 1):
        entries.append(('/data/p%d/content' % n, n, (at, len(page))))
        at += len(page)
    return make_lit.container(entries)


def long_spine(items, itemrefs, links):
    """A manifest of items, the last of them "zz", the page the spine names itemrefs times; the
    page holds links to an id no item has. The package ("/meta") is the one window of section 1
    (an itemref is 8 bytes of markup, repeated by matches), the page the one window of section 2."""
    opf = ('<package unique-identifier="id"><metadata><dc-metadata><dc:Title>The long spine</dc:Title>'
           '</dc-metadata></metadata><manifest><item id="zz" href="zz.htm" media-type="text/x-oeb1-document"/>'
           '</manifest><spine><itemref idref="zz"/></spine></package>')
    whole = make_lit.Encoder(True, {}).document(opf)
    itemref = b'\0' + make_lit.char(3) + make_lit.char(19) + make_lit.char(10) + make_lit.value('zz') + b'\0'
    at = whole.index(itemref)
    page_head = make_lit.Encoder(False, {}).document('<p>One page named %d times in the spine.</p>' % itemrefs)
    link = b'\0' + make_lit.char(3) + make_lit.char(3) + make_lit.char(1) + make_lit.value('\x01nowhere00') + b'\0'
    meta = repeat_run(whole[:at], itemref, itemrefs, whole[at + len(itemref):])
    page = repeat_run(page_head, link, links, b'')
    fillers = [('i%d' % n, '', '') for n in range(items - 1)]
    groups = [fillers + [('zz', 'zz.htm', 'text/x-oeb1-document')], [], [], []]
    names = ['Uncompressed', 'MSCompressed', 'Pages']
    entries = [('/', 0, b'x'), ('::DataSpace/NameList', 0, make_lit.name_list(names))]
    for name, (content, length) in zip(names[1:], (meta, page)):
        table = make_lit.reset_table(length, [0] * ((length + FRAME - 1) // FRAME))
        entries += storage_entries(name, content, make_lit.control_data(WINDOW // FRAME), table)
    entries += [('/manifest', 0, make_lit.manifest(groups)), ('/meta', 1, (0, meta[1])),
                ('/data/zz/content', 2, (0, page[1]))]
    return make_lit.container(entries)


def repeat_run(head, unit, count, tail):
    """One window of head, unit count times and tail; its LZX stream and length."""
    length = len(head) + len(unit) * count + len(tail)
    assert length <= WINDOW
    lzx = Bits()
    lzx.run_window(head, unit, count, tail)
    return bytes(lzx.out), length


def run_book(head, unit, count, tail):
    """One document of head, unit count times and tail (a unit of one byte where it spans more
    than a window): a window at a time, each its part stored and the rest matches."""
    length = len(head) + len(unit) * count + len(tail)
    lzx = Bits()
    offsets = []
    for start in range(0, length, WINDOW):
        end = min(start + WINDOW, length)
        first = head if start == 0 else b''
        last = tail if end == length else b''
        units = (end - start - len(first) - len(last)) // len(unit)
        assert len(first) + units * len(unit) + len(last) == end - start and (start == 0 or len(unit) == 1)
        at = len(lzx.out)
        lzx.run_window(first, unit, units, last)
        offsets += [at] * ((end - start + FRAME - 1) // FRAME)
    section = bytes(lzx.out), make_lit.control_data(WINDOW // FRAME), make_lit.reset_table(length, offsets)
    groups = [[('run', 'run.htm', 'text/x-oeb1-document')], [], [], []]
    return make_lit.with_section_entries(package(['run']), groups, section, {'/data/run/content': (0, length)}, ())


def run_seeds(folder):
    char, value = make_lit.char, make_lit.value
    p_head, p_tail = b'\0' + char(5) + char(74) + b'\0', b'\0' + char(2) + char(74)
    letters = b'Letters before and after the run of one thing, sixty-four bytes.'
    blanks = 9 * WINDOW - len(p_head + letters) * 2 - len(p_tail)
    write(folder, 'run-blanks.lit', run_book(p_head + letters, b' ', blanks, letters + p_tail))
    letters_count = 1000000
    link_head = b'\0' + char(1) + char(3) + char(1) + char(letters_count + 2) + b'\x01'
    write(folder, 'run-link.lit', run_book(p_head + link_head, b'a', letters_count,
                                           b'\0link\0' + char(2) + char(3) + p_tail))
    write(folder, 'run-attribute.lit', run_book(b'\0' + char(5) + char(74), char(33770) + value('x'), 200000,
                                                b'\0x' + p_tail))
    write(folder, 'run-tag.lit', run_book(p_head, b'\0' + char(3) + char(17) + b'\0', 300000, p_tail))
    write(folder, 'run-entity.lit', run_book(p_head, b'&amp;', 300000, p_tail))


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def small(folder):
    book = spine_repeats(64 * 1024, 256)
    # Read once per naming, the document passes the budget; once, it does not.
    assert 256 * 64 * 1024 > BUDGET_RATIO * len(book) > 64 * 1024
    write(folder, 'spine-repeats.lit', book)
    write(folder, 'spread-entry.lit', spread_entry(4))
    for count in range(2, 27):
        book, length = spread_items(4, count)
        if count * length > BUDGET_RATIO * len(book):
            break
    assert length < BUDGET_RATIO * len(book)
    write(folder, 'spread-items.lit', book)
    write(folder, 'shared-storage.lit', shared_storage(400))
    write(folder, 'long-spine.lit', long_spine(8000, 262129, 1025))


def large(folder):
    write(folder, 'spine-repeats.lit', spine_repeats(32 << 20, 16))
    write(folder, 'spread-entry.lit', spread_entry(128))
    write(folder, 'spread-items.lit', spread_items(511, 20)[0])
    write(folder, 'shared-storage.lit', shared_storage(4000))
    write(folder, 'long-spine.lit', long_spine(60001, 262129, 65537))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--large':
        large(sys.argv[2])
        return
    if len(sys.argv) == 3 and sys.argv[1] == '--seed':
        write(sys.argv[2], 'long-spine-small.lit', long_spine(2000, 16383, 257))
        run_seeds(sys.argv[2])
        return
    small(make_lit.HERE)


if __name__ == '__main__':
    main()
