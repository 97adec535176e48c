#!/usr/bin/env python3
"""The MyHomeLib catalogue of the connect benchmark, and the Python loop it is measured beside.

    inpx_catalogue.py write FOLDER [BOOKS] [SEED]   writes FOLDER/lib.inpx and FOLDER/lib/*.zip
    inpx_catalogue.py read FOLDER                   reads and splits every member, prints seconds

The catalogue is written as real ones are: members of 10,000 lines ("fb2-NNNNNN-NNNNNN.inp"),
their archives present as empty files, "collection.info" and "version.info"; per book 1 to 3
"Surname,Given,Middle:" authors, 1 or 2 genres, a Russian or English title of 1 to 6 words from
Debian's word lists (wamerican, hunspell-ru: the catalogue benchmarks' lists), a series for a
third of the books, a numeric file name, a size, mostly "fb2", a date and a language. The same
seed writes the same bytes."""
import os
import random
import sys
import time
import zipfile

SEP = "\x04"
PER_MEMBER = 10000


def words(path, stems):
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for i, line in enumerate(f):
            if stems and i == 0:
                continue
            w = line.strip().split("/")[0]
            if len(w) >= 2 and "'" not in w:
                out.append(w)
    return out


def write(folder, books, seed):
    rng = random.Random(seed)
    latin = words("/usr/share/dict/american-english", False)
    cyrillic = words("/usr/share/hunspell/ru_RU.dic", True)
    genres = ["sf", "det_classic", "prose_classic", "love_contemporary", "adv_history", "child_tale", "sci_history"]
    os.makedirs(os.path.join(folder, "lib"), exist_ok=True)
    with zipfile.ZipFile(os.path.join(folder, "lib.inpx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("collection.info", "Benchmark library\r\nbench\r\n65536\r\n")
        z.writestr("version.info", "20240101\r\n")
        number = 100000
        for start in range(0, books, PER_MEMBER):
            count = min(PER_MEMBER, books - start)
            name = "fb2-%06d-%06d" % (number, number + count - 1)
            lines = []
            for _ in range(count):
                russian = rng.random() < 0.6
                pool = cyrillic if russian else latin
                authors = "".join("%s,%s,%s:" % (rng.choice(pool).capitalize(), rng.choice(pool).capitalize(),
                                                 rng.choice(pool).capitalize() if rng.random() < 0.5 else "")
                                  for _ in range(rng.randint(1, 3)))
                genre = "".join(g + ":" for g in rng.sample(genres, rng.randint(1, 2)))
                title = " ".join(rng.choice(pool) for _ in range(rng.randint(1, 6))).capitalize()
                series, num = ("", "")
                if rng.random() < 1 / 3:
                    series, num = rng.choice(pool).capitalize(), str(rng.randint(0, 12))
                ext = "fb2" if rng.random() < 0.95 else rng.choice(["epub", "pdf", "djvu"])
                date = "20%02d-%02d-%02d" % (rng.randint(5, 23), rng.randint(1, 12), rng.randint(1, 28))
                fields = [authors, genre, title, series, num, str(number), str(rng.randint(20000, 3000000)),
                          str(number), "0", ext, date, "ru" if russian else "en", str(rng.randint(0, 5)), ""]
                lines.append(SEP.join(fields))
                number += 1
            z.writestr(name + ".inp", ("\r\n".join(lines) + "\r\n").encode("utf-8"))
            open(os.path.join(folder, "lib", name + ".zip"), "wb").close()


def read(folder):
    """What the connect does in Python: each member read whole, decoded, split into lines, fields
    and authors."""
    started = time.process_time()
    books = 0
    with zipfile.ZipFile(os.path.join(folder, "lib.inpx")) as z:
        for name in z.namelist():
            if not name.lower().endswith(".inp"):
                continue
            if not os.path.exists(os.path.join(folder, "lib", name[:-4] + ".zip")):
                continue
            for line in z.read(name).decode("utf-8", errors="replace").splitlines():
                if not line:
                    continue
                f = (line.split(SEP) + [""] * 14)[:14]
                if not f[5] or not f[9]:
                    continue
                authors = [" ".join(a.replace(",", " ").split()) for a in f[0].split(":") if a]
                books += 1 if authors is not None else 0
    print(time.process_time() - started, books)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 600000, int(sys.argv[4]) if len(sys.argv) > 4 else 58)
    else:
        read(sys.argv[2])
