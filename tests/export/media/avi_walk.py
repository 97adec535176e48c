#!/usr/bin/env python3
"""Walks the RIFF chunks of an AVI 1.0 file of one video stream and checks its index.

Usage: avi_walk.py FILE. Prints "frames N chunk CODE" and exits 0 when every check holds;
otherwise prints what is wrong and exits 1. Checked: the RIFF size is the file's; every list and
chunk lies inside its parent; avih's frame count and strh's length equal the idx1 entry count;
each idx1 entry (offset from the "movi" code) names a chunk of the same code and size inside
"movi", in order, without gaps; strf's image size is the padded row size times the height for
uncompressed frames.
"""
import struct
import sys


def fail(text):
    print(text)
    sys.exit(1)


def chunks(data, start, end):
    at = start
    while at < end:
        if at + 8 > end:
            fail(f"chunk head at {at} passes its parent's end {end}")
        code, size = struct.unpack_from("<4sI", data, at)
        if at + 8 + size > end:
            fail(f"chunk {code!r} at {at} of {size} bytes passes its parent's end {end}")
        yield code, at, size
        at += 8 + size + (size & 1)


def main():
    data = open(sys.argv[1], "rb").read()
    riff, riff_size, form = struct.unpack_from("<4sI4s", data, 0)
    if riff != b"RIFF" or form != b"AVI ":
        fail("not a RIFF AVI file")
    if riff_size + 8 != len(data):
        fail(f"RIFF size {riff_size} + 8 is not the file size {len(data)}")
    top = {}
    for code, at, size in chunks(data, 12, len(data)):
        key = code + (data[at + 8:at + 12] if code == b"LIST" else b"")
        top[key] = (at, size)
    for needed in (b"LISThdrl", b"LISTmovi", b"idx1"):
        if needed not in top:
            fail(f"no {needed!r}")
    hdrl_at, hdrl_size = top[b"LISThdrl"]
    avih = strh = strf = None
    for code, at, size in chunks(data, hdrl_at + 12, hdrl_at + 8 + hdrl_size):
        if code == b"avih":
            avih = data[at + 8:at + 8 + size]
        elif code == b"LIST" and data[at + 8:at + 12] == b"strl":
            for c2, a2, s2 in chunks(data, at + 12, at + 8 + size):
                if c2 == b"strh":
                    strh = data[a2 + 8:a2 + 8 + s2]
                elif c2 == b"strf":
                    strf = data[a2 + 8:a2 + 8 + s2]
    if avih is None or strh is None or strf is None:
        fail("avih, strh or strf missing")
    total_frames = struct.unpack_from("<I", avih, 16)[0]
    length = struct.unpack_from("<I", strh, 32)[0]
    width, height, _, bits, compression, size_image = struct.unpack_from("<iiHHII", strf, 4)
    if compression == 0 and size_image != (width * bits // 8 + 3) // 4 * 4 * abs(height):
        fail(f"strf image size {size_image} is not the padded frame size")
    movi_at, movi_size = top[b"LISTmovi"]
    movi_code = movi_at + 8
    frames = list(chunks(data, movi_at + 12, movi_at + 8 + movi_size))
    idx_at, idx_size = top[b"idx1"]
    if idx_size % 16:
        fail("idx1 size is not a multiple of 16")
    entries = [struct.unpack_from("<4sIII", data, idx_at + 8 + 16 * i) for i in range(idx_size // 16)]
    if not (len(entries) == len(frames) == total_frames == length):
        fail(f"counts differ: idx1 {len(entries)}, movi {len(frames)}, avih {total_frames}, strh {length}")
    expected_code = b"00db" if compression == 0 else b"00dc"
    for i, ((code, flags, offset, size), (fcode, fat, fsize)) in enumerate(zip(entries, frames)):
        if code != expected_code or fcode != code:
            fail(f"entry {i}: code {code!r}, chunk {fcode!r}, expected {expected_code!r}")
        if movi_code + offset != fat or size != fsize:
            fail(f"entry {i}: offset {offset} size {size} does not name the chunk at {fat} of {fsize}")
        if not flags & 0x10:
            fail(f"entry {i} is not a key frame")
        if compression == 0 and size != size_image:
            fail(f"entry {i}: {size} bytes, the format says {size_image}")
    print(f"frames {len(entries)} chunk {expected_code.decode()}")


main()
