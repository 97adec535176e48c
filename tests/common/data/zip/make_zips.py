#!/usr/bin/env python3
"""Writes the ZIP archives that zip_reader_test.cpp reads. Run from this folder:
    python3 make_zips.py
The archives are committed; the tests never run this script.

hostile.zip  members whose names try to leave the extraction folder, folder-only names, and a
             symbolic link (Unix mode 0120777) whose data is the path it points at.
same_name.zip  two members in different folders with the same name part, then a member whose
             stored CRC-32 is wrong (so its extraction fails).
"""
import struct
import zipfile
import zlib

STAMP = (1980, 1, 1, 0, 0, 0)


def member(name, mode=0o100644, method=zipfile.ZIP_STORED):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.create_system = 3
    info.external_attr = mode << 16
    info.compress_type = method
    return info


def hostile():
    with zipfile.ZipFile("hostile.zip", "w") as z:
        z.writestr(member("../up.txt"), b"up")
        z.writestr(member("/tmp/qiv_hostile_abs.txt"), b"abs")
        z.writestr(member("..\\back.txt"), b"back")
        z.writestr(member("C:\\drive.txt"), b"drive")
        z.writestr(member("deep/../../../x.txt"), b"x")
        z.writestr(member(".."), b"")
        z.writestr(member("sub/.."), b"")
        z.writestr(member("dir/", 0o040755), b"")
        z.writestr(member("link.txt", 0o120777), b"/etc/passwd")


def same_name():
    with zipfile.ZipFile("same_name.zip", "w") as z:
        z.writestr(member("one/same.txt", method=zipfile.ZIP_DEFLATED), b"first member " * 20)
        z.writestr(member("two/same.txt", method=zipfile.ZIP_DEFLATED), b"second member " * 20)
        z.writestr(member("three/same.txt"), b"third, damaged")
    # Spoil the last member's CRC-32 in its local header and its central directory entry.
    data = bytearray(open("same_name.zip", "rb").read())
    good = struct.pack("<I", zlib.crc32(b"third, damaged"))
    bad = struct.pack("<I", zlib.crc32(b"third, damaged") ^ 0x5A5A5A5A)
    assert data.count(good) == 2
    open("same_name.zip", "wb").write(bytes(data.replace(good, bad)))


hostile()
same_name()
