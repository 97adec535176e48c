#!/usr/bin/env python3
"""Writes letters.txt: for every XHTML or HTML member of the ePubs of this folder, the letters and
digits of its text as Python's html.parser gives them (style and script text included; CDATA
sections are text, as XHTML has them), as a
count and a 64-bit FNV-1a hash of their UTF-8 bytes, one "epub member count hash" a line.

Letters and digits: Python's isalnum() inside the Basic Multilingual Plane, plus the combining marks (Mn, Me), which the program's
character tables count as letters. Run from this folder with Python 3.11: python3 make_letters.py
"""
import glob
import html.parser
import unicodedata
import zipfile


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        # In XHTML the markers of a CDATA section are markup, also inside STYLE and SCRIPT.
        self.parts.append(data.replace("<![CDATA[", "").replace("]]>", ""))

    def unknown_decl(self, data):
        # In XHTML a CDATA section is text.
        if data.startswith("CDATA["):
            self.parts.append(data[len("CDATA["):])


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def keep(c):
    if ord(c) > 0xFFFF:
        return False  # outside the program's character tables
    return c.isalnum() or unicodedata.category(c) in ("Mn", "Me")


with open("letters.txt", "w", encoding="utf-8") as out:
    for epub in sorted(glob.glob("*.epub")):
        with zipfile.ZipFile(epub) as z:
            for member in z.namelist():
                if not member.lower().endswith((".xhtml", ".html", ".htm")):
                    continue
                parser = Text()
                parser.feed(z.read(member).decode("utf-8", "replace"))
                parser.close()
                letters = "".join(c for c in "".join(parser.parts) if keep(c))
                out.write(f"{epub} {member} {len(letters)} {fnv1a64(letters.encode('utf-8')):016x}\n")
