#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs are outside formats: ZIP archives,
PNG and GIF pictures, UTF-8 texts, the time stamps and path texts of parse_text, pronunciation
dictionaries, the catalogue fields of file_name, old book files, "Mode.cfg" files, hand-over
messages, clipboard contents, files imported end to end, LZX streams, skin packages and MyHomeLib
catalogues (the seeds of this program's own formats come from make_seeds.cpp), and the written
regression of file_import. Run from the repository root:
    python3 fuzz/make_seeds.py fuzz/corpus
The seeds are committed; no test runs this script.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

ROOT = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus"


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- ZIP -------------------------------------------------------------------------------------

def zip_bytes(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in members:
            info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 12, 30, 0))
            info.compress_type = method
            info.create_system = 3
            info.external_attr = (0o040755 if name.endswith("/") else 0o100644) << 16
            z.writestr(info, data)
    return out.getvalue()


def zips():
    text = b"The reader opens the book at the page where it stopped.\n" * 8
    members = [("CONFIG.INI", b"Name=Paper\r\nFont=Arial\r\n", zipfile.ZIP_DEFLATED),
               ("sub/", b"", zipfile.ZIP_STORED),
               ("sub/book.txt", text, zipfile.ZIP_DEFLATED),
               ("stored.txt", b"stored bytes", zipfile.ZIP_STORED),
               ("empty.txt", b"", zipfile.ZIP_DEFLATED)]
    whole = zip_bytes(members)
    put("zip_archive", "members.zip", whole)
    # Without the end record the reader walks the local headers from the front.
    put("zip_archive", "no-end-record.zip", whole[:-22])
    put("zip_archive", "utf8-name.zip", zip_bytes([("\u043a\u043d\u0438\u0433\u0430.txt", b"utf", zipfile.ZIP_STORED)]))


# ---- PNG -------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, rows, interlace=0, extra=b""):
    head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + extra +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def adam7_rows(width, height, bytes_per_pixel, pixel):
    """Rows of the seven Adam7 passes, each pixel given by pixel(x, y)."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = []
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            rows.append(b"".join(pixel(x, y) for x in xs))
    return rows


def pngs():
    rgb = lambda x, y: bytes((x * 40 % 256, y * 40 % 256, (x + y) * 20 % 256))
    put("png_picture", "rgb-6x4.png", png(6, 4, 8, 2, [b"".join(rgb(x, y) for x in range(6)) for y in range(4)]))
    palette = png_chunk(b"PLTE", bytes((0, 0, 0, 255, 0, 0, 0, 255, 0))) + png_chunk(b"tRNS", b"\x00\x80")
    put("png_picture", "palette-trns-4x2.png", png(4, 2, 2, 3, [b"\x1b", b"\xe4"], extra=palette))
    put("png_picture", "grey-1bit-8x2.png", png(8, 2, 1, 0, [b"\xaa", b"\x55"]))
    rgba16 = lambda x, y: struct.pack(">HHHH", x * 7000, y * 7000, 30000, 65535 - x * 5000)
    put("png_picture", "rgba16-adam7-9x9.png", png(9, 9, 16, 6, adam7_rows(9, 9, 8, rgba16), interlace=1,
                                                    extra=png_chunk(b"tEXt", b"Title\0seed")))


# ---- GIF -------------------------------------------------------------------------------------

def lzw(indices, min_code_size):
    """GIF LZW data blocks of the colour indices."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes, bits = [], []
    table = {bytes([i]): i for i in range(clear)}
    size, next_code = min_code_size + 1, end + 1
    out = [(clear, size)]
    prefix = b""
    for i in indices:
        grown = prefix + bytes([i])
        if grown in table:
            prefix = grown
            continue
        out.append((table[prefix], size))
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        prefix = bytes([i])
    out.append((table[prefix], size))
    out.append((end, size))
    acc = nbits = 0
    data = bytearray()
    for code, width in out:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255]) for i in range(0, len(data), 255))
    return bytes([min_code_size]) + blocks + b"\0"


def gif(screen, images, global_map=True):
    w, h = screen
    colours = bytes((0, 0, 0, 255, 255, 255, 200, 30, 30, 30, 30, 200))
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF1 if global_map else 0x00, 0, 0)
    if global_map:
        out += colours
    for left, top, iw, ih, interlaced, local in images:
        out += b"\x21\xf9\x04\x05\x0a\x00\x01\x00"  # graphic control: transparency, a delay
        flags = (0x40 if interlaced else 0) | (0x81 if local else 0)
        out += b"\x2c" + struct.pack("<HHHHB", left, top, iw, ih, flags)
        if local:
            out += colours
        out += lzw([(x + y) % 4 for y in range(ih) for x in range(iw)], 2)
    return out + b"\x3b"


