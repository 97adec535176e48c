#!/usr/bin/env python3
"""Writes letters.txt: for every XHTML or HTML member of the ePubs of this folder, the letters and
digits of its text as Python's html.parser gives them (CDATA sections are text, as XHTML has
them), as the book shows it: the head gives only its first title, which comes first; style and
script text is left out. As a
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
        self.title = ""    # the head's first title
        self.title_done = False
        self.open = []     # the names of the open head, title, style and script elements

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "title", "style", "script"):
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        if tag in self.open:
            while self.open.pop() != tag:
                pass
            if tag == "title" and "head" in self.open:
                self.title_done = True

    def text(self, data):
        if "style" in self.open or "script" in self.open:
            return
        if "head" in self.open:
            if "title" in self.open and not self.title_done:
                self.title += data
            return
        self.parts.append(data)

    def handle_data(self, data):
        # In XHTML the markers of a CDATA section are markup.
        self.text(data.replace("<![CDATA[", "").replace("]]>", ""))

    def unknown_decl(self, data):
        # In XHTML a CDATA section is text.
        if data.startswith("CDATA["):
            self.text(data[len("CDATA["):])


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
                shown = parser.title + "".join(parser.parts)
                letters = "".join(c for c in shown if keep(c))
                out.write(f"{epub} {member} {len(letters)} {fnv1a64(letters.encode('utf-8')):016x}\n")
