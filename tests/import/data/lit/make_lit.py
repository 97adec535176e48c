#!/usr/bin/env python3
"""Writes LIT books for the tests from the HTML, CSS and picture files of src/.

The container: a 40-byte "ITOLITLS" header, five pieces (the 0x1FE piece, the "IFCM" directory of
"AOLL" chunks, the index piece and two 16-byte pieces), a secondary header with its "CAOL" and
"ITSF" blocks, then the stored bytes of section 0. Section 1 ("MSCompressed") holds the documents,
the style sheet and in some books "/meta", LZX-compressed with a 64 KiB window and a reset point at
each window: either stored LZX (uncompressed blocks, written here) or the LZX stream that chmcmd
made of the same files (the CHM's Content, with its control data and reset table laid out as a LIT
section has them). "/meta" and the documents are binary markup encoded from the OPF and HTML by
this file's tables; pictures are stored in section 0.

Run from this folder: python3 make_lit.py (needs chmcmd and pandoc for book-chm.lit and the
*.pandoc texts; the tests never run them). For the benchmark: python3 make_lit.py --from-chm
X.chm OUT.lit writes a LIT whose section 1 is X.chm's compressed stream, with one entry spanning it;
python3 make_lit.py --prose FOLDER OUT.lit a LIT book of the .htm pages of FOLDER (needs chmcmd).
"""
import html.parser
import re
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chm_parts  # noqa: E402

WINDOW = 1 << 16
FRAME = 1 << 15
LZX_GUID = bytes.fromhex('C607900A7640D311878900' '00F8105754')
LZX_GUID_TEXT = '{0A9007C6-4076-11D3-8789-0000F8105754}'
STORAGE = '::DataSpace/Storage/MSCompressed/'
RESET_TABLE = STORAGE + 'Transform/' + LZX_GUID_TEXT + '/InstanceData/ResetTable'

# ---- binary markup ------------------------------------------------------------------------------
# The tags and attributes the test documents use (number, name).
HTML_TAGS = {'a': 3, 'b': 8, 'body': 16, 'br': 17, 'div': 31, 'em': 34, 'h1': 42, 'h2': 43, 'head': 48,
             'html': 50, 'i': 51, 'img': 53, 'li': 59, 'p': 74, 'span': 87, 'title': 101, 'ul': 105}
HTML_COMMON = {'title': 32838, 'style': 32843, 'class': 33770, 'id': 33771}
HTML_ATTRIBUTES = {'a': {'href': 1, 'name': 32769}, 'img': {'alt': 1003, 'src': 1004, 'width': 32774,
                                                             'height': 32775}}
HTML_GLOBAL = {'lang': 37778, 'dir': 37886}
HTML_BLOCKS = {'body', 'div', 'h1', 'h2', 'head', 'html', 'li', 'p', 'title', 'ul'}
HTML_EMPTY = {'br', 'img'}

OPF_TAGS = {'package': 1, 'dc:Title': 2, 'dc:Creator': 3, 'manifest': 16, 'item': 17, 'spine': 18,
            'itemref': 19, 'metadata': 20, 'dc-metadata': 21, 'dc:Language': 31, 'guide': 40,
            'reference': 41}
OPF_ATTRIBUTES = {'id': 6, 'href': 7, 'media-type': 8, 'fallback': 9, 'idref': 10, 'xmlns:dc': 11, 'role': 13,
                  'title': 17, 'type': 18, 'unique-identifier': 19}

LINK_ATTRIBUTES = {'href', 'src'}
# The parser gives names in lower case.
OPF_TAGS_LOWER = {name.lower(): number for name, number in OPF_TAGS.items()}


def char(code):
    return chr(code).encode('utf-8', 'surrogatepass')


def text_chars(text):
    return text.encode('utf-8')


def value(text):
    return char(len(text) + 1) + text_chars(text)


class Element:
    def __init__(self, tag, attributes):
        self.tag, self.attributes, self.children = tag, attributes, []