def gifs():
    put("gif_picture", "one-image-8x6.gif", gif((8, 6), [(0, 0, 8, 6, False, False)]))
    put("gif_picture", "offset-interlaced.gif", gif((12, 10), [(2, 3, 7, 6, True, False)]))
    put("gif_picture", "two-frames-local-map.gif",
        gif((5, 5), [(0, 0, 5, 5, False, True), (1, 1, 3, 3, False, False)], global_map=False))
    put("gif_picture", "terminator-only.gif", gif((4, 4), []))


# ---- texts and stamps --------------------------------------------------------------------------

def texts():
    put("utf8_text", "russian.txt", "\u041a\u043d\u0438\u0433\u0430 \u2014 \u20ac \U0001F4D6".encode())
    put("utf8_text", "bom-utf16le.txt", b"\xff\xfe" + "\u043c\u0438\u0440 a".encode("utf-16-le"))
    put("utf8_text", "bom-utf8-broken.txt", b"\xef\xbb\xbfa\xc3\x28\xe2\x82\xf0\x9f\x92\xfc\x84\x80\x80\x80\x80")
    put("utf8_text", "path.txt", b"books\\\xd0\xba\xd0\xbd/a.txt")
    put("parse_text", "dos-stamp.bin", b"\x00" + struct.pack("<I", 0x279FBF7D))
    put("parse_text", "posix-time.bin", b"\x01" + struct.pack("<Iq", 123456789, 1700000000))
    put("parse_text", "filetime.bin", b"\x02" + struct.pack("<Q", 133000000000000000))
    put("parse_text", "path.bin", b"\x03" + "C:\\books/\u043a\u043d.fb2.zip".encode("utf-16-le"))


# ---- line pictures: kind byte (0 JPEG, 1 PNG, 2 GIF, 3 BMP; bit 7 high quality), layout size ----

def bmp24(width, height):
    stride = (width * 3 + 3) & ~3
    rows = b"".join(b"".join(bytes((x * 40, y * 60, 200)) for x in range(width)) + b"\0" * (stride - width * 3)
                    for y in range(height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def line_pictures():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "tests", "view", "data", "red-blue-12x8.jpg"), "rb") as f:
        jpeg = f.read()
    rgb = png(6, 4, 8, 2, [b"".join(bytes((x * 40, y * 60, 100)) for x in range(6)) for y in range(4)])
    put("line_picture", "jpeg-12x8.bin", bytes((0, 12, 8)) + jpeg)
    put("line_picture", "png-6x4-at-12x8.bin", bytes((1, 12, 8)) + rgb)
    put("line_picture", "gif-8x6-at-4x3-high.bin", bytes((0x82, 4, 3)) + gif((8, 6), [(0, 0, 8, 6, False, False)]))
    put("line_picture", "bmp-3x2-at-6x4.bin", bytes((3, 6, 4)) + bmp24(3, 2))
    put("line_picture", "png-no-width.bin", bytes((1, 0, 8)) + rgb)


# ---- pronunciation dictionaries ------------------------------------------------------------------

def dictionaries():
    def dic(text):
        return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass")
    put("speech_dictionary", "editor.dic", dic(";Dictionary\r\n\r\n$*Xx=ex\r\n\r\n$US=you ess\r\n\r\n*ing*=ING\r\n\r\n"
                                            "mr=mister\r\nst louis=saint louis\r\n(sic)=\r\n"))
    put("speech_dictionary", "escapes.dic", dic("a==b=c\n$$x=y\r**x=\0$**x=z\tun*=not \n\u0442.\u0435.=\u0442\u043e"))
    put("speech_dictionary", "oddities.dic", dic("\ud800=lone\r\n" + "p" * 300 + "=long\r\n=x\r\n$=y") + b"=")
    put("speech_dictionary", "no-bom.dic", "mr=mister\r\n".encode("utf-16-le"))
# ---- file names from templates -----------------------------------------------------------------

def file_name(flags, maximum, texts):
    return bytes([flags, maximum]) + "\0".join(texts).encode("utf-16-le")


def file_names():
    put("file_name", "plain.bin", file_name(0, 128, ["%A - %T - %F", "", "Ann Lee", "Tales", "", "", "Saga\\2"]))
    put("file_name", "climbing.bin", file_name(1, 64, ["%A\\%T*F\" - %F\"\\%O", "pack.zip | ..\\..\\x.fb2",
                                                       "..", "../..", "a\\..\\b", "\x01\r\n", ".\\.."]))
    put("file_name", "long.bin", file_name(2, 200, ["%T %A", "", "\u0416" * 300, "\U0001F600" * 100, "", "", ""]))
    put("file_name", "fallback.bin", file_name(0, 4, ["text only", "pack.zip | ../../x.fb2"]))
# ---- old book files --------------------------------------------------------------------------
# The first byte is the target's mode: 2 seals the settings tree with the older seed, 3 the head.

def old_tree(node_id, value, children):
    return struct.pack("<HH", node_id, len(value)) + value + b"".join(children) + b"\xff\xff"


