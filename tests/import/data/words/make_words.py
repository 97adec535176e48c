#!/usr/bin/env python3
"""Writes the archives of long words and runs of letters for the hostile shapes test.

Each archive holds one member of 4 MiB, deflated (level 9) to a few KB, with a fixed date:

- words-200.zip: words-200.txt, words of 200 letters one blank apart on one line, no line end
  (the word at k is the 200 letters of the alphabet's cycle from letter k mod 26);
- letters-run.zip: letters-run.txt, one run of letters (the alphabet over and over), no blank and
  no line end;
- letters-paragraph.zip: letters-paragraph.html, an HTML page whose one paragraph is that run.

The texts are UTF-8 with its byte-order mark, so that the import reads them as UTF-8 whatever it
would guess of Latin letters that make no words.

Run from this folder: python3 make_words.py
"""
import zipfile

SIZE = 4 << 20
BOM = b'\xef\xbb\xbf'
ALPHABET = b'abcdefghijklmnopqrstuvwxyz'


def cycle(start, count):
    return bytes(ALPHABET[(start + i) % 26] for i in range(count))


def words(size, letters):
    out = bytearray(BOM)
    k = 0
    while len(out) < size:
        if k:
            out += b' '
        out += cycle(k, letters)
        k += 1
    return bytes(out)


def run(size):
    return BOM + cycle(0, size - len(BOM))


def paragraph_page(text):
    return BOM + b'<html><body>\n<p>' + text[len(BOM):] + b'</p>\n</body></html>\n'


def write_zip(name, member, data):
    with zipfile.ZipFile(name, 'w') as archive:
        info = zipfile.ZipInfo(member, date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, data, compresslevel=9)


def main():
    write_zip('words-200.zip', 'words-200.txt', words(SIZE, 200))
    write_zip('letters-run.zip', 'letters-run.txt', run(SIZE))
    write_zip('letters-paragraph.zip', 'letters-paragraph.html', paragraph_page(run(SIZE)))


if __name__ == '__main__':
    main()
