#!/usr/bin/env python3
"""Writes the damaged ePubs of this folder (run here): the first half of testEPUB.epub, a sound
archive one of whose members fails its CRC-32, one with a member named twice and one with a member
whose name begins with a zero byte."""
import struct
import zipfile

whole = open("testEPUB.epub", "rb").read()
open("testEPUB-first-half.epub", "wb").write(whole[:len(whole) // 2])

CONTAINER = """<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>"""
OPF = ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
       '<metadata/><manifest><item id="a" href="one.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="b" href="two.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="c" href="three.xhtml" media-type="application/xhtml+xml"/></manifest>'
       '<spine><itemref idref="a"/><itemref idref="b"/><itemref idref="c"/></spine></package>')


def page(words):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
            f"<title>{words}</title></head><body><p>{words}</p></body></html>")


with zipfile.ZipFile("variant-damaged-member.epub", "w") as z:
    for name, data in [("mimetype", "application/epub+zip"), ("META-INF/container.xml", CONTAINER),
                       ("OEBPS/content.opf", OPF), ("OEBPS/one.xhtml", page("alpha")),
                       ("OEBPS/two.xhtml", page("bravo")), ("OEBPS/three.xhtml", page("charlie"))]:
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
# Stored members: "bravo" in the second chapter's data becomes "brave", which its CRC-32 refuses.
data = bytearray(open("variant-damaged-member.epub", "rb").read())
at = data.find(b"<p>bravo</p>")
data[at + 7] = ord("e")
open("variant-damaged-member.epub", "wb").write(bytes(data))

# A sound book of three chapters (stored) whose central directory holds one more entry right after
# the first chapter's, "OEBPS/copy.xhtml", naming that chapter's local header again: two members
# sharing one piece of data. The reader passes the copy over as damage and reads on.
with zipfile.ZipFile("variant-shared-member.epub", "w") as z:
    for name, data in [("mimetype", "application/epub+zip"), ("META-INF/container.xml", CONTAINER),
                       ("OEBPS/content.opf", OPF), ("OEBPS/one.xhtml", page("alpha")),
                       ("OEBPS/two.xhtml", page("bravo")), ("OEBPS/three.xhtml", page("charlie"))]:
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
data = bytearray(open("variant-shared-member.epub", "rb").read())
end = data.rfind(b"PK\x05\x06")
one = data.find(b"OEBPS/one.xhtml", data.find(b"PK\x01\x02")) - 46
copy = bytes(data[one:one + 28]) + struct.pack("<H", len("OEBPS/copy.xhtml")) + bytes(data[one + 30:one + 46]) \
    + b"OEBPS/copy.xhtml"
count = struct.unpack("<H", data[end + 10:end + 12])[0] + 1
directory_size = struct.unpack("<I", data[end + 12:end + 16])[0] + len(copy)
after_one = one + 46 + len("OEBPS/one.xhtml")
data[after_one:after_one] = copy
end += len(copy)
data[end + 8:end + 16] = struct.pack("<HHI", count, count, directory_size)
open("variant-shared-member.epub", "wb").write(bytes(data))

# The same book (stored) with one more member after the first chapter whose name, in its local
# header and its central entry, begins with a zero byte: the reader passes it over as damage and
# reads the chapters after it.
with zipfile.ZipFile("variant-nameless-member.epub", "w") as z:
    for name, data in [("mimetype", "application/epub+zip"), ("META-INF/container.xml", CONTAINER),
                       ("OEBPS/content.opf", OPF), ("OEBPS/one.xhtml", page("alpha")),
                       ("OEBPS/nameless.xhtml", page("delta")),
                       ("OEBPS/two.xhtml", page("bravo")), ("OEBPS/three.xhtml", page("charlie"))]:
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
data = open("variant-nameless-member.epub", "rb").read()
assert data.count(b"OEBPS/nameless.xhtml") == 2
open("variant-nameless-member.epub", "wb").write(data.replace(b"OEBPS/nameless.xhtml", b"\0EBPS/nameless.xhtml"))

# A book of one chapter (stored) whose central directory names the chapter's bytes again under
# twelve more names, "OEBPS/copy-01.xhtml" to "OEBPS/copy-12.xhtml", and then breaks: 46 zero
# bytes, which are no record, stand before the end record. The reader passes the copies over as
# damage (naming the first ten, counting the rest) and the walk ends on damage. The spine names
# the chapter, the twelfth copy and "OEBPS/gone.xhtml", which the archive never held.
SHARED_OPF = ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
              '<metadata/><manifest><item id="a" href="one.xhtml" media-type="application/xhtml+xml"/>'
              '<item id="b" href="copy-12.xhtml" media-type="application/xhtml+xml"/>'
              '<item id="c" href="gone.xhtml" media-type="application/xhtml+xml"/></manifest>'
              '<spine><itemref idref="a"/><itemref idref="b"/><itemref idref="c"/></spine></package>')
with zipfile.ZipFile("variant-shared-past-ten.epub", "w") as z:
    for name, data in [("mimetype", "application/epub+zip"), ("META-INF/container.xml", CONTAINER),
                       ("OEBPS/content.opf", SHARED_OPF), ("OEBPS/one.xhtml", page("alpha"))]:
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data)
data = bytearray(open("variant-shared-past-ten.epub", "rb").read())
end = data.rfind(b"PK\x05\x06")
one = data.find(b"OEBPS/one.xhtml", data.find(b"PK\x01\x02")) - 46
added = b""
for n in range(1, 13):
    name = f"OEBPS/copy-{n:02d}.xhtml".encode()
    added += bytes(data[one:one + 28]) + struct.pack("<H", len(name)) + bytes(data[one + 30:one + 46]) + name
added += bytes(46)
count = struct.unpack("<H", data[end + 10:end + 12])[0] + 13
directory_size = struct.unpack("<I", data[end + 12:end + 16])[0] + len(added)
data[end:end] = added
end += len(added)
data[end + 8:end + 16] = struct.pack("<HHI", count, count, directory_size)
open("variant-shared-past-ten.epub", "wb").write(bytes(data))