def old_book(segments, blocks=None):
    text = b"".join(segments)
    starts = [40]
    for s in segments:
        starts.append(starts[-1] + len(s))
    blocks = [0] + (blocks if blocks is not None else starts[1:])
    o1 = 40 + len(text)
    o2 = o1 + 4 * len(blocks)
    r = o2 + 4 * len(starts) + 16
    tree = old_tree(0, b"", [old_tree(25, struct.pack("<q", 99), []),
                             old_tree(2048, b"", [old_tree(1, struct.pack("<i", 5), [])])])
    header = b"Lumivexaranthos\0" + struct.pack("<iiiiii", 40, o1, len(blocks), o2, len(starts), r)
    return (header + text + struct.pack("<%di" % len(blocks), *blocks) + struct.pack("<%di" % len(starts), *starts)
            + bytes(16) + tree + bytes(16))


def run(text):
    return bytes([len(text)]) + text.encode("utf-16-le")


def old_books():
    two = [run("Hello") + b"\0\3" + run("world") + b"\0\0", run("Second") + b"\0\0"]
    put("old_book_file", "two-paragraphs-tail.bin", b"\2" + old_book(two))
    put("old_book_file", "two-paragraphs-head.bin", b"\3" + old_book(two))
    put("old_book_file", "run-past-segment.bin", b"\2" + old_book([run("Hi") + b"\0\0\5a\0", run("Next") + b"\0\0"]))
    put("old_book_file", "block-past-end.bin", b"\2" + old_book(two, [40, 100000]))


# ---- start-up file, hand-over, clipboard --------------------------------------------------

def mode_files():
    put("mode_file", "ansi.cfg", b"; where the data lives\r\nMode=1\r\nLib=Books\r\n")
    put("mode_file", "utf16.cfg", b"\xff\xfe" + "mode = 2\r\nlib = \u041a\u043d\u0438\u0433\u0438\r\n".encode("utf-16-le"))
    put("mode_file", "overridden.cfg", b"MODE=0\nmode=7\nlib=\nlib=A\nmode=2\nodd")


def hand_overs():
    put("hand_over", "path.bin", "/home/reader/Books/war and peace.fb2".encode("utf-16-le"))
    put("hand_over", "cut.bin", "/tmp/a.txt".encode("utf-16-le") + b"\0\0" + "rest".encode("utf-16-le") + b"x")


# One offered format: selector (see clipboard_fuzz.cpp), 16-bit length, data.
def offered(selector, data):
    return bytes([selector]) + struct.pack("<H", len(data)) + data


def clipboards():
    text = "Plain \u0442\u0435\u043a\u0441\u0442".encode("utf-16-le") + b"\0\0"
    put("clipboard", "rtf-and-text.bin", offered(2, text) + offered(4, rb"{\rtf1 Hello \b bold\b0}"))
    put("clipboard", "html-utf8.bin", offered(0, b"Plain\0") + offered(7, b"Version:0.9\r\n<b>Hi</b>"))
    put("clipboard", "html-bytes.bin", offered(8, b"<p>text/html</p>") + offered(3, struct.pack("<I", 0x419)))
    put("clipboard", "ansi-locale.bin", offered(0, b"\xcf\xf0\xe8\xe2\xe5\xf2\0") + offered(3, struct.pack("<I", 0x419)))
    put("clipboard", "oem-only.bin", offered(1, b"\x8f\xe0\xa8\0") + offered(10, b"ignored"))


def file_imports():
    text = "\u041f\u0435\u0440\u0432\u0430\u044f \u0433\u043b\u0430\u0432\u0430\r\n\r\n".encode("cp1251") + \
        b"The reader opens the book at the page where it stopped.\r\n" * 4
    page = (b"<html><head><title>A page</title><style>p.x{text-indent:2em}</style></head><body>"
            b"<h1>Chapter</h1><p class=x>Text &amp; more<br>line<ul><li>one<li>two</ul><pre>  pre</pre></body></html>")
    put("file_import", "text", b"\0" + text)
    put("file_import", "page", b"\1" + page)
    inner = zip_bytes([("inner.txt", text, zipfile.ZIP_DEFLATED)])
    middle = zip_bytes([("middle.zip", inner, zipfile.ZIP_STORED), ("m.htm", page, zipfile.ZIP_DEFLATED)])
    members = [("dir/sub/book.txt", text, zipfile.ZIP_DEFLATED),
               ("../up/escape.txt", b"escape", zipfile.ZIP_STORED),
               ("dir/", b"", zipfile.ZIP_STORED),
               ("page.html", page, zipfile.ZIP_DEFLATED),
               ("book.txt", b"same name, another member", zipfile.ZIP_STORED),
               ("nested.zip", middle, zipfile.ZIP_STORED),
               ("picture.png", b"\x89PNG\r\n\x1a\n", zipfile.ZIP_STORED)]
    put("file_import", "archive", b"\2" + zip_bytes(members))


