#!/usr/bin/env python3
"""Writes reading-orders.txt: for each ePub of this folder, the members the reader hands over as
its reading order, computed with zipfile and xml.etree (run here: python3 reading_orders.py).

One line per book: the file name, then a tab and each member path, or a tab and "FAIL". The rules:
members with data, looked up without regard to case (the first in archive order), those the book
names holding no more than 1 GiB in all; "mimetype" beginning with application/epub+zip (blanks
trimmed); the first root file of the package type
that names a member; the spine's items, fallbacks followed to a known media type; hrefs cut at
"#", percent-decoded, joined to the package's folder, "." and ".." resolved (never above the
root), each member once, at the first place the spine names it; then the guide's front matter at
the front (the last found first) and its back matter at the end, each only when its member
exists, its extension is known and nothing uses it yet. Books that zipfile cannot read whole (the
damaged ones of make_damaged_epubs.py) are left out.
"""
import glob
import posixpath
import sys
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

MIME_KINDS = {"text/html": 12, "text/x-oeb1-document": 12, "application/xhtml+xml": 12, "text/plain": 13,
              "image/jpeg": 1, "image/png": 2, "image/gif": 3, "image/bmp": 10, "text/css": 14}
EXT_KINDS = {".jpg": 1, ".jpeg": 1, ".png": 2, ".gif": 3, ".bmp": 10, ".txt": 13, ".css": 14}
EXT_KINDS.update({e: 12 for e in (".html", ".htm", ".xhtml", ".shtml", ".asp", ".pl", ".cgi", ".jsp", ".php")})
FRONT = ["text", "preface", "notes", "foreword", "epigraph", "dedication", "copyright-page", "colophon",
         "acknowledgements", "toc", "title-page", "cover"]
BACK = ["loi", "lot", "bibliography", "glossary", "index"]


def local(tag):
    return tag.rsplit("}", 1)[-1].rsplit(":", 1)[-1]


def elements(root, name):
    return [e for e in root.iter() if local(e.tag) == name]


def resolve(folder, href):
    path = folder + urllib.parse.unquote(href.split("#", 1)[0])
    parts = []
    for segment in path.replace("\\", "/").split("/"):
        if segment == "..":
            if parts:
                parts.pop()
        elif segment not in ("", "."):
            parts.append(segment)
    return "/".join(parts)


def reading_order(path):
    z = zipfile.ZipFile(path)
    members = {}
    sizes = {}
    for info in z.infolist():
        if info.file_size > 0:
            members.setdefault(info.filename.lower(), info.filename)
            sizes.setdefault(info.filename, info.file_size)
    find = lambda name: members.get(name.lower())
    if not find("mimetype") or not find("META-INF/container.xml"):
        return None
    mimetype = z.read(find("mimetype")).split(b"\0")[0].decode("cp1251").strip(" \t\r\n")
    if not mimetype.lower().startswith("application/epub+zip"):
        return None
    container = ET.fromstring(z.read(find("META-INF/container.xml")))
    package = None
    for rootfile in elements(container, "rootfile"):
        full = rootfile.get("full-path", "")
        if rootfile.get("media-type", "").lower() == "application/oebps-package+xml" and full and find(full):
            package = find(full)
            break
    if not package:
        return None
    folder = package[:package.rfind("/") + 1]
    opf = ET.fromstring(z.read(package))
    manifest = {}
    for item in elements(opf, "item"):
        manifest.setdefault(item.get("id", ""), item)
    uses = {}
    order = []
    for itemref in elements(opf, "itemref"):
        item, seen = manifest.get(itemref.get("idref", "")), set()
        while item is not None and id(item) not in seen:
            seen.add(id(item))
            if not item.get("fallback") or MIME_KINDS.get(item.get("media-type", "").lower(), 0):
                break
            item = manifest.get(item.get("fallback"))
        if item is None or not item.get("id"):
            continue
        member = find(resolve(folder, item.get("href", "")))
        if MIME_KINDS.get(item.get("media-type", "").lower(), 0) and member and member not in uses:
            uses[member] = 1
            order.append(member)
    references = {}
    for reference in elements(opf, "reference"):
        references.setdefault(reference.get("type", ""), reference)
    for table, front in ((FRONT, True), (BACK, False)):
        for kind in table:
            if kind not in references:
                continue
            full = resolve(folder, references[kind].get("href", ""))
            member = find(full)
            if not EXT_KINDS.get(posixpath.splitext(full)[1].lower(), 0) or not member or uses.get(member, 0):
                continue
            uses[member] = 1
            order.insert(0, member) if front else order.append(member)
    # What the reader unpacks and holds in memory, at most 1 GiB: what the reading order and the
    # manifest name, besides the three documents read first.
    named = {find("mimetype"), find("META-INF/container.xml"), package} | set(order)
    for item in manifest.values():
        member = find(resolve(folder, item.get("href", "")))
        if member and MIME_KINDS.get(item.get("media-type", "").lower(), 0):
            named.add(member)
    if sum(sizes[member] for member in named) > 1 << 30:
        return None
    return order or None


def damaged(path):
    """True when zipfile cannot read every member of the archive whole."""
    try:
        with zipfile.ZipFile(path) as z:
            return z.testzip() is not None
    except zipfile.BadZipFile:
        return True


with open("reading-orders.txt", "w", encoding="utf-8") as out:
    for path in sorted(glob.glob("*.epub")):
        if damaged(path):
            continue  # the damaged books of make_damaged_epubs.py have tests of their own
        order = reading_order(path)
        out.write(path + "\t" + ("\t".join(order) if order else "FAIL") + "\n")