class TreeBuilder(html.parser.HTMLParser):
    def __init__(self, empty):
        super().__init__(convert_charrefs=True)
        self.empty = empty
        self.root = Element(None, [])
        self.stack = [self.root]

    def handle_starttag(self, tag, attributes):
        element = Element(tag, attributes)
        self.stack[-1].children.append(element)
        if tag not in self.empty:
            self.stack.append(element)

    def handle_startendtag(self, tag, attributes):
        self.stack[-1].children.append(Element(tag, attributes))

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, 0, -1):
            if self.stack[i].tag == tag:
                del self.stack[i:]
                return

    def handle_data(self, data):
        self.stack[-1].children.append(data)


class Encoder:
    """HTML or OPF to binary markup; links name manifest ids through link_ids."""

    def __init__(self, opf, link_ids):
        self.opf, self.link_ids = opf, link_ids

    def tag_number(self, tag):
        return (OPF_TAGS_LOWER if self.opf else HTML_TAGS).get(tag)

    def attribute_number(self, tag, name):
        if self.opf:
            return OPF_ATTRIBUTES.get(name)
        return (HTML_ATTRIBUTES.get(tag, {}).get(name) or (HTML_COMMON.get(name) if tag in HTML_TAGS else None)
                or HTML_GLOBAL.get(name))

    def link(self, text):
        target, _, fragment = text.partition('#')
        target = self.link_ids.get(target, target)
        return '\x01' + target + ('#' + fragment if fragment else '')

    def element(self, element):
        out = bytearray()
        if isinstance(element, str):
            return text_chars(re.sub(r'\s+', ' ', element))
        number = self.tag_number(element.tag)
        empty = not element.children
        flags = 1 | (2 if empty else 0) | (4 if not self.opf and element.tag in HTML_BLOCKS else 0)
        out += b'\0' + char(flags)
        out += char(number) if number is not None else char(0x8000) + value(element.tag)
        for name, text in element.attributes:
            text = text or ''
            attribute = self.attribute_number(element.tag, name)
            out += char(attribute) if attribute is not None else char(0x8000) + value(name)
            out += value(self.link(text) if name in LINK_ATTRIBUTES else text)
        out += b'\0'
        if not empty:
            for child in element.children:
                out += self.element(child)
            out += b'\0' + char(2) + char(number if number is not None else 0x8000)
        return bytes(out)

    def document(self, source):
        builder = TreeBuilder(set() if self.opf else HTML_EMPTY)
        builder.feed(source)
        builder.close()
        return b''.join(self.element(child) for child in builder.root.children)


# ---- the container ------------------------------------------------------------------------------

def encint(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(groups))


class LzxStored:
    """LZX of uncompressed blocks: a stream header and one block per window, a reset at each."""

    def __init__(self):
        self.out = bytearray()
        self.word = 0
        self.held = 0

    def bits(self, value, count):
        for i in range(count - 1, -1, -1):
            self.word = ((self.word << 1) | ((value >> i) & 1)) & 0xFFFF
            self.held += 1
            if self.held == 16:
                self.out += struct.pack('<H', self.word)
                self.word = self.held = 0

    def window(self, data):
        self.bits(0, 1)  # no call translation
        self.bits(3, 3)
        self.bits(len(data) >> 8, 16)
        self.bits(len(data) & 255, 8)
        self.bits(0, 16 - self.held)
        self.out += struct.pack('<III', 1, 1, 1) + data
        if len(data) & 1:
            self.out += b'\0'


def stored_lzx(data):
    """Content and the compressed offset of every frame."""
    lzx = LzxStored()
    offsets = []
    for start in range(0, len(data), WINDOW):
        piece = data[start:start + WINDOW]
        window_start = len(lzx.out)
        lzx.window(piece)
        for frame in range(0, len(piece), FRAME):
            # Frames after the first lie inside the block: 16 header bytes in, then the data.
            offsets.append(window_start if frame == 0 else window_start + 16 + frame)
    return bytes(lzx.out), offsets