def long_lines():
    """Lines longer than the line building's limit of 16384 units, which it cuts into lines: words
    of 200 letters with a bold run across the limit, and a word of letters longer than two limits
    with a surrogate pair across the first cut, as markup; the words as a text for the import."""
    words = b" ".join(b"w" * 199 + bytes([97 + k % 26]) for k in range(90))
    put("markup_import", "long-line", b"\0<p>" + words[:16300] + b"<b>" + words[16300:] + b"</b></p>")
    word = b"x" * 16383 + "\U0001D400".encode() + b"y" * 20000
    put("markup_import", "long-word", b"\0<p>" + word + b"</p>")
    put("file_import", "long-line-text", b"\0\xef\xbb\xbf" + words)


def text_pieces():
    """Plain texts longer than the file_import target's piece of 4096 characters: prose, a
    paragraph a line, over three pieces (a seed); and, as a regression, lines of one letter, then
    a paragraph of 3,000 one-letter words across a piece's end, then short lines: the items of
    that paragraph, held for the next piece, lay in two blocks of the engine's item pool, and
    the pool gave the places of some of them to the next piece's items."""
    words = (b"the river ran slowly past the old mill while morning light fell on quiet stones and a "
             b"window opened above the street where children were playing with a small dog").split()
    seed, lines = 96, []
    while sum(len(line) + 1 for line in lines) < 12000:
        sentences = []
        for _ in range(2 + len(lines) % 6):
            sentence = []
            for _ in range(6 + len(sentences) * 3 % 13):
                seed = (seed * 1103515245 + 12345) % 2 ** 31
                sentence.append(words[(seed >> 16) % len(words)])
            sentences.append(b" ".join(sentence).capitalize() + b".")
        lines.append(b" ".join(sentences))
    put("file_import", "prose-pieces-text", b"\0" + b"\n".join(lines) + b"\n")
    regressions = os.path.join(os.path.dirname(os.path.normpath(ROOT)), "regressions", "file_import")
    os.makedirs(regressions, exist_ok=True)
    with open(os.path.join(regressions, "file_import-held-paragraph.bin"), "wb") as f:
        f.write(b"\0" + b"a\n" * 1000 + b"a " * 3000 + b"\n" + b"b\n" * 100)


# ---- LZX streams -----------------------------------------------------------------------------

