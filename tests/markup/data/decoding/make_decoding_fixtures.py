#!/usr/bin/env python3
"""Makes the decoding fixtures of the markup engine's tests (run in this folder; Python 3.11).

unicode_forms.txt: byte strings in UTF-8, UTF-16 and UTF-32 of both byte orders, with characters
above U+FFFF and damaged, cut and out-of-range sequences, each with what Python's codec decodes
them to (errors="replace"): one line "<form> <bytes in hex> <code points in hex, '-' for none>".

japanese.*: one Japanese text in UTF-8, UTF-16LE, Shift-JIS (cp932) and ISO-2022-JP, and
astral.*: a text with characters above U+FFFF in UTF-8 and UTF-16LE, for the tests that cut
them into chunks at every place.
"""
import random

JAPANESE = ("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n"
            "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n"
            "ABC abc 123 カタカナ ひらがな 漢字、「括弧」（全角）<b>tag</b> &amp;\r\n")
ASTRAL = ("Emoji \U0001F600 and \U0001F4DA, CJK \U00020000\U0002A6D6 ext B, "
          "Gothic \U00010330\U00010331, math \U0001D400\U0001D4B8 end.\r\n")

FORMS = {"utf-8": "UTF-8", "utf-16-le": "UTF-16LE", "utf-16-be": "UTF-16BE",
         "utf-32-le": "UTF-32LE", "utf-32-be": "UTF-32BE"}

def cases():
    good = ["plain ASCII", "Кириллица é ü", "\U0001F600", "a\U00010000z", "\U0010FFFF", "x\uFFFDy"]
    out = []
    for form in FORMS:
        for text in good:
            out.append((form, text.encode(form)))
    u8 = [b"\x80", b"\xC0\x80", b"\xE2\x82", b"\xF0\x9F\x98", b"\xED\xA0\x80", b"\xF4\x90\x80\x80",
          b"\xF8\x88\x80\x80\x80", b"\xFC\x84\x80\x80\x80\x80", b"a\xFFb", b"\xE2\x28\xA1", b"\xF0\x9F\x98\x80\x80"]
    out += [("utf-8", b) for b in u8]
    out += [("utf-16-le", b"a\x00\x00\xD8b\x00"), ("utf-16-le", b"\x00\xDCa\x00"), ("utf-16-le", b"a\x00b"),
            ("utf-16-be", b"\xD8\x00\x00a"), ("utf-16-be", b"\x00a\xDC\x00\xD8\x3D\xDE\x00")]
    out += [("utf-32-le", (0x110000).to_bytes(4, "little")), ("utf-32-le", (0xD800).to_bytes(4, "little")),
            ("utf-32-le", b"a\x00\x00\x00b\x00"), ("utf-32-be", (0x1F600).to_bytes(4, "big") + (0xFFFFFFFF).to_bytes(4, "big"))]
    rng = random.Random(16)
    for form in FORMS:
        for _ in range(12):
            # Printable ASCII and high bytes: controls would only be dropped below.
            alphabet = [b for b in range(0x21, 256) if b != 0x7F]
            out.append((form, bytes(rng.choice(alphabet) for _ in range(rng.randrange(1, 24)))))
    return out

def cleaned(text):
    # Characters the engine maps or takes as controls are not left to chance.
    return all(not (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F or c in "\u00AD\uFEFF\u2014" or 0xF020 <= ord(c) <= 0xF0FF
                    ) for c in text)

with open("unicode_forms.txt", "w") as f:
    for form, data in cases():
        text = data.decode(form, errors="replace")
        if not cleaned(text):
            continue
        codes = " ".join("%X" % ord(c) for c in text) or "-"
        f.write("%s %s %s\n" % (FORMS[form], data.hex(), codes))

for name, text, encodings in (("japanese", JAPANESE, ("utf-8", "utf-16-le", "cp932", "iso2022_jp")),
                              ("astral", ASTRAL, ("utf-8", "utf-16-le"))):
    for encoding in encodings:
        with open("%s.%s" % (name, encoding), "wb") as f:
            f.write(text.encode(encoding))
