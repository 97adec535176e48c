#!/usr/bin/env python3
"""Writes the reproducers of fuzz/regressions/ that were made by hand rather than copied from a
fuzzer's findings (see the table in fuzz/README.md). Run from the repository root:
    python3 fuzz/make_regressions.py fuzz/regressions
The files are committed; no test runs this script.
"""
import os
import struct
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else "fuzz/regressions"


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def picture_check():
    """A BMP header (selector 4: stated BMP) of 1,778,384,961 x 1,677,732,096 pixels at 152 bits:
    its rows times its height pass 64 bits. A version 5 information header (124 bytes), the
    pixel data said to start behind it, 22 bytes of it present: 161 bytes in all."""
    info = struct.pack("<IiiHHIIiiII", 124, 1778384961, 1677732096, 1, 152, 0, 0, 2835, 2835, 0, 0)
    info += bytes(124 - len(info))
    pixels = bytes(22)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    put("picture_check", "picture_check-pixel-data-past-64-bits.bin", b"\x04" + header + info + pixels)


def epub_package():
    """A package whose one document is named "text.xh<DD>tml": the byte 0xDD, no UTF-8 there,
    is dropped when the package is decoded, so the name is "text.xhtml", which the raw input
    nowhere spells. The parts as the target joins them: container, package, document."""
    container = (b'<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
                 b'container"><rootfiles><rootfile full-path="OEBPS/content.opf" '
                 b'media-type="application/oebps-package+xml"/></rootfiles></container>')
    package = (b'<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
               b'<metadata/><manifest><item id="t" href="text.xh\xddtml" media-type="application/xhtml+xml"/>'
               b'</manifest><spine><itemref idref="t"/></spine></package>')
    text = b'<html xmlns="http://www.w3.org/1999/xhtml"><body><p>The one chapter.</p></body></html>'
    put("epub_package", "epub_package-name-with-a-dropped-byte.bin", b"\n--\n".join([container, package, text]))


def palm_doc():
    """A TCR book whose text is 76,500 zero bytes (each its own item when decoded): entry 0 is
    255 zero bytes, the 255 others 16 bytes of "x" that no code uses (they make the file large
    enough for its text: 4,900 bytes, 15.6 times), and 300 codes 0."""
    entries = [bytes(255)] + [b"x" * 16] * 255
    codes = bytes(300)
    put("palm_doc", "palm_doc-tcr-zero-bytes.bin", b"!!8-Bit!!" + b"".join(bytes([len(e)]) + e for e in entries) + codes)


def line_picture():
    """A GIF (selector 0x82: high-quality scaling) of 38 bytes drawn at 255 x 255 whose logical
    screen is 7,771 x 7,710 pixels, within the loaders' 64 Mi: a 1 x 1 image of two colours at
    its corner. Decoding the screen and scaling it took seconds under the sanitizers, which on a
    loaded machine passed the fuzzer's time-out."""
    gif = b"GIF89a" + struct.pack("<HHBBB", 7771, 7710, 0x80, 0, 0) + bytes([0, 0, 0, 255, 255, 255])
    gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
    gif += bytes([2, 2, 0x44, 0x01, 0]) + b"\x3b"  # code size 2: clear, index 0, end; the trailer
    put("line_picture", "line_picture-large-screen.gif", bytes([0x82, 255, 255]) + gif)
    # A PNG (selector 1) whose header states 4,294,967,295 x 4,294,967,295 pixels: the product of
    # the two sides passes 64 bits, and each side's top byte is 0xFF.
    png = b"\x89PNG\r\n\x1a\n" + struct.pack(">I4sII", 13, b"IHDR", 0xFFFFFFFF, 0xFFFFFFFF) + bytes([8, 2, 0, 0, 0])
    png += bytes(4)  # the header's check bytes, wrong
    put("line_picture", "line_picture-png-sides-of-32-bits.png", bytes([1, 16, 16]) + png)


picture_check()
epub_package()
palm_doc()
line_picture()
