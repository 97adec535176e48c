#!/usr/bin/env python3
# Decodes a "Global.cfg" written by the program (property records in the binary form, then a
# 16-byte seal) and checks the root children against expectations given one a line:
#   <id> <type> <value>   type: int, byte, colour, double, wide, text (values of texts in UTF-8)
# Each value is encoded here from the format's rules (struct, codecs, cp1251) and compared with
# the stored bytes. Prints "OK" or the mismatches.
import codecs
import struct
import sys


def read_record(data, pos):
    head = data[pos]
    id_bytes = (head >> 6) + 1
    code = head & 0x3F
    pos += 1
    rid = int.from_bytes(data[pos:pos + id_bytes], 'little')
    pos += id_bytes
    if code <= 58:
        length = code
    else:
        n = code - 58
        length = int.from_bytes(data[pos:pos + n], 'little')
        pos += n
    value = data[pos:pos + length]
    pos += length
    children = {}
    while data[pos] != 0xFF:
        child, pos = read_record(data, pos)
        children[child[0]] = child
    return (rid, value, children), pos + 1


def fewest_bytes(value):
    v = value & 0xFFFFFFFF
    n = (v.bit_length() + 7) // 8
    return v.to_bytes(n, 'little')


def encode(kind, text):
    if kind in ('int', 'colour'):
        return fewest_bytes(int(text))
    if kind == 'byte':
        return struct.pack('<B', int(text))
    if kind == 'double':
        return struct.pack('<d', float(text))
    if kind == 'wide':
        return codecs.encode(text, 'utf-16-le')
    if kind == 'text':
        return codecs.encode(text, 'cp1251')
    raise ValueError(kind)


def main():
    data = open(sys.argv[1], 'rb').read()[:-16]
    (_, _, root), end = read_record(data, 0)
    bad = []
    if end != len(data):
        bad.append('tree ends at %d of %d' % (end, len(data)))
    ids = list(root.keys())
    if ids != sorted(ids):
        bad.append('children out of order')
    for line in open(sys.argv[2], encoding='utf-8'):
        line = line.rstrip('\n')
        if not line:
            continue
        rid, kind, text = line.split(' ', 2)
        rid = int(rid)
        if rid not in root:
            bad.append('%d missing' % rid)
            continue
        want = encode(kind, text)
        if root[rid][1] != want:
            bad.append('%d %s: %s, want %s' % (rid, kind, root[rid][1].hex(), want.hex()))
    print('\n'.join(bad) if bad else 'OK')


if __name__ == '__main__':
    main()
