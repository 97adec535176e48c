#!/usr/bin/env python3
"""Writes the ZIP archives that zip_reader_test.cpp reads. Run from this folder:
    python3 make_zips.py
The archives are committed; the tests never run this script.

hostile.zip  members whose names try to leave the extraction folder, folder-only names, and a
             symbolic link (Unix mode 0120777) whose data is the path it points at.
same_name.zip  two members in different folders with the same name part, then a member whose
             stored CRC-32 is wrong (so its extraction fails).
shared_header.zip  one deflated member, "one.txt", whose local header three central entries name
             ("one.txt", "two.txt", "three.txt"): one piece of data under three names.
nested_header.zip  a stored member "outer.bin" whose data holds a whole local header and data of
             "inner.txt", and central entries for both (outer first), so that one member's header
             and data lie inside the other's; nested_header_reversed.zip names them inner first.
shared_between.zip  "one.txt", then 600 central entries ("copy-001.txt" ... "copy-600.txt") that
             name its local header again, then a member of its own, "last.txt".
nameless_middle.zip, nameless_first.zip, nameless_last.zip  three stored members, one of which has
             no name (its name's length 0 in its local header and its central entry): the second,
             the first, the last; the first's name in nameless_first.zip is "\0first.txt" instead (a
             name that begins with a zero byte).
nameless_local.zip  nameless_middle.zip with its end record's directory offset 0: the walk goes
             through the local headers, up to the central directory.
nameless_alias.zip  a central entry with no name that names the local header of "one.txt", then
             the entry "one.txt" itself.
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


# ---- archives written byte by byte: central entries that name data another entry names -----

def local_record(name, data, method=0):
    """A local header with the member's data (stored, or raw deflate for method 8), and what its
    central entry repeats: (bytes, crc, packed size, size). A name is text or bytes as stored."""
    name = name if isinstance(name, bytes) else name.encode()
    packed = data
    if method == 8:
        coder = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = coder.compress(data) + coder.flush()
    crc = zlib.crc32(data)
    header = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0x21, crc, len(packed), len(data),
                                          len(name), 0)
    return header + name + packed, crc, len(packed), len(data)


def central_record(name, crc, packed, size, offset, method=0):
    name = name if isinstance(name, bytes) else name.encode()
    return b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, method, 0, 0x21, crc, packed, size,
                                        len(name), 0, 0, 0, 0, 0, offset) + name


def write_raw(path, body, central, count):
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(body), 0)
    open(path, "wb").write(body + central + end)


def shared_header():
    record, crc, packed, size = local_record("one.txt", b"The one piece of data of this archive.\n" * 50, 8)
    names = ["one.txt", "two.txt", "three.txt"]
    write_raw("shared_header.zip", record, b"".join(central_record(n, crc, packed, size, 0, 8) for n in names),
              len(names))


def nested_header():
    inner, inner_crc, inner_packed, inner_size = local_record("inner.txt", b"inner text\n")
    outer_data = b"before " + inner + b" after"
    outer, outer_crc, outer_packed, outer_size = local_record("outer.bin", outer_data)
    inner_offset = 30 + len("outer.bin") + len(b"before ")
    entries = {"outer": central_record("outer.bin", outer_crc, outer_packed, outer_size, 0),
               "inner": central_record("inner.txt", inner_crc, inner_packed, inner_size, inner_offset)}
    write_raw("nested_header.zip", outer, entries["outer"] + entries["inner"], 2)
    write_raw("nested_header_reversed.zip", outer, entries["inner"] + entries["outer"], 2)


def shared_between():
    one, crc, packed, size = local_record("one.txt", b"The first member, named 601 times.\n" * 20, 8)
    last, last_crc, last_packed, last_size = local_record("last.txt", b"The last member, a piece of its own.\n")
    central = central_record("one.txt", crc, packed, size, 0, 8)
    central += b"".join(central_record("copy-%03d.txt" % n, crc, packed, size, 0, 8) for n in range(1, 601))
    central += central_record("last.txt", last_crc, last_packed, last_size, len(one))
    write_raw("shared_between.zip", one + last, central, 602)


def nameless():
    texts = [b"The first member.\n", b"The second member.\n", b"The third member.\n"]

    def archive(path, names, walked=False):
        body, directory = b"", b""
        for name, text in zip(names, texts):
            record, crc, packed, size = local_record(name, text)
            directory += central_record(name, crc, packed, size, len(body))
            body += record
        write_raw(path, body, directory, len(names))
        if walked:
            data = bytearray(open(path, "rb").read())
            data[-6:-2] = struct.pack("<I", 0)
            open(path, "wb").write(bytes(data))

    archive("nameless_middle.zip", [b"one.txt", b"", b"three.txt"])
    archive("nameless_first.zip", [b"\0first.txt", b"two.txt", b"three.txt"])
    archive("nameless_last.zip", [b"one.txt", b"two.txt", b""])
    archive("nameless_local.zip", [b"one.txt", b"", b"three.txt"], walked=True)
    record, crc, packed, size = local_record(b"one.txt", texts[0])
    write_raw("nameless_alias.zip", record, central_record(b"", crc, packed, size, 0) +
              central_record(b"one.txt", crc, packed, size, 0), 2)


hostile()
same_name()
shared_header()
nested_header()
shared_between()
nameless()
