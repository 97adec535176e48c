#!/usr/bin/env python3
"""Prints the text of an uncompressed PalmDoc book (compression 1): the text records that record 0
counts, cut at its text length, carriage returns as line feeds."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
count = struct.unpack(">H", data[76:78])[0]
offsets = [struct.unpack(">I", data[78 + 8 * i:82 + 8 * i])[0] for i in range(count)] + [len(data)]
compression, _, length, records = struct.unpack(">HHIH", data[offsets[0]:offsets[0] + 10])
assert compression == 1
text = b"".join(data[offsets[i]:offsets[i + 1]] for i in range(1, records + 1))[:length]
sys.stdout.buffer.write(text.replace(b"\r", b"\n"))
