#!/usr/bin/env python3
"""Makes the code-page fixtures of the markup engine's tests from Debian's coreutils message
catalogues (run in this folder; Debian 12, Python 3.11, coreutils 9.1, uchardet 0.0.7, enca 1.19).

For each language of tools/languages.txt: the translated messages of
/usr/share/locale/<code>/LC_MESSAGES/coreutils.mo, read with Python's gettext (English, which has
no catalogue, takes the messages' English originals), in a fixed pseudo-random order, line by
line; a line is kept when it has letters, holds no control character, and iconv converts it into
every code page the language lists; lines are taken until the text reaches about 12000
characters. <code>.utf8.txt is that text; <code>.cp<N>.txt the same through iconv into each code
page N of the language. manifest.txt has one line per converted file:
    <file> <code page> <uchardet's code page> <enca's code page> <charset name>
with the detectors' answers as Windows code pages (0 for an answer that is none of them) and the
first name of the code page in import/markup/charset_data.inc (for a META charset).
"""
import gettext
import os
import random
import re
import subprocess

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../.."))
ICONV = {1250: "CP1250", 1251: "CP1251", 1252: "CP1252", 437: "CP437", 850: "CP850", 852: "CP852", 855: "CP855",
         866: "CP866", 10000: "MACINTOSH", 10007: "MAC-CYRILLIC", 10029: "MAC-CENTRALEUROPE", 20866: "KOI8-R",
         21866: "KOI8-U", 28591: "ISO-8859-1", 28592: "ISO-8859-2", 28595: "ISO-8859-5", 28605: "ISO-8859-15"}
DETECTED = {"WINDOWS-1250": 1250, "WINDOWS-1251": 1251, "WINDOWS-1252": 1252, "CP1250": 1250, "CP1251": 1251,
            "CP1252": 1252, "IBM437": 437, "IBM850": 850, "IBM852": 852, "IBM855": 855, "IBM866": 866,
            "CP437": 437, "CP850": 850, "CP852": 852, "CP855": 855, "CP866": 866, "KOI8-R": 20866, "KOI8-U": 21866,
            "KOI8R": 20866, "KOI8U": 21866, "ISO-8859-1": 28591, "ISO-8859-2": 28592, "ISO-8859-5": 28595,
            "ISO-8859-15": 28605, "ISO-8859-16": 28606, "ISO8859-1": 28591, "ISO8859-2": 28592, "ISO8859-5": 28595,
            "MAC-CYRILLIC": 10007, "MACCYRILLIC": 10007, "MAC-CENTRALEUROPE": 10029, "MACCE": 10029,
            "MACINTOSH": 10000, "ASCII": 20127, "UTF-8": 65001}
ENCA = {"ru": "russian", "uk": "ukrainian", "be": "belarusian", "pl": "polish", "cs": "czech"}
TARGET = 12000


def languages():
    text = open(os.path.join(ROOT, "tools/languages.txt"), encoding="utf-8").read()
    for block in re.finditer(r"^\[(\w+)\]\ncodepages = ([\d ]+)$", text, re.M):
        yield block.group(1), [int(n) for n in block.group(2).split()]


def charset_names():
    names = {}
    data = open(os.path.join(ROOT, "import/markup/charset_data.inc"), encoding="utf-8").read()
    for name, number in re.findall(r'\{"([^"]+)",\s*(\d+)\}', data):
        names.setdefault(int(number), name)
    return names


def messages(code):
    catalogue = gettext.GNUTranslations(open("/usr/share/locale/%s/LC_MESSAGES/coreutils.mo"
                                             % ("de" if code == "en" else code), "rb"))._catalog
    texts = set()
    for key, value in catalogue.items():
        original = key[0] if isinstance(key, tuple) else key
        if original:
            texts.add(original if code == "en" else value)
    texts = sorted(texts)
    random.Random(16).shuffle(texts)
    return texts


def iconv(text, page):
    result = subprocess.run(["iconv", "-f", "UTF-8", "-t", ICONV[page]], input=text.encode("utf-8"),
                            capture_output=True)
    return result.stdout if result.returncode == 0 else None


def lines(code, pages):
    taken, size = [], 0
    for message in messages(code):
        for line in message.split("\n"):
            if size >= TARGET:
                return taken
            if not re.search(r"[^\W\d_]{3}", line) or any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in line):
                continue
            if all(iconv(line, page) is not None for page in pages):
                taken.append(line)
                size += len(line) + 1
    return taken


def detected(command):
    answer = subprocess.run(command, capture_output=True, text=True).stdout.strip().upper()
    return DETECTED.get(answer, 0)


names = charset_names()
manifest = []
for code, pages in languages():
    text = "\n".join(lines(code, pages)) + "\n"
    open("%s.utf8.txt" % code, "w", encoding="utf-8").write(text)
    for page in pages:
        name = "%s.cp%d.txt" % (code, page)
        open(name, "wb").write(iconv(text, page))
        enca = detected(["enca", "-L", ENCA[code], "-i", name]) if code in ENCA else 0
        manifest.append("%s %d %d %d %s" % (name, page, detected(["uchardet", name]), enca, names[page]))
open("manifest.txt", "w").write("\n".join(manifest) + "\n")
