#!/usr/bin/env python3
"""Writes the Plucker and TCR test files of this folder (run here: python3 make_palm_fixtures.py).
With --full FOLDER it writes only the TCR books the change to TCR was measured with, into FOLDER
(bench/repeated_data_bench.cpp): tcr-255-fold.tcr itself, and books of the same codes whose
entries are 8, 16 and 32 bytes long; they are not committed.

The PalmDoc files come from txt2pdbdoc 1.4.4 (Debian 12), with a CP1251 text of LF lines:
  txt2pdbdoc "Cyrillic 1251" cyrillic-1251.txt cyrillic-1251-lz77.pdb
  txt2pdbdoc -c "Cyrillic 1251" cyrillic-1251.txt cyrillic-1251-stored.pdb
  txt2pdbdoc -d cyrillic-1251-lz77.pdb cyrillic-1251-decoded.txt   (the expected text)
"""
import os
import struct
import sys
import zipfile
import zlib


def palm_database(name, type_creator, records):
    """records: list of (unique id, bytes)."""
    header = name.encode().ljust(32, b"\0") + bytes(28) + type_creator + struct.pack(">IIH", 0, 0, len(records))
    offset = len(header) + 8 * len(records) + 2
    table = b""
    for uid, data in records:
        table += struct.pack(">II", offset, uid & 0xFFFFFF)
        offset += len(data)
    return header + table + b"\0\0" + b"".join(data for _, data in records)


def plucker_index(version, home_uid):
    return struct.pack(">HHHHH", 1, version, 1, 0, home_uid)


def text_record(uid, text, rtype=1, flags=0, compress=zlib.compress, paragraphs=1, size=None):
    data = compress(text) if rtype == 1 else text
    head = struct.pack(">HHHBB", uid, paragraphs, len(text) if size is None else size, rtype, flags)
    return head + struct.pack(">HH", len(text), 0) * min(paragraphs, 1) + data


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def tcr(entries, codes):
    data = b"!!8-Bit!!"
    for entry in entries:
        data += bytes([len(entry)]) + entry
    return data + bytes(codes)


# A TCR book whose every code stands for a whole line of 255 bytes: 1.9 MB of codes read as 485 MB
# of text. The ZIP around it (as the import takes it) packs the codes' repeating run to a few KB.
def expanding_tcr(length):
    words = [b"river", b"stone", b"light", b"harbour", b"evening", b"garden", b"window", b"letter",
             b"quiet", b"morning", b"bridge", b"market", b"forest", b"winter", b"island", b"road"]
    entries = []
    for k in range(256):
        line = b""
        n = k
        while len(line) < 240:
            n = (n * 1103515245 + 12345) & 0x7FFFFFFF
            line += words[n >> 16 & 15] + b" "
        entries.append((b"Line %03d: " % k + line)[:length - 2] + b".\n")
    return tcr(entries, bytes(range(256)) * 7424)  # 1,900,544 codes


if len(sys.argv) == 3 and sys.argv[1] == "--full":
    for length in (255, 8, 16, 32):
        write(os.path.join(sys.argv[2], "tcr-%d-fold.tcr" % length), expanding_tcr(length))
    sys.exit(0)


# A zlib book whose home page continues in a second record: heading style, a line break, italics,
# a UTF-16 character (U+0416, its three argument bytes: low byte, high byte, one unused) and an
# alignment change.
part1 = b"\0\x11\x01Title\0\x11\x00First part \0\x40italic\0\x48 text.\0\x38Line two."
part2 = b"Second part \0\x83\x16\x04\x00 end.\0\x29\x01Centred."
write("plucker-continued.pdb", palm_database("Continued", b"DataPlkr", [
    (1, plucker_index(2, 2)),
    (2, text_record(2, part1, flags=1)),
    (3, b"\0\x03\0\0\0\0\x02\0"),            # no paragraphs: not a continuation
    (4, text_record(4, part2)),
]))

# A type 0 home record: its bytes stand as they are, whatever the book's compression.
write("plucker-type0.pdb", palm_database("TypeZero", b"DataPlkr", [
    (1, plucker_index(2, 7)),
    (7, text_record(7, b"Stored text\0\x38of a type 0 record.", rtype=0)),
]))

# A zlib record that does not inflate: the reader falls back to PalmDoc, which copies the
# records that the index record, read as a PalmDoc header, announces (compression 1, 2 records).
write("plucker-bad-zlib.pdb", palm_database("BadZlib", b"DataPlkr", [
    (1, plucker_index(2, 2)),
    (2, struct.pack(">HHHBB", 2, 1, 40, 1, 0) + struct.pack(">HH", 40, 0) + b"not zlib data at all"),
]))

# A paragraph table of 200 entries in a record of a few bytes.
write("plucker-paragraphs-overflow.pdb", palm_database("Overflow", b"DataPlkr", [
    (1, plucker_index(2, 2)),
    (2, text_record(2, b"short", paragraphs=200)),
]))


dictionary = [b""] * 256
dictionary[0] = b"The "
dictionary[1] = b"quick "
dictionary[2] = b"fox"
dictionary[3] = b".\r\n"
dictionary[4] = bytes([0xC6, 0xE8, 0xEB])  # CP1251 letters
dictionary[255] = b"!"
# Code 9 has an empty entry: it adds nothing.
write("tcr-sample.tcr", tcr(dictionary, [0, 1, 9, 2, 3, 4, 255]))
write("tcr-signature-only.tcr", b"!!8-Bit!!")
write("tcr-cut-dictionary.tcr", tcr(dictionary[:100], []) + b"\x05ab")


info = zipfile.ZipInfo("tcr-255-fold.tcr", (2024, 1, 1, 0, 0, 0))
info.compress_type = zipfile.ZIP_DEFLATED
with zipfile.ZipFile("tcr-255-fold.zip", "w") as z:
    z.writestr(info, expanding_tcr(255), compresslevel=9)