class LzxBits:
    """16-bit little-endian words, each filled from its most significant bit."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = ((self.acc << 1) | ((value >> i) & 1)) & 0xFFFF
            self.n += 1
            if self.n == 16:
                self.out += struct.pack("<H", self.acc)
                self.acc = 0
                self.n = 0

    def block(self, kind, length):
        self.put(kind, 3)
        self.put(length >> 8, 16)
        self.put(length & 255, 8)

    def uncompressed(self, data, r0=1):
        self.block(3, len(data))
        self.put(0, 16 - self.n)
        self.out += struct.pack("<III", r0, 1, 1) + data + (b"\0" if len(data) & 1 else b"")

    def verbatim(self, length, elements, literal, match):
        """Main tree: the literal and the match symbol with 1-bit codes; empty length tree."""
        self.block(1, length)
        for first, last, ones in ((0, 256, (literal, match)), (256, elements, (literal, match)), (0, 249, ())):
            for i in range(20):
                self.put(1 if i == 0 else 2 if i in (16, 17) else 0, 4)
            for s in range(first, last):
                self.put(2, 2) if s in ones else self.put(0, 1)

    def bytes(self):
        if self.n:
            self.put(0, 16 - self.n)
        return bytes(self.out)


def lzx_streams():
    # Window byte (15 + byte % 7), output shape byte (frames, or a count with bit 7), calls byte.
    w = LzxBits()
    w.put(0, 1)
    w.uncompressed(b"odd")
    w.uncompressed(b"An uncompressed block." * 3)
    put("lzx_stream", "uncompressed", bytes((0, 0x80 | 69, 0)) + w.bytes())
    w = LzxBits()
    w.put(1, 1)
    w.put(12000000 >> 16, 16)
    w.put(12000000 & 0xFFFF, 16)
    w.uncompressed(b"call \xe8\x10\0\0\0 and \xe8\xf0\xff\xff\xff" + b"." * 20)
    put("lzx_stream", "e8-translated", bytes((1, 0x80 | 42, 0)) + w.bytes())
    w = LzxBits()
    w.put(0, 1)
    w.verbatim(32768, 256 + 8 * 32, ord("v"), 256 + 5)
    for i in range(32768 // 8):
        w.put(0, 1)
        w.put(1, 1)
    put("lzx_stream", "verbatim-frame", bytes((1, 1, 0)) + w.bytes())
    w = LzxBits()
    w.put(0, 1)
    w.uncompressed(b"xy", 32768)
    w.verbatim(6, 256 + 8 * 30, ord("a"), 256 + 4)
    w.put(0b011, 3)
    put("lzx_stream", "r0-from-uncompressed", bytes((0, 0x80 | 8, 0)) + w.bytes())



# ---- skin packages and MyHomeLib catalogues ----------------------------------------------------

def copy(target, name, path):
    with open(path, "rb") as f:
        put(target, name, f.read())


def skin_packages():
    """Copies of the program's skins and of the view tests' packages, and small packages that
    join a description to a picture of the loader tests' pictures.zip (see its recipe)."""
    for folder, kind in (("data/Skins", "book"), ("data/SkinsScr", "scroll")):
        for name in sorted(os.listdir(folder)):
            copy("skin_package", kind + "-" + name, os.path.join(folder, name))
    tests = "tests/view/data/skins"
    for name in ("Good.zip", "Empty.zip", "InFolder.zip", "Missing.zip", "NotAZip.zip", "Oversized.zip"):
        copy("skin_package", "view-" + name, os.path.join(tests, name))
    copy("skin_package", "view-crafted.zip", os.path.join(tests, "loader/crafted.zip"))
    with zipfile.ZipFile(os.path.join(tests, "loader/pictures.zip")) as z:
        jpeg, bmp8 = z.read("page.jpg"), z.read("page8.bmp")
    font = ("Name=Liberation Serif\r\nSize=14\r\nBold=yes\r\nItalic=no\r\nKerning=2\r\nInterval=4\r\n"
            "Alingment=Left\r\nSpaces=Original\r\nColor\r\n{\r\nBackground=F0E0D0\r\nText=282018\r\n"
            "Selected=BEB496\r\n}\r\n")
    book = ("Mode=0\r\nImage[0]\r\n{\r\nFileName=page.jpg\r\n}\r\nImageWidth=200\r\nImageHeight=150\r\n"
            "TextWidth=80\r\nColumn[0]\r\n{\r\nLeft=10\r\nTop=20\r\nHeight=100\r\n}\r\nColumn[1]\r\n{\r\n"
            "Left=110\r\nTop=20\r\nHeight=120\r\n}\r\nFont\r\n{\r\n" + font + "}\r\n")
    scroll = ("Mode=1\r\nImage[0]\r\n{\r\nFileName=PAGE.JPG\r\nFontWidth=FixedWidth\r\n}\r\nImageWidth=200\r\n"
              "Margins=40\r\nFontProp\r\n{\r\n" + font + "}\r\nFontMono\r\n{\r\n" +
              font.replace("BEB496", "BEB") + "}\r\n")  # an odd colour: an error picture
    put("skin_package", "book-jpeg.zip", zip_bytes([("config.ini", book.encode(), zipfile.ZIP_DEFLATED),
                                                    ("page.jpg", jpeg, zipfile.ZIP_STORED)]))
    put("skin_package", "scroll-jpeg.zip", zip_bytes([("CONFIG.INI", scroll.encode(), zipfile.ZIP_STORED),
                                                      ("page.jpg", jpeg, zipfile.ZIP_DEFLATED)]))
    put("skin_package", "book-8-bits.zip",
        zip_bytes([("CONFIG.INI", book.replace("page.jpg", "page8.bmp").encode(), zipfile.ZIP_DEFLATED),
                   ("page8.bmp", bmp8, zipfile.ZIP_DEFLATED)]))


def inpx_catalogs():
    """The library window tests' catalogues (their recipe: tests/library/window/data/make_inpx.py):
    one of them a ".inp" member under twenty names, two of them naming more books or text than
    their size holds."""
    for name in ("myhomelib.inpx", "shared.inpx", "repeated-line.inpx", "numbered-lines.inpx"):
        copy("inpx_catalog", name, "tests/library/window/data/" + name)


def shared_bytes():
    """Reproducers of one piece of data named many times, copied from the test fixtures (recipes
    beside them): members sharing their bytes for the ZIP reader and, behind the selector byte of
    an archive, the import; an ePub whose spine names one document 200 times and whose manifest
    names one picture 50 times, zipped for the import and as its members joined for the ePub
    reader's target."""
    for name in ("shared_header.zip", "nested_header.zip", "shared_between.zip"):
        copy("zip_archive", name, "tests/common/data/zip/" + name)
    with open("tests/import/data/zip/shared.zip", "rb") as f:
        put("file_import", "shared-archive", b"\2" + f.read())
    book = "tests/import/data/epub/variant-spine-repeats.epub"
    with open(book, "rb") as f:
        put("file_import", "spine-repeats-archive", b"\2" + zip_bytes([("book.epub", f.read(), zipfile.ZIP_STORED)]))
    with zipfile.ZipFile(book) as z:
        parts = [z.read(name) for name in ("META-INF/container.xml", "OEBPS/content.opf", "OEBPS/text.xhtml")]
        parts += [b"", z.read("OEBPS/picture.png")]  # no style sheet
    put("epub_package", "spine-repeats", b"\n--\n".join(parts))

