#!/usr/bin/env python3
"""Writes expected.txt: for every FictionBook file of this folder, what Python's xml.etree and base64
read in it, one "file key value" a line (values UTF-8, runs of white space as one blank):

  author   one per author of title-info: the texts of its parts joined by blanks, "&" before the
           last name
  title    the book title;  annotation  its text;  lang  the language code
  titles   the number of TITLE elements inside the bodies (section and body titles)
  note     one per link (l:href or xlink:href) that begins with "#": its target
  binary   one per BINARY with ID and CONTENT-TYPE: its id, byte count, 64-bit FNV-1a hash and
           "whole"; "prefix" when the text is no valid Base64 (tika-test.fb2 has a Russian
           remark inside one): then the bytes of its whole four-character groups

Run from this folder with Python 3.11: python3 make_expected.py
"""
import base64
import glob
import re
import xml.etree.ElementTree as ET

FB = "{http://www.gribuser.ru/xml/fictionbook/2.0}"
XLINK = "{http://www.w3.org/1999/xlink}href"


def flat(text):
    return re.sub(r"\s+", " ", text or "").strip()


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


with open("expected.txt", "w", encoding="utf-8") as out:
    for path in sorted(glob.glob("*.fb2")):
        root = ET.parse(path).getroot()
        info = root.find(f"{FB}description/{FB}title-info")
        if info is not None:
            for author in info.findall(f"{FB}author"):
                parts = []
                for part in author:
                    if flat(part.text):
                        parts.append(("&" if part.tag == FB + "last-name" else "") + flat(part.text))
                out.write(f"{path} author {' '.join(parts)}\n")
            for key, tag in (("title", "book-title"), ("annotation", "annotation"), ("lang", "lang")):
                element = info.find(FB + tag)
                if element is not None:
                    out.write(f"{path} {key} {flat(''.join(element.itertext()))}\n")
        bodies = root.findall(f"{FB}body")
        out.write(f"{path} titles {sum(len(body.findall(f'.//{FB}title')) for body in bodies)}\n")
        for element in root.iter(f"{FB}a"):
            target = element.get(XLINK) or ""
            if target.startswith("#"):
                out.write(f"{path} note {target}\n")
        for binary in root.findall(f"{FB}binary"):
            if binary.get("id") and binary.get("content-type"):
                text = binary.text or ""
                try:
                    data, how = base64.b64decode(text.encode("ascii")), "whole"
                except ValueError:
                    # Characters outside the Base64 alphabet do not count.
                    letters = re.sub(r"[^A-Za-z0-9+/]", "", text.split("=")[0])
                    data, how = base64.b64decode(letters[: len(letters) // 4 * 4]), "prefix"
                out.write(f"{path} binary {binary.get('id')} {len(data)} {fnv1a64(data):016x} {how}\n")
