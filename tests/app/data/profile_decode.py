#!/usr/bin/env python3
# Decodes a "Global.cfg" written by the program and checks records anywhere in its tree against
# expectations given one a line, each naming a record by its path of IDs from the root
# ("2304/7/257/309"):
#   <path> <type> <value>   type: int, byte, colour, double, wide, text, as config_decode.py
#   <path> count <n>        the record has n children
#   <path> empty            the record has no value of its own
#   <path> missing          there is no such record
# Prints "OK" or the mismatches.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from config_decode import encode, read_record  # noqa: E402


def find(root, path):
    record = root
    for rid in path:
        if rid not in record[2]:
            return None
        record = record[2][rid]
    return record


def main():
    data = open(sys.argv[1], 'rb').read()[:-16]
    root, _ = read_record(data, 0)
    bad = []
    for line in open(sys.argv[2], encoding='utf-8'):
        line = line.rstrip('\n')
        if not line:
            continue
        parts = line.split(' ', 2)
        path = [int(p) for p in parts[0].split('/')]
        record = find(root, path)
        kind = parts[1]
        if kind == 'missing':
            if record is not None:
                bad.append('%s is there' % parts[0])
            continue
        if record is None:
            bad.append('%s missing' % parts[0])
        elif kind == 'count':
            if len(record[2]) != int(parts[2]):
                bad.append('%s has %d children, want %s' % (parts[0], len(record[2]), parts[2]))
        elif kind == 'empty':
            if record[1]:
                bad.append('%s has the value %s' % (parts[0], record[1].hex()))
        else:
            want = encode(kind, parts[2])
            if record[1] != want:
                bad.append('%s %s: %s, want %s' % (parts[0], kind, record[1].hex(), want.hex()))
    print('\n'.join(bad) if bad else 'OK')


if __name__ == '__main__':
    main()