def control_data(window_units=WINDOW // FRAME):
    return struct.pack('<I4sIIIIII', 7, b'LZXC', 2, window_units, window_units, 1, 0, 0)


def reset_table(length, offsets, interval=FRAME, table_start=40):
    header = struct.pack('<IIII', 2, len(offsets), 8, table_start) + struct.pack('<QQQ', length, 0, interval)
    header = header.ljust(table_start, b'\0')
    return header + b''.join(struct.pack('<Q', o) for o in offsets)


def name_list(names):
    out = struct.pack('<HH', 0, len(names))
    for name in names:
        units = name.encode('utf-16-le')
        out += struct.pack('<H', len(units) // 2) + units + b'\0\0'
    return out


def manifest(groups):
    """groups: four lists of (id, source name, media type)."""
    out = bytearray(b'\x01/')
    for items in groups:
        out += struct.pack('<I', len(items))
        for item_id, source, media in items:
            out += struct.pack('<I', 0)
            for text in (item_id, source, media):
                out += bytes([len(text)]) + text.encode('utf-8')
            out += b'\0'
    return bytes(out)


def container(entries, chunk_size=0x2000):
    """entries: (name, section, bytes or (offset, size)) in directory order; section-0 bytes are
    laid out in order after the pieces."""
    stored = bytearray()
    listed = []
    for name, section, data in entries:
        if section == 0:
            offset, size = len(stored), len(data)
            stored += data
        else:
            offset, size = data
        listed.append(encint(len(name.encode('utf-8'))) + name.encode('utf-8') + encint(section) +
                      encint(offset) + encint(size))
    chunks = []
    current, count = bytearray(), 0
    for entry in listed:
        if 48 + len(current) + len(entry) + 2 > chunk_size:
            chunks.append((current, count))
            current, count = bytearray(), 0
        current += entry
        count += 1
    chunks.append((current, count))
    directory = bytearray(b'IFCM' + struct.pack('<IIIIIII', 1, chunk_size, 0x100000, 0, 0, len(chunks), 0))
    for body, count in chunks:
        chunk = bytearray(chunk_size)
        chunk[0:4] = b'AOLL'
        struct.pack_into('<I', chunk, 4, chunk_size - 48 - len(body))
        chunk[48:48 + len(body)] = body
        struct.pack_into('<H', chunk, chunk_size - 2, count)
        directory += chunk

    pieces_count, header_length, secondary_length = 5, 40, 88
    content_start = header_length + secondary_length + 16 * pieces_count
    piece0 = struct.pack('<IIQ', 0x1FE, 0, 8)
    index = b'IFCM' + struct.pack('<III', 1, 0x200, 0x20000)
    piece3, piece4 = bytes(range(16)), bytes(range(16, 32))
    layout = [piece0, bytes(directory), index, piece3, piece4]
    offsets, at = [], content_start
    for piece in layout:
        offsets.append(at)
        at += len(piece)
    content_offset = at
    out = bytearray(b'ITOLITLS' + struct.pack('<IIII', 1, header_length, pieces_count, secondary_length))
    out += bytes(range(100, 116))
    for offset, piece in zip(offsets, layout):
        out += struct.pack('<QQ', offset, len(piece))
    secondary = bytearray(8)
    secondary[0], secondary[4] = 2, 8
    block = b'CAOL' + struct.pack('<IIIIIIII', 2, 0, 11, 12, chunk_size, 0x200, 0x100000, 0x20000) + bytes(12)
    block += b'ITSF' + struct.pack('<I', 4) + bytes(8) + struct.pack('<QII', content_offset, 72, 76)
    out += secondary + block
    assert len(out) == content_start
    for piece in layout:
        out += piece
    return bytes(out + stored)


def lit_file(files, meta, groups, section, meta_in_section=False, storage=None,
             names=('Uncompressed', 'MSCompressed'), manifest_tail=b''):
    """files: {entry name: bytes} of section 1 in order; section: (content, control, reset table)."""
    placed, at = [], 0
    for name, data in files.items():
        placed.append((name, 1, (at, len(data))))
        at += len(data)
    content, control, table = section
    entries = [('/', 0, b'x'), ('::DataSpace/NameList', 0, name_list(names))]
    entries += storage or [(STORAGE + 'Transform/List', 0, LZX_GUID), (STORAGE + 'ControlData', 0, control),
                           (STORAGE + 'Content', 0, content), (RESET_TABLE, 0, table)]
    entries += [('/manifest', 0, manifest(groups) + manifest_tail), PICTURE]
    if not meta_in_section:
        entries += [('/meta', 0, meta)]
    entries += placed
    return container(entries)


# ---- the books ----------------------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, 'src')

DOCUMENTS = [('notes', 'notes.htm'), ('ch2', 'ch2.htm'), ('ch1', 'ch1.htm')]  # manifest order
SPINE = ['ch1', 'ch2', 'notes']
IDS = {href: item_id for item_id, href in DOCUMENTS}
IDS.update({'style.css': 'css', 'cover.png': 'cover'})


def read(name):
    return open(os.path.join(SRC, name), 'rb').read()


PICTURE = ('/data/cover', 0, read('cover.png'))  # pictures are stored in section 0


def book_parts():
    html = Encoder(False, IDS)
    files = {}
    for item_id, href in DOCUMENTS:
        files['/data/%s/content' % item_id] = html.document(read(href).decode('utf-8'))
    files['/data/css'] = html.document(read('style.css').decode('utf-8'))
    groups = [[(i, h, 'text/x-oeb1-document') for i, h in DOCUMENTS], [], [('css', 'style.css', 'text/css')],
              [('cover', 'cover.png', 'image/png')]]
    opf = read('package.opf').decode('utf-8')
    meta = Encoder(True, {}).document(opf)
    return files, meta, groups


def stored_section(files):
    data = b''.join(files.values())
    content, offsets = stored_lzx(data)
    return content, control_data(), reset_table(len(data), offsets)


def chm_section(chm_path, files):
    """The section of the files as chmcmd compressed them; their offsets from the CHM's directory."""
    parts = chm_parts.read_chm(chm_path)
    length, = struct.unpack_from('<Q', parts['reset'], 16)
    table_start, = struct.unpack_from('<I', parts['reset'], 12)
    entries = (length + FRAME - 1) // FRAME
    # A LIT section's table has an entry per interval, none for the stream's end.
    table = parts['reset'][:table_start + 8 * entries]
    # The CHM's control words, with the eighth word a LIT section's control data has.
    control = parts['control'].ljust(32, b'\0')
    control = struct.pack('<I', 7) + control[4:]
    placed = {}
    for name in files:
        section, offset, size = parts['objects']['/' + name.replace('/', '_')]
        assert section == 1
        placed[name] = (offset, size)
    return (parts['content'], control, table), placed


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def make_chm_book(files, meta, groups, folder, pictures=(PICTURE,)):
    """Compiles the encoded files with chmcmd in folder and lays its stream out as section 1."""
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, data in files.items():
        flat = name.replace('/', '_')
        with open(os.path.join(folder, flat), 'wb') as f:
            f.write(data)
        names.append(flat)
    with open(os.path.join(folder, 'encoded.hhp'), 'w') as f:
        f.write('[OPTIONS]\nCompiled file=encoded.chm\nTitle=encoded\n\n[FILES]\n' + '\n'.join(names) + '\n')
    subprocess.run(['chmcmd', 'encoded.hhp'], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    section, placed = chm_section(os.path.join(folder, 'encoded.chm'), files)
    return with_section_entries(meta, groups, section, placed, pictures)


def with_section_entries(meta, groups, section, placed, pictures=(PICTURE,)):
    content, control, table = section
    entries = [('/', 0, b'x'), ('::DataSpace/NameList', 0, name_list(['Uncompressed', 'MSCompressed'])),
               (STORAGE + 'Transform/List', 0, LZX_GUID), (STORAGE + 'ControlData', 0, control),
               (STORAGE + 'Content', 0, content), (RESET_TABLE, 0, table), ('/manifest', 0, manifest(groups)),
               ('/meta', 0, meta)] + list(pictures)
    entries += [(name, 1, where) for name, where in placed.items()]
    return container(entries)


def long_books(files, meta, groups):
    """Section 1 of two and a half windows (the tests damage its tables one way at a time), and
    one of exactly two windows; a filler entry after the documents makes up the length."""
    def padded(length):
        out = dict(files)
        out['/data/filler'] = b'x' * (length - len(b''.join(files.values())))
        return out

    out = {}
    for name, length in (('long.lit', 2 * WINDOW + FRAME // 2), ('whole-windows.lit', 2 * WINDOW)):
        section_files = padded(length)
        content, offsets = stored_lzx(b''.join(section_files.values()))
        out[name] = lit_file(section_files, meta, groups, (content, control_data(), reset_table(length, offsets)))
    return out


def make_from_chm(chm, out):
    """A LIT whose section 1 is the CHM's stream, one entry over all of it."""
    parts = chm_parts.read_chm(chm)
    length, = struct.unpack_from('<Q', parts['reset'], 16)
    table_start, = struct.unpack_from('<I', parts['reset'], 12)
    table = parts['reset'][:table_start + 8 * ((length + FRAME - 1) // FRAME)]
    control = struct.pack('<I', 7) + parts['control'].ljust(32, b'\0')[4:]
    meta = Encoder(True, {}).document('<package><manifest></manifest><spine></spine></package>')
    book = with_section_entries(meta, [[], [], [], []], (parts['content'], control, table),
                                {'/data/all/content': (0, length)}, ())
    open(out, 'wb').write(book)


def make_prose_book(folder, out):
    """A LIT of the .htm pages of folder in name order, compressed by chmcmd in folder/encoded."""
    pages = sorted(name for name in os.listdir(folder) if name.endswith('.htm'))
    documents = [(os.path.splitext(page)[0], page) for page in pages]
    html = Encoder(False, {href: item_id for item_id, href in documents})
    files = {}
    for item_id, href in documents:
        with open(os.path.join(folder, href), encoding='utf-8') as f:
            files['/data/%s/content' % item_id] = html.document(f.read())
    opf = ('<package unique-identifier="id"><metadata><dc-metadata><dc:Title>Prose</dc:Title></dc-metadata>'
           '</metadata><manifest>' +
           ''.join('<item id="%s" href="%s" media-type="text/x-oeb1-document"/>' % d for d in documents) +
           '</manifest><spine>' + ''.join('<itemref idref="%s"/>' % d[0] for d in documents) +
           '</spine></package>')
    meta = Encoder(True, {}).document(opf)
    groups = [[(i, h, 'text/x-oeb1-document') for i, h in documents], [], [], []]
    with open(out, 'wb') as f:
        f.write(make_chm_book(files, meta, groups, os.path.join(folder, 'encoded'), ()))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--from-chm':
        make_from_chm(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) == 4 and sys.argv[1] == '--prose':
        make_prose_book(sys.argv[2], sys.argv[3])
        return
    files, meta, groups = book_parts()
    write('book.lit', lit_file(files, meta, groups, stored_section(files)))
    # The same book with "/meta" in the compressed section too.
    with_meta = dict(files)
    with_meta['/meta'] = meta
    write('meta-compressed.lit', lit_file(with_meta, meta, groups, stored_section(with_meta), meta_in_section=True))
    for name, data in long_books(files, meta, groups).items():
        write(name, data)
    section = stored_section(files)
    # Section names of 128 and 129 units (the second is refused); a manifest with a zero byte after it.
    write('name-128.lit', lit_file(files, meta, groups, section, names=('Uncompressed', 'MSCompressed', 'n' * 128)))
    write('name-129.lit', lit_file(files, meta, groups, section, names=('Uncompressed', 'MSCompressed', 'n' * 129)))
    write('manifest-padded.lit', lit_file(files, meta, groups, section, manifest_tail=b'\0'))
    # Source names that climb out of a folder or name a root: the reader keeps their last part.
    odd = ['../notes.htm', '/etc/ch2.htm', '..\\ch1.htm']
    odd_groups = [[(i, name, media) for (i, _, media), name in zip(groups[0], odd)], [],
                  [('css', 'C:\\style.css', 'text/css')], groups[3]]
    write('names.lit', lit_file(files, meta, odd_groups, section))
    write('book-chm.lit', make_chm_book(files, meta, groups, os.path.join(HERE, 'chm')))
    for _, href in DOCUMENTS:
        subprocess.run(['pandoc', '-f', 'html', '-t', 'plain', '-o', os.path.join(SRC, href + '.pandoc'),
                        os.path.join(SRC, href)], check=True)


if __name__ == '__main__':
    main()
