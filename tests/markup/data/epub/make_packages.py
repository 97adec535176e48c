#!/usr/bin/env python3
"""Writes packages.txt: for every ePub of this folder, the entries of its container file and of the
package file it names, in document order, as Python's xml.etree reads them, one a line:

  epub member mode slot1|slot2|slot3|slot4

mode 6 for each ROOTFILE of "META-INF/container.xml" (media-type, -, full-path); of the package
file, 1 for each manifest ITEM (id, media-type, href, fallback), 2 for each spine ITEMREF (idref),
5 for each guide REFERENCE (type, title, href). Absent attributes are empty. Run from this folder
with Python 3.11: python3 make_packages.py
"""
import glob
import xml.etree.ElementTree as ET
import zipfile

SLOTS = {
    "rootfile": (6, ("media-type", None, "full-path")),
    "item": (1, ("id", "media-type", "href", "fallback")),
    "itemref": (2, ("idref",)),
    "reference": (5, ("type", "title", "href")),
}


def entries(out, epub, member, data):
    for element in ET.fromstring(data).iter():
        name = element.tag.split("}")[-1]
        if name in SLOTS:
            mode, names = SLOTS[name]
            slots = [element.get(n, "") if n else "" for n in names] + [""] * (4 - len(names))
            out.write(f"{epub} {member} {mode} {'|'.join(slots)}\n")


with open("packages.txt", "w", encoding="utf-8") as out:
    for epub in sorted(glob.glob("*.epub")):
        with zipfile.ZipFile(epub) as z:
            container = z.read("META-INF/container.xml")
            entries(out, epub, "META-INF/container.xml", container)
            root = ET.fromstring(container)
            rootfile = next(e for e in root.iter() if e.tag.endswith("rootfile"))
            path = rootfile.get("full-path")
            entries(out, epub, path, z.read(path))
