#!/usr/bin/env python3
"""Writes catalogue_record.bin: one book's catalogue record in the binary property-record form,
made independently of the program's own writer, as a book file's "PubInfo" entry holds it.

Run: python3 tests/library/model/data/make_catalogue_record.py

The binary form: every record is a head byte ((ID byte count - 1) << 6 | length code), its ID in
that many little-endian bytes, for a value longer than 58 bytes its length in (code - 58)
little-endian bytes, the value, its children in ascending ID order, and 0xFF. The root has ID 0
and no value. Integers take the fewest little-endian bytes (0 takes none, a negative 32-bit value
four); a byte value one byte; texts are UTF-16LE or 8-bit bytes without a terminator.
"""
import os

def byte_count(v):
    return 1 if v <= 0xFF else 2 if v <= 0xFFFF else 3 if v <= 0xFFFFFF else 4

def record(rid, value=b"", children=()):
    if len(value) <= 58:
        code, length = len(value), b""
    else:
        n = byte_count(len(value))
        code, length = 58 + n, len(value).to_bytes(n, "little")
    n = byte_count(rid)
    out = bytes([(n - 1) << 6 | code]) + rid.to_bytes(n, "little") + length + value
    for child in sorted(children, key=lambda c: c[0]):
        out += record(*child)
    return out + b"\xff"

def integer(v):
    u = v & 0xFFFFFFFF
    return b"" if u == 0 else u.to_bytes(byte_count(u), "little")

def wide(text):
    return text.encode("utf-16-le")

def ansi(text):
    return text.encode("ascii")

previews = [
    "Глава первая",
    "Поезд пришёл на станцию поздно вечером, когда фонари уже горели.",
    "A paragraph in Latin letters, long enough to pass eighty units of text easily, twice over.",
    "Third",
]

fields = [
    (0, integer(0x89ABCDEF)), (1, integer(0)), (2, integer(0x12345678)), (3, integer(0x01D9A0B1)),
    (4, integer(0x7FFFFFFF)), (5, integer(0x01D9A0B2)), (6, integer(910)),
    (32, wide("collection.zip | Книги/Толстой - Война и мир.fb2")),
    (33, wide("Лев &Толстой\r\nJohn &Smith-Jones\r\nAnonymous")),
    (34, wide("Война и мир")),
    (35, wide("Проза\\Классика\r\nFiction")),
    (36, wide("ru")),
    (37, wide("Line one\r\nLine two")),
    (39, wide("Эпопея\\Том\\2")),
    (40, integer(1)),
    (48, ansi("1234567")), (49, ansi("2890123")),
    (50, ansi("2001-02-03  04:05:06")), (51, ansi("2022-11-12  13:14:15")),
    (52, ansi("2023-01-02  03:04:05")), (53, ansi("2024-06-07  08:09:10")),
    (54, ansi("2024-06-07  08:10:00")), (55, ansi("12:34:56")),
    (64, integer(57)), (65, integer(0)),
    (66, b"\x00"), (67, b"\x00"), (80, b"\x00"),
    (96, b"", [(i, wide(t)) for i, t in enumerate(previews)]),
]

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "catalogue_record.bin"), "wb") as f:
    f.write(record(0, b"", fields))