def nested_budget():
    """Archives nested to cost far more than their size: three levels of ZIP over 200 MiB of HTML,
    copied from the test fixtures (recipe beside it: tests/import/data/zip/budget/make.py), and
    four levels of 2 copies over 16 HTML books of 256 KiB, 4 MiB in 941 bytes, made as that
    recipe makes its four levels of 8 copies over 4096 books: one book is filed, the others are
    refused. Whatever a seed's books leave of its allowance the run imports, so the four levels of
    that fixture, whose allowance files three books of 1000 KiB, take 12 s alone under the
    sanitizers, too near the fuzzer's time-out per input; this one takes under 2 s. (A larger
    seed would let the fuzzer make inputs whose allowance alone takes longer than its time-out to
    import.)"""
    with open("tests/import/data/zip/budget/three-levels-200mib.zip", "rb") as f:
        put("file_import", "three-levels-archive", b"\2" + f.read())

    def zipped(members):  # as the fixtures' recipe packs: deflate at level 9, a fixed date
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for name, data in members:
                z.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6)), data, zipfile.ZIP_DEFLATED, 9)
        return out.getvalue()

    line = b"<p>A line of the book.</p>\n"
    book = b"<html><body>\n" + line * (256 * 1024 // len(line)) + b"</body></html>\n"
    part = zipped([("book%d.html" % i, book) for i in range(2)])
    volume = zipped([("part%d.zip" % i, part) for i in range(2)])
    shelf = zipped([("volume%d.zip" % i, volume) for i in range(2)])
    put("file_import", "four-levels-archive", b"\2" + zipped([("shelf%d.zip" % i, shelf) for i in range(2)]))


def costly_shapes():
    """Books that cost far more than their size: an ePub whose archive holds a member that no
    item names (its parts as epub_package joins them), TCR books whose codes stand for far more
    than their file (refused) or for a text of three pieces, an archive whose aliasing entries
    come before its book, and a progressive JPEG."""
    container = (b'<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
                 b'container"><rootfiles><rootfile full-path="OEBPS/content.opf" '
                 b'media-type="application/oebps-package+xml"/></rootfiles></container>')
    package = (b'<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
               b'<metadata/><manifest><item id="t" href="text.xhtml" media-type="application/xhtml+xml"/></manifest>'
               b'<spine><itemref idref="t"/></spine></package>')
    text = b'<html xmlns="http://www.w3.org/1999/xhtml"><body><p>The one chapter.</p></body></html>'
    put("epub_package", "unnamed-member", b"\n--\n".join([container, package, text, b"", bytes(4096)]))

    def tcr(entries, codes):
        return b"!!8-Bit!!" + b"".join(bytes([len(e)]) + e for e in entries) + bytes(codes)

    put("palm_doc", "tcr-past-expansion.tcr", tcr([b"x" * 254 + b"\n"] + [b""] * 255, [0] * 1000))
    entries = [b"Line %03d, then.\n" % k for k in range(256)]
    put("palm_doc", "tcr-pieces.tcr", tcr(entries, list(range(256)) * 160))
    # Copied from the test fixtures (recipes beside them): a ZIP holding a ZIP of 5,000 entries
    # that name the bytes of an earlier member before the book's own entry, and a progressive
    # JPEG, whose check once held the whole picture's coefficients (selector 0: stated JPEG).
    with open("tests/import/data/zip/aliases-then-book.zip", "rb") as f:
        put("file_import", "aliases-then-book-archive", b"\2" + f.read())
    with open("tests/import/data/jpeg-63x200-progressive.jpg", "rb") as f:
        put("picture_check", "jpeg-progressive", b"\0" + f.read())


# ---- long runs of one thing --------------------------------------------------------------------

def palm_database(name, type_creator, records):
    """A Palm database of (unique id, bytes) records (as tests/import/data/palm/make_palm_fixtures.py)."""
    header = name.encode().ljust(32, b"\0") + bytes(28) + type_creator + struct.pack(">IIH", 0, 0, len(records))
    offset = len(header) + 8 * len(records) + 2
    table = b""
    for uid, data in records:
        table += struct.pack(">II", offset, uid & 0xFFFFFF)
        offset += len(data)
    return header + table + b"\0\0" + b"".join(data for _, data in records)


def palmdoc_run(unit, length):
    """PalmDoc LZ77 of unit repeated to length bytes: the unit's bytes, each behind a literal
    code, then back references of 10 bytes at the unit's distance."""
    out = bytearray()
    for byte in unit:
        out += bytes((1, byte))
    done = len(unit)
    while done < length:
        n = min(10, length - done)
        if n < 3:
            for byte in (unit * 3)[done % len(unit):done % len(unit) + n]:
                out += bytes((1, byte))
        else:
            out += struct.pack(">H", 0x8000 | (len(unit) << 3) | (n - 3))
        done += n
    return bytes(out)


def palmdoc(units, record=4096):
    """A PalmDoc book (compression 2) of one record of each unit repeated to the record's size."""
    head = struct.pack(">HHIHHI", 2, 0, record * len(units), len(units), record, 0)
    records = [(0, head)] + [(k + 1, palmdoc_run(unit, record)) for k, unit in enumerate(units)]
    return palm_database("Runs", b"TEXtREAd", records)


def plucker_runs(texts):
    """A Plucker book of zlib text records, one paragraph each, the home record the first."""
    records = [(1, struct.pack(">HHHHH", 1, 2, 1, 0, 2))]
    for k, text in enumerate(texts):
        uid = 2 + k
        records.append((uid, struct.pack(">HHHBB", uid, 1, len(text), 1, 0) + struct.pack(">HH", len(text), 0) +
                        zlib.compress(text, 9)))
    return palm_database("Runs", b"DataPlkr", records)


def bmp_rle8_rows(width, height):
    """An 8-bit run-length BMP whose every row is only an end-of-line code (the rest of the row is
    left as it was), then the end of the bitmap."""
    data = b"\0\0" * height + b"\0\1"
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 2, 0)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def long_runs():
    """Inputs of long runs of one thing (blanks, zero bytes, one entity, one attribute, one tag), which
    compressed formats make cheap, so that the fuzzer starts near the routes where a count read from
    a file becomes one large allocation."""
    blanks, zeros = b" " * (4 << 20), bytes(4 << 20)
    # ePub parts (stored: the target zips them): the container and package of unnamed-member.
    container = (b'<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
                 b'container"><rootfiles><rootfile full-path="OEBPS/content.opf" '
                 b'media-type="application/oebps-package+xml"/></rootfiles></container>')
    package = (b'<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
               b'<metadata/><manifest><item id="t" href="text.xhtml" media-type="application/xhtml+xml"/>'
               b'<item id="s" href="style.css" media-type="text/css"/></manifest>'
               b'<spine><itemref idref="t"/></spine></package>')
    head = b'<html xmlns="http://www.w3.org/1999/xhtml"><head><link rel="stylesheet" href="style.css"/></head><body>'
    tail = b'</body></html>'
    documents = {
        "run-blanks": b"<p>a" + b" " * 4000 + b"b</p>",
        "run-entity": b"<p>" + b"&amp;" * 800 + b"</p>",
        "run-tag": b"<p>" + b"<b>" * 1300 + b"x</p>",
        "run-attribute": b'<p' + b' class="c"' * 400 + b">x</p>",
    }
    for name, body in documents.items():
        put("epub_package", name, b"\n--\n".join([container, package, head + body + tail, b"p{}", b""]))
    put("epub_package", "run-rules", b"\n--\n".join([container, package, head + b"<p>x</p>" + tail,
                                                      b"p{margin:0}" * 350, b""]))
    # PalmDoc, Plucker and TCR.
    put("palm_doc", "run-palmdoc.pdb", palmdoc([b" ", b"\0", b"&amp;", b"<b>"]))
    put("palm_doc", "run-plucker.pdb", plucker_runs([b"a" + b" " * 60000 + b"b", bytes(60000), b"&amp;" * 12000]))
    entries = [b" " * 255, bytes(255)] + [b""] * 254
    put("palm_doc", "run-blanks.tcr", b"!!8-Bit!!" + b"".join(bytes([len(e)]) + e for e in entries) +
        bytes([0] * 16 + [1] * 16))
    # MyHomeLib catalogues: one line whose field is a run, within the catalogue's 32-fold text
    # (a stored member of noise makes up the catalogue's size).
    state, noise = 7, bytearray()
    for _ in range(2400):
        state = (state * 1103515245 + 12345) % 2 ** 31
        noise.append(state >> 16 & 255)
    for name, run in (("run-blanks.inpx", b" " * 60000), ("run-separators.inpx", b"\x04" * 60000),
                      ("run-zeros.inpx", bytes(60000))):
        # Author, genre, title (the run), series, number, file, size, id, deleted, extension, date, language.
        line = b"\x04".join([b"Author,Name:", b"", b"Title" + run, b"", b"", b"100", b"", b"", b"", b"fb2", b"", b""])
        put("inpx_catalog", name, zip_bytes([("fb2-000001-000006.inp", line + b"\r\n", zipfile.ZIP_DEFLATED),
                                             ("noise.bin", bytes(noise), zipfile.ZIP_STORED)]))
    # Pictures (selector 1: stated PNG; 0x81: stated BMP, no minimum size): one colour over
    # 2048 x 2048 pixels, and a run-length BMP of 4096 x 2048 whose rows are only their ends.
    put("picture_check", "png-one-colour-2048", b"\1" + png(2048, 2048, 8, 0, [bytes(2048)] * 2048))
    put("picture_check", "bmp-rle-empty-rows", b"\x81" + bmp_rle8_rows(4096, 2048))
    # ZIP members of 4 MiB of zeros, of blanks, and of one line (deflated to a few KB).
    put("zip_archive", "run-members.zip", zip_bytes([("zeros.bin", zeros, zipfile.ZIP_DEFLATED),
                                                     ("blanks.txt", blanks, zipfile.ZIP_DEFLATED)]))
    put("zip_archive", "run-line.zip", zip_bytes([("line.txt", b"The same line.\n" * 280000, zipfile.ZIP_DEFLATED)]))
    # Whole files: texts of blanks and of zero bytes, pages of one entity, tag and attribute,
    # and an archive of 4 MiB of blanks and of one tag.
    put("file_import", "run-blanks-text", b"\0a" + b" " * 6000 + b"b\n")
    put("file_import", "run-zeros-text", b"\0a" + bytes(6000) + b"b\n")
    for name, body in documents.items():
        if name != "run-blanks":
            put("file_import", name + "-page", b"\1<html><body>" + body + b"</body></html>")
    put("file_import", "run-archive", b"\2" + zip_bytes([
        ("blanks.txt", b"a" + blanks + b"b", zipfile.ZIP_DEFLATED),
        ("tags.html", b"<html><body><p>" + b"<b>" * (1 << 20) + b"x</p></body></html>", zipfile.ZIP_DEFLATED)]))


