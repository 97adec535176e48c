#!/usr/bin/env python3
"""Writes myhomelib.inpx, a small MyHomeLib catalogue, its two book archives
(fb2-000001-000006.zip, Second.zip) and myhomelib_expected.json, what each of its books must
become once connected, from this script's own data and rules.

    cd tests/library/window/data && python3 make_inpx.py

The catalogue holds two members whose archives are written beside it ("fb2-000001-000006.inp", deflated,
with a byte-order mark, CR LF lines, blank lines and bad UTF-8 bytes; "Second.INP", stored), one
whose archive the test leaves missing ("missing.inp"), one whose name leaves the folder
("../escape.inp", its archive made by the test one folder up) and three members that are no
catalogue ("collection.info", "version.info", "notes.txt").

It also writes shared.inpx, byte by byte: one deflated ".inp" member of 50 books whose local
header twenty central entries name ("part-01.inp" ... "part-20.inp", the first its own name), one
piece of data under twenty names, then a member of its own, "part-21.inp", of 5 books; the test
makes the archives "part-01.zip" ... "part-21.zip". And nameless.inpx: three deflated ".inp"
members of 20 books each, "fb2-000001-000006.inp", one whose name is empty (its length 0 in its
local header and its central entry) and "Second.inp", the archives of myhomelib.inpx; and
nameless-then-copy.inpx, the same with one more central entry, "copy.inp", that names the first
member's local header again. And
repeated-line.inpx: one member,
"repeat.inp", whose one short line stands 20,000 times (a catalogue of 1.5 KB naming 20,000 books);
and numbered-lines.inpx: one member, "numbered.inp", of 1,000 lines alike but for their file name
and size (7 KB: 7 bytes a book, its text packed 13 times).

    python3 make_inpx.py --full FOLDER

writes FOLDER/repeated-line.inpx with the line 2,400,000 times instead (157 KB), the catalogue
the change was measured with; it is not committed."""
import json
import os
import struct
import sys
import zipfile
import zlib

SEP = "\x04"
LANGUAGES = {"ru": "Russian", "en": "English", "de": "German"}


def authors_text(field):
    """The catalogue's authors: "Surname,Given,Middle:" entries, each surname word marked "&"."""
    lines = []
    for entry in field.split(":"):
        if entry == "":
            continue
        surname, _, given = entry.partition(",")
        surname = " ".join(surname.split(" ")).strip()
        surname = " ".join(w for w in surname.split(" ") if w)
        given = " ".join(w for w in given.replace(",", " ").split(" ") if w)
        if surname:
            surname = " ".join("&" + w for w in surname.split(" "))
        line = " ".join(p for p in (surname, given) if p)
        if line:
            lines.append(line)
    return "\r\n".join(lines)


def date_text(field):
    field = field.strip()
    if not field:
        return ""
    date, _, time = field.partition(" ")
    return date + ("  " + time.strip() if time.strip() else "")


def book(authors, genre, title, series, number, file, size, libid, deleted, ext, date, lang, extra=()):
    return [authors, genre, title, series, number, file, size, libid, deleted, ext, date, lang, "", ""] + list(extra)


FIRST = [
    book("Smith,John,Paul:Van Dyke,Anna:", "sf:", "First Title", "Saga", "2", "101", "12345", "1", "0", "fb2",
         "2009-03-15", "en"),
    book("Толстой,Лев,Николаевич:", "prose_classic:", "Война и мир", "", "0", "102", "999", "2", "0", "fb2",
         "2010-05-06 07:08:09", "ru"),
    book(":,Anonymous:", "", "No Surname", "Saga", "0", "103", "", "3", "0", "fb2", "", "zz"),
    book("", "", "", "", "7", "104", "10", "4", "0", "epub", "not a date", ""),
    book("Gone,A:", "", "No File", "", "", "", "1", "5", "0", "fb2", "", "en"),       # no file: skipped
    book("Gone,B:", "", "No Extension", "", "", "105", "1", "6", "0", "", "", "en"),  # no extension: skipped
    book("Extra,Field:", "", "More Fields", "", "", "106", "5", "7", "0", "fb2", "2001-01-02", "de",
         extra=("x", "y", "z")),
]
SECOND = [
    book("Second,Book:", "", "Capital Member", "Other", "1", "201", "77", "8", "0", "fb2", "2020-12-31", "ru"),
]
MISSING = [book("Lost,One:", "", "Missing Archive", "", "", "301", "1", "9", "0", "fb2", "", "en")]
ESCAPE = [book("Out,Side:", "", "Outside", "", "", "401", "1", "10", "0", "fb2", "", "en")]


def member_bytes(rows, bom=False, crlf=False, bad_title_at=None):
    out = b"\xef\xbb\xbf" if bom else b""
    newline = b"\r\n" if crlf else b"\n"
    for i, row in enumerate(rows):
        line = SEP.join(row).encode("utf-8")
        if i == bad_title_at:
            line = line.replace(b"First Title", b"First\xff Ti\x80tle")
        out += line + newline
        if i == 1:
            out += newline + newline  # blank lines are passed over
    return out


def expected(archive, rows, bad_title_at=None):
    books = []
    for i, r in enumerate(rows):
        f = (r + [""] * 14)[:14]
        if not f[5] or not f[9]:
            continue
        number = "" if f[4] == "0" else f[4]
        series = f[3] + ("\\" + number if number else "") if f[3] else ("\\" + number if number else "")
        title = f[2]
        if i == bad_title_at:
            title = "First\ufffd Ti\ufffdtle"
        books.append({"archive": archive, "file": f[5] + "." + f[9], "authors": authors_text(f[0]),
                      "title": title, "series": series, "size": f[6],
                      "date": date_text(f[10]) if f[10][:4].isdigit() else "",
                      "language": LANGUAGES.get(f[11], "")})
    return books


