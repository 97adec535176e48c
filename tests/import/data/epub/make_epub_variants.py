#!/usr/bin/env python3
"""Writes the small ePub variants of this folder with Python's zipfile (run here)."""
import struct
import zipfile

CONTAINER = """<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>"""


def page(title, words):
    return (f'<?xml version="1.0" encoding="utf-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
            f"<title>{title}</title></head><body><p>{words}</p></body></html>")


def opf(manifest, spine, guide="", tours="", metadata="<metadata/>"):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
            + metadata + "<manifest>" + manifest + "</manifest><spine>" + spine + "</spine>" + tours
            + (f"<guide>{guide}</guide>" if guide else "") + "</package>")


def item(id_, href, media="application/xhtml+xml"):
    return f'<item id="{id_}" href="{href}" media-type="{media}"/>'


def write(name, members, mimetype="application/epub+zip", container=CONTAINER):
    with zipfile.ZipFile(name, "w") as z:
        if mimetype is not None:
            z.writestr("mimetype", mimetype)
        if container is not None:
            z.writestr("META-INF/container.xml", container)
        for member, data in members:
            z.writestr(member, data, zipfile.ZIP_DEFLATED)


# Hrefs written in other ways than the member names: upper case, "%20", "../", "#" fragments,
# a "../" that would climb above the archive's root, escaped UTF-8 and an escaped "%".
write("variant-hrefs.epub", [
    ("OEBPS/content.opf", opf(
        item("a", "CHAPTER-ONE.XHTML") + item("b", "chapter%20two.xhtml") + item("c", "../Text/three.xhtml")
        + item("d", "four.xhtml#part") + item("e", "../../../five.xhtml") + item("f", "./sub/./../six.xhtml")
        + item("g", "caf%C3%A9.xhtml") + item("h", "100%25.xhtml"),
        '<itemref idref="a"/><itemref idref="b"/><itemref idref="c"/><itemref idref="d"/>'
        '<itemref idref="e"/><itemref idref="f"/><itemref idref="g"/><itemref idref="h"/>')),
    ("OEBPS/chapter-one.xhtml", page("One", "alpha")),
    ("OEBPS/Chapter-One.XHTML", page("One again", "zulu")),  # the same name but for case: not taken
    ("OEBPS/chapter two.xhtml", page("Two", "bravo")),
    ("Text/three.xhtml", page("Three", "charlie")),
    ("OEBPS/four.xhtml", page("Four", "delta")),
    ("five.xhtml", page("Five", "echo")),
    ("OEBPS/six.xhtml", page("Six", "foxtrot")),
    ("OEBPS/café.xhtml", page("Seven", "golf")),
    ("OEBPS/100%.xhtml", page("Eight", "hotel")),
])

# Guide entries: a cover and an index outside the spine, a title page that the spine holds; a
# tour site naming the spine's document; a style sheet and a picture that only the manifest names.
write("variant-guide.epub", [
    ("OEBPS/content.opf", opf(
        item("cover", "cover.xhtml") + item("text", "text.xhtml") + item("index", "index.xhtml")
        + item("css", "style.css", "text/css") + item("pic", "pic.png", "image/png"),
        '<itemref idref="text"/>',
        '<reference type="index" href="index.xhtml"/><reference type="cover" href="cover.xhtml#c"/>'
        '<reference type="title-page" href="text.xhtml"/>',
        '<tours><tour id="t" title="Tour"><site href="text.xhtml" title="Site title"/></tour></tours>')),
    ("OEBPS/text.xhtml", page("Text", "golf")),
    ("OEBPS/cover.xhtml", page("Cover", "hotel")),
    ("OEBPS/index.xhtml", page("Index", "india")),
    ("OEBPS/style.css", ".it { font-style: italic }"),
    ("OEBPS/pic.png", b"\x89PNG\r\n\x1a\n not really a picture"),
])

simple = [("OEBPS/content.opf", opf(item("t", "t.xhtml"), '<itemref idref="t"/>')),
          ("OEBPS/t.xhtml", page("T", "juliet"))]
