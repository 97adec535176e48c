#!/usr/bin/env python3
"""Writes the ePubs of this folder whose package names one long value many times (run here:
python3 make_named_once_epubs.py). With --full FOLDER it writes the books the change was measured
with into FOLDER instead (bench/repeated_data_bench.cpp, BM_EpubNamedOnceImport); they are not
committed.

long-href-repeats.epub  a page whose href is "a/../" written 13,107 times before its name (64 KiB),
                     which the spine names 2,000 times. Its reading order is the one page; the
                     href is resolved once.
fallback-chain.epub  a manifest of 2,000 items of an unknown media type, each falling back to the
                     next, the last to the book's page; the spine names every item of the chain
                     once, from the last to the first, then the first 2,000 times more. Each item
                     of the chain is followed once.

With --full: long-href-repeats-2000.epub and long-href-repeats-20000.epub, the page's href 1 MiB
of "a/../" and named 2,000 and 20,000 times; fallback-chain-20000.epub, a chain of 20,000 items
named as above; and two books whose package lies in a folder of 32 KiB ("d/" 16,000 times) beside
its page, with a manifest of pictures the archive lacks: long-folder-same.epub, 1,000,000 items
alike that write one href, and long-folder-distinct.epub, 100,000 items of hrefs of their own.
"""
import os
import sys
import zipfile

DATE = (2024, 1, 1, 0, 0, 0)
CONTAINER = """<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>"""
PAGE = ('<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
        "<title>Page</title></head><body><p>The one page of this book.</p></body></html>")


def opf(manifest, spine):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
            "<metadata/><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>")


def add(z, name, data, method=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = method
    z.writestr(info, data, compresslevel=9)


def book(path, manifest, spine, folder="OEBPS/"):
    with zipfile.ZipFile(path, "w") as z:
        add(z, "mimetype", "application/epub+zip", zipfile.ZIP_STORED)
        add(z, "META-INF/container.xml", CONTAINER.replace("OEBPS/", folder))
        add(z, folder + "content.opf", opf(manifest, spine))
        add(z, folder + "page.xhtml", PAGE)


def long_href_repeats(path, climbs, names):
    href = "a/../" * climbs + "page.xhtml"
    book(path, f'<item id="p" href="{href}" media-type="application/xhtml+xml"/>', '<itemref idref="p"/>' * names)


def fallback_chain(path, length, repeats):
    chain = "".join(f'<item id="f{n}" href="f{n}.bin" media-type="application/x-unknown" fallback="f{n + 1}"/>'
                    for n in range(length))
    page = f'<item id="f{length}" href="page.xhtml" media-type="application/xhtml+xml"/>'
    spine = "".join(f'<itemref idref="f{n}"/>' for n in reversed(range(length))) + '<itemref idref="f0"/>' * repeats
    book(path, chain + page, spine)


def long_folder(path, items, distinct):
    pictures = "".join(f'<item id="i{n}" href="x{n}.png" media-type="image/png"/>' for n in range(items)) if distinct \
        else '<item id="i" href="x.png" media-type="image/png"/>' * items
    book(path, pictures + '<item id="p" href="page.xhtml" media-type="application/xhtml+xml"/>',
         '<itemref idref="p"/>', "d/" * 16000)


if len(sys.argv) == 3 and sys.argv[1] == "--full":
    folder = sys.argv[2]
    for names in (2000, 20000):
        long_href_repeats(os.path.join(folder, f"long-href-repeats-{names}.epub"), (1 << 20) // 5, names)
    fallback_chain(os.path.join(folder, "fallback-chain-20000.epub"), 20000, 20000)
    long_folder(os.path.join(folder, "long-folder-same.epub"), 1000000, False)
    long_folder(os.path.join(folder, "long-folder-distinct.epub"), 100000, True)
else:
    long_href_repeats("long-href-repeats.epub", 65536 // 5, 2000)
    fallback_chain("fallback-chain.epub", 2000, 2000)