def main():
    with zipfile.ZipFile("myhomelib.inpx", "w") as z:
        z.writestr(zipfile.ZipInfo("collection.info", (2020, 1, 1, 0, 0, 0)), "Test library\r\n")
        z.writestr(zipfile.ZipInfo("version.info", (2020, 1, 1, 0, 0, 0)), "20200101\r\n")
        info = zipfile.ZipInfo("fb2-000001-000006.inp", (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, member_bytes(FIRST, bom=True, crlf=True, bad_title_at=0))
        z.writestr(zipfile.ZipInfo("Second.INP", (2020, 1, 1, 0, 0, 0)), member_bytes(SECOND))
        z.writestr(zipfile.ZipInfo("missing.inp", (2020, 1, 1, 0, 0, 0)), member_bytes(MISSING))
        z.writestr(zipfile.ZipInfo("../escape.inp", (2020, 1, 1, 0, 0, 0)), member_bytes(ESCAPE))
        z.writestr(zipfile.ZipInfo("notes.txt", (2020, 1, 1, 0, 0, 0)), SEP.join(MISSING[0]))
    # The book archives the catalogue points at, each member a tiny FictionBook file.
    for archive, rows in (("fb2-000001-000006", FIRST), ("Second", SECOND)):
        with zipfile.ZipFile(archive + ".zip", "w") as z:
            for row in rows:
                if row[5] and row[9]:
                    body = ("<FictionBook><body><p>%s</p></body></FictionBook>" % row[2]).encode("utf-8")
                    z.writestr(zipfile.ZipInfo(row[5] + "." + row[9], (2020, 1, 1, 0, 0, 0)), body)
    data = {"archives": ["fb2-000001-000006", "Second"], "escape": "escape",
            "books": expected("fb2-000001-000006", FIRST, bad_title_at=0) + expected("Second", SECOND)}
    with open("myhomelib_expected.json", "w", encoding="utf-8") as out:
        json.dump(data, out, ensure_ascii=False, indent=1)
        out.write("\n")


def deflated_records(name, data, offset):
    """A deflated member's local header with its data, and its central entry naming offset."""
    coder = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = coder.compress(data) + coder.flush()
    crc = zlib.crc32(data)
    local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(packed), len(data), len(name),
                                        0) + name + packed
    central = b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, 8, 0, 0x21, crc, len(packed), len(data),
                                          len(name), 0, 0, 0, 0, 0, offset) + name
    return local, central


def shared():
    rows = [book("Shared,One:", "", "Shared %d" % n, "", "", str(500 + n), "1", str(n), "0", "fb2", "", "en")
            for n in range(1, 51)]
    own = [book("Own,One:", "", "Own %d" % n, "", "", str(600 + n), "1", str(50 + n), "0", "fb2", "", "en")
           for n in range(1, 6)]
    names = [b"part-%02d.inp" % n for n in range(1, 21)]
    local, _ = deflated_records(names[0], member_bytes(rows), 0)
    central = b"".join(deflated_records(name, member_bytes(rows), 0)[1] for name in names)
    own_local, own_central = deflated_records(b"part-21.inp", member_bytes(own), len(local))
    body = local + own_local
    central += own_central
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 21, 21, len(central), len(body), 0)
    with open("shared.inpx", "wb") as out:
        out.write(body + central + end)


def nameless(path, copy):
    body, central, first = b"", b"", None
    for n, name in enumerate([b"fb2-000001-000006.inp", b"", b"Second.inp"]):
        rows = [book("Part,One:", "", "Part %d book %d" % (n + 1, k), "", "", str(700 + 20 * n + k), "1",
                     str(100 + 20 * n + k), "0", "fb2", "", "en") for k in range(1, 21)]
        local, entry = deflated_records(name, member_bytes(rows), len(body))
        first = first or rows
        body += local
        central += entry
    if copy:
        central += deflated_records(b"copy.inp", member_bytes(first), 0)[1]
    count = 4 if copy else 3
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(body), 0)
    with open(path, "wb") as out:
        out.write(body + central + end)


def numbered_line(n):
    return SEP.join(book("Repeat,One:", "sf:", "One Title Repeated Line After Line", "", "", str(100000 + n),
                         str(n * 7919 % 1000003), "1", "0", "fb2", "2020-01-01", "en")).encode("utf-8") + b"\n"


def one_member_catalogue(path, member, data):
    info = zipfile.ZipInfo(member, (2020, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info, data, compresslevel=9)


def repeated_line(path, times):
    line = SEP.join(book("A:", "", "Title", "", "", "100", "", "", "", "fb2", "", "")).encode("utf-8") + b"\n"
    one_member_catalogue(path, "repeat.inp", line * times)


def numbered_lines(path, lines):
    one_member_catalogue(path, "numbered.inp", b"".join(numbered_line(n) for n in range(lines)))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--full":
        repeated_line(os.path.join(sys.argv[2], "repeated-line.inpx"), 2400000)
    else:
        main()
        shared()
        nameless("nameless.inpx", False)
        nameless("nameless-then-copy.inpx", True)
        repeated_line("repeated-line.inpx", 20000)
        numbered_lines("numbered-lines.inpx", 1000)