write("variant-mimetype-line-break.epub", simple, mimetype="application/epub+zip\r\n")
write("variant-mimetype-wrong.epub", simple, mimetype="application/zip")
write("variant-no-container.epub", simple, container=None)
write("variant-empty-spine.epub", [("OEBPS/content.opf", opf(item("t", "t.xhtml"), "")),
                                   ("OEBPS/t.xhtml", page("T", "kilo"))])

# A member whose headers claim 3 GiB of data.
write("variant-claims-3gib.epub", simple + [("OEBPS/huge.xhtml", page("Huge", "lima"))])
data = bytearray(open("variant-claims-3gib.epub", "rb").read())
claim = struct.pack("<I", 3 << 30)
local = data.rfind(b"PK\x03\x04")
data[local + 22:local + 26] = claim
central = data.rfind(b"PK\x01\x02")
data[central + 24:central + 28] = claim
open("variant-claims-3gib.epub", "wb").write(bytes(data))

# The package document at the archive's top level (an empty package folder), with a spine item
# of a media type the engine does not know and no fallback: it is left out.
write("variant-top-level.epub", [
    ("content.opf", opf(item("odd", "odd.dat", "application/x-unknown") + item("t", "t.xhtml"),
                        '<itemref idref="odd"/><itemref idref="t"/>')),
    ("odd.dat", "mike"),
    ("t.xhtml", page("T", "november")),
], container=CONTAINER.replace("OEBPS/content.opf", "content.opf"))

# Titles of EPUB 3 packages: none at all; one title refined as a subtitle only; a subtitle first
# and the main title after it, the refinement before both; a main refinement naming no title.
DC = 'xmlns:dc="http://purl.org/dc/elements/1.1/"'
for name, metadata in [
    ("variant-title-none.epub", f"<metadata {DC}><dc:language>en</dc:language></metadata>"),
    ("variant-title-subtitle-only.epub",
     f'<metadata {DC}><dc:title id="s">Only a subtitle</dc:title>'
     '<meta refines="#s" property="title-type">subtitle</meta></metadata>'),
    ("variant-title-main-second.epub",
     f'<metadata {DC}><meta refines="#m" property="title-type">main</meta>'
     '<dc:title id="s">The subtitle</dc:title><meta refines="#s" property="title-type">subtitle</meta>'
     '<dc:title id="m">The main title</dc:title></metadata>'),
    ("variant-title-main-unknown.epub",
     f'<metadata {DC}><dc:title id="a">First title</dc:title><dc:title>Second title</dc:title>'
     '<meta refines="#nowhere" property="title-type">main</meta></metadata>'),
]:
    write(name, [("OEBPS/content.opf", opf(item("t", "t.xhtml"), '<itemref idref="t"/>', metadata=metadata)),
                 ("OEBPS/t.xhtml", page("T", "oscar"))])

# One document of 32 KiB that the spine names 200 times, and a picture that 50 manifest items
# name (none in the spine): each is handed over once. "papa" stands once in the document. The
# member names are those of the epub_package fuzz target, whose seed "spine-repeats" is this
# book's members joined.
sentence = "The same page of the same book, named again and again. "
paragraphs = "".join(f"<p>{sentence * 8}</p>\n" for _ in range(80))
repeated = page("Repeated", "papa")
repeated = repeated.replace("</body>", paragraphs + "</body>")[:32768 - len("</body></html>")]
repeated = repeated[:repeated.rfind("</p>") + 4] + "</body></html>"
write("variant-spine-repeats.epub", [
    ("OEBPS/content.opf", opf(
        item("t", "text.xhtml") + "".join(item(f"p{n:02}", "picture.png", "image/png") for n in range(1, 51)),
        '<itemref idref="t"/>' * 200)),
    ("OEBPS/text.xhtml", repeated),
    ("OEBPS/picture.png", b"\x89PNG\r\n\x1a\n not really a picture"),
])
