#!/usr/bin/env python3
"""Writes the ePubs of this folder that cost far more to import than their size (run here:
python3 make_costly_epubs.py). With --full FOLDER it writes the books the change was measured
with into FOLDER instead (bench/repeated_data_bench.cpp): unnamed-members.epub itself, and
missing-documents-20000.epub, missing-documents-60000.epub and missing-documents-300000.epub (2.3 MB,
whose log the import keeps to a few lines); they are not committed.

unnamed-members.zip  a ZIP holding unnamed-members.epub: a sound book of one chapter whose
                     archive also holds 400 members of 1 MiB of zeros (deflated) that no item of
                     the package names. The ePub is 461 KB; the ZIP around it packs the members'
                     like streams to a few KB.
missing-documents.epub  a package whose spine names 20,000 documents the archive lacks, in an
                     archive cut short after its last member's header (so it is damaged and every
                     missing document is noted).
"""
import os
import sys
import zipfile

DATE = (2024, 1, 1, 0, 0, 0)
CONTAINER = """<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>"""
CHAPTER = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
           "<title>Chapter</title></head><body><p>The one chapter of this book.</p></body></html>")


def opf(manifest, spine):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
            "<metadata/><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>")


def item(id_, href):
    return f'<item id="{id_}" href="{href}" media-type="application/xhtml+xml"/>'


def add(z, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = method
    z.writestr(info, data, compresslevel=9)


def book(z, manifest, spine):
    add(z, "mimetype", "application/epub+zip", zipfile.ZIP_STORED)
    add(z, "META-INF/container.xml", CONTAINER)
    add(z, "OEBPS/content.opf", opf(manifest, spine))
    add(z, "OEBPS/chapter.xhtml", CHAPTER)


def unnamed_members(folder, zipped):
    epub = os.path.join(folder, "unnamed-members.epub")
    with zipfile.ZipFile(epub, "w") as z:
        book(z, item("c", "chapter.xhtml"), '<itemref idref="c"/>')
        zeros = bytes(1 << 20)
        for n in range(400):
            add(z, f"OEBPS/filler-{n:04d}.bin", zeros)
    if zipped:
        with zipfile.ZipFile(os.path.join(folder, "unnamed-members.zip"), "w") as z:
            add(z, "unnamed-members.epub", open(epub, "rb").read())
        os.remove(epub)


def missing_documents(path, count):
    manifest = item("c", "chapter.xhtml") + "".join(item(f"m{n}", f"missing-{n:05d}.xhtml") for n in range(count))
    spine = '<itemref idref="c"/>' + "".join(f'<itemref idref="m{n}"/>' for n in range(count))
    with zipfile.ZipFile(path, "w") as z:
        book(z, manifest, spine)
        add(z, "OEBPS/cut.xhtml", CHAPTER)
    # Cut inside the last member's data: its record, the central directory and the end record go.
    data = open(path, "rb").read()
    last = data.rfind(b"PK\x03\x04")
    open(path, "wb").write(data[:last + 30 + len("OEBPS/cut.xhtml") + 4])


if len(sys.argv) == 3 and sys.argv[1] == "--full":
    unnamed_members(sys.argv[2], False)
    for count in (20000, 60000, 300000):
        missing_documents(os.path.join(sys.argv[2], f"missing-documents-{count}.epub"), count)
else:
    unnamed_members(".", True)
    missing_documents("missing-documents.epub", 20000)