def named_shapes():
    """Small books of the shapes whose work grew with a name or rule repeated: a style sheet of
    many rules, most of one selector; a page of a long relative link and a picture's relative
    name; a spine that names one page hundreds of times through a long href of "a/../"; and a
    package naming five hundred documents the archive lacks. As the ePub target's split input, zipped
    for the import, and a LIT book of a sheet of ".a{}" repeated."""
    container = (b'<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
                 b'container"><rootfiles><rootfile full-path="OEBPS/content.opf" '
                 b'media-type="application/oebps-package+xml"/></rootfiles></container>')

    def package(items, spine):
        return (b'<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
                b'<metadata/><manifest>' + b"".join(b'<item id="%s" href="%s" media-type="%s"/>' % item
                                                    for item in items) +
                b'</manifest><spine>' + b"".join(b'<itemref idref="%s"/>' % idref for idref in spine) +
                b'</spine></package>')
    page = (b'<html xmlns="http://www.w3.org/1999/xhtml"><head><link rel="stylesheet" href="style.css"/></head>'
            b'<body><p class="ab">x</p>%s</body></html>')
    text, css = (b"t", b"text.xhtml", b"application/xhtml+xml"), (b"s", b"style.css", b"text/css")
    shapes = {
        "many-rules": (package([text, css], [b"t"]), page % b"",
                       b"ab{}" * 3000 + b"".join(b".c%d{color:red}" % i for i in range(300))),
        "long-link": (package([text, css], [b"t"]),
                      page % (b'<p><a href="' + b"a/" * 3000 + b'x.xhtml">x</a><img src="' + b"a/../" * 1000 +
                              b'picture.png"/></p>'), b"p{}"),
        "spine-long-href": (package([(b"t", b"a/../" * 800 + b"text.xhtml", b"application/xhtml+xml"), css],
                                    [b"t"] * 400), page % b"", b"p{}"),
        "many-absent": (package([text, css] + [(b"m%d" % i, b"m%d.xhtml" % i, b"application/xhtml+xml")
                                               for i in range(500)],
                                [b"t"] + [b"m%d" % i for i in range(500)]), page % b"", b"p{}"),
    }
    for name, (opf, document, sheet) in shapes.items():
        put("epub_package", name, b"\n--\n".join([container, opf, document, sheet, b""]))
        book = zip_bytes([("mimetype", b"application/epub+zip", zipfile.ZIP_STORED),
                          ("META-INF/container.xml", container, zipfile.ZIP_DEFLATED),
                          ("OEBPS/content.opf", opf, zipfile.ZIP_DEFLATED),
                          ("OEBPS/text.xhtml", document, zipfile.ZIP_DEFLATED),
                          ("OEBPS/style.css", sheet, zipfile.ZIP_DEFLATED)])
        put("file_import", name + "-archive", b"\2" + zip_bytes([("book.epub", book, zipfile.ZIP_STORED)]))
    # The LIT writer of the bursts' folder: a sheet of 1 MiB, ".a{}" repeated by LZX matches.
    sys.path.insert(0, "tests/import/data/bursts")
    import make_bursts  # noqa: E402  (imports the LIT writers it needs)
    path = os.path.join(ROOT, "lit_file", "run-sheet.lit")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    make_bursts.lit_sheet(path, 1 << 20, 1024)


zips()
pngs()
gifs()
texts()
line_pictures()
dictionaries()
file_names()
old_books()
mode_files()
hand_overs()
clipboards()
file_imports()
text_pieces()
long_lines()
lzx_streams()
skin_packages()
inpx_catalogs()
shared_bytes()
nested_budget()
costly_shapes()
long_runs()
named_shapes()
