#!/usr/bin/env python3
"""Writes common/text/char_tables_data.inc: the run lists from which the four character tables are
expanded (upper map, lower map, class flags) and the transliteration rows.

Usage: python3 tools/gen_char_tables.py UnicodeData.txt common/text/char_tables_data.inc
The input is UnicodeData.txt of Unicode 5.1.0; only code points U+0000 to U+FFFF are used.
"""

import hashlib
import sys

# General category -> class flags (1 letter, 2 digit, 4 upper, 8 lower, 16 punctuation,
# 32 dash or connector, 128 combining mark). Every other category is 0.
CLASS_FLAGS = {
    "Lu": 5, "Lt": 5, "Ll": 9, "Lm": 1, "Lo": 1, "Mn": 129, "Me": 129,
    "Nd": 2, "Nl": 2, "No": 2, "Pc": 48, "Pd": 48,
    "Ps": 16, "Pe": 16, "Pi": 16, "Pf": 16, "Po": 16, "Sc": 16,
}

MAX_RUN = 255  # a run's count and step are bytes


def read_unicode_data(path):
    names, upper, lower, flags = {}, {}, {}, [0] * 65536
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if cp > 0xFFFF:
                continue
            # Line by line: a range given by a First and a Last line is flagged at those two
            # code points only.
            names[cp] = fields[1]
            flags[cp] = CLASS_FLAGS.get(fields[2], 0)
            if fields[12]:
                upper[cp] = int(fields[12], 16)
            if fields[13]:
                lower[cp] = int(fields[13], 16)
    for mapping in (upper, lower):
        for cp, target in mapping.items():
            if target > 0xFFFF:
                sys.exit(f"U+{cp:04X} maps outside the BMP")
    return names, upper, lower, flags


def case_runs(mapping):
    """Runs (start, count, step, delta) over the mapped units in ascending order: units a
    fixed step apart with the same delta, at most MAX_RUN of them."""
    items = sorted((cp, (target - cp) % 65536) for cp, target in mapping.items() if target != cp)
    runs, i = [], 0
    while i < len(items):
        start, delta = items[i]
        count, step, j = 1, 0, i + 1
        while j < len(items) and count < MAX_RUN:
            unit, d = items[j]
            gap = unit - items[j - 1][0]
            if d != delta or (step and gap != step) or gap > MAX_RUN:
                break
            step = gap
            count += 1
            j += 1
        runs.append((start, count, step if count > 1 else 0, delta))
        i = j
    return runs


def class_runs(flags):
    runs, u = [], 0
    while u < 65536:
        if flags[u] == 0:
            u += 1
            continue
        value, count = flags[u], 1
        while u + count < 65536 and flags[u + count] == value and count < MAX_RUN:
            count += 1
        runs.append((value, count, u))
        u += count
    return runs


# ---- transliteration ---------------------------------------------------------------------------

def units(*parts):
    """Code points from single values and (first, last) ranges."""
    out = []
    for p in parts:
        if isinstance(p, tuple):
            out.extend(range(p[0], p[1] + 1))
        else:
            out.append(p)
    return out


def rows(unit_list, spellings, twin=None):
    if isinstance(spellings, str):
        # Spellings are separated by single blanks; "blank" and the names in parentheses stand
        # for one character each.
        for name, char in (("(double quote)", "\x01"), ("(vertical bar)", "|"), ("(at sign)", "@")):
            spellings = spellings.replace(name, char)
        spellings = [{"blank": " ", "\x01": '"'}.get(s, s) for s in spellings.split(" ")]
    spellings = [{"blank": " ", "(double quote)": '"', "(vertical bar)": "|", "(at sign)": "@"}.get(s, s)
                 for s in spellings]
    if len(unit_list) != len(spellings):
        sys.exit(f"{len(unit_list)} units but {len(spellings)} spellings from U+{unit_list[0]:04X}")
    return [(u, twin(u) if twin else 0, s) for u, s in zip(unit_list, spellings)]


def numbered(template, first, last):
    return [template.format(n) for n in range(first, last + 1)]


def letters(template, first, last):
    return [template.format(chr(c)) for c in range(ord(first), ord(last) + 1)]


# One mark per diacritic, in the order the character name gives them.
MARKS = {
    "ACUTE": "'", "GRAVE": "`", "DOUBLE GRAVE": "``", "CIRCUMFLEX": "^", "CIRCUMFLEX BELOW": "^",
    "TILDE": "~", "TILDE BELOW": "~", "DIAERESIS": '"', "DIAERESIS BELOW": '"', "DOUBLE ACUTE": '"',
    "RING ABOVE": "*", "RING BELOW": "*", "RIGHT HALF RING": "*", "CEDILLA": ",", "COMMA BELOW": ",",
    "CARON": "(", "BREVE": "(", "BREVE BELOW": "(", "INVERTED BREVE": "(", "MACRON": "-",
    "DOT ABOVE": ".", "DOT BELOW": ".", "MIDDLE DOT": ".", "OGONEK": ";", "HOOK ABOVE": "?",
    "HORN": "+", "LINE BELOW": "_", "STROKE": "/",
}


def marked_spelling(name):
    """LATIN CAPITAL LETTER U WITH DIAERESIS AND MACRON -> U"- ; LATIN CAPITAL LIGATURE IJ -> IJ."""
    words = name.split(" WITH ")
    head = words[0].split(" ")
    if head[:2] != ["LATIN", "CAPITAL"] or head[2] not in ("LETTER", "LIGATURE") or len(head) != 4:
        sys.exit(f"unexpected name {name}")
    spelling = head[3]
    if len(words) > 1:
        for mark in words[1].split(" AND "):
            if mark not in MARKS:
                sys.exit(f"unknown diacritic {mark} in {name}")
            spelling += MARKS[mark]
    return spelling


def latin_rows(names):
    every_second = []
    for first, last in ((0x0100, 0x010E), (0x0112, 0x0124), (0x0128, 0x0136), (0x0139, 0x013F),
                        (0x0143, 0x0147), (0x014C, 0x0150), (0x0154, 0x0164), (0x0168, 0x0176),
                        (0x0179, 0x017D), (0x01CD, 0x01DB), (0x01DE, 0x01E2), (0x01E6, 0x01EE),
                        (0x01F8, 0x021A), (0x0226, 0x0232), (0x1E00, 0x1E94), (0x1EA0, 0x1EF8)):
        every_second.extend(range(first, last + 1, 2))
    out = []
    for u in units((0x00C0, 0x00C5), (0x00C7, 0x00CF), (0x00D1, 0x00D6), (0x00D9, 0x00DD)):
        out.append((u, u + 0x20, marked_spelling(names[u])))
    for u in every_second + [0x01A0, 0x01AF, 0x01F4, 0x021E]:
        out.append((u, u + 1, marked_spelling(names[u])))
    out.append((0x0178, 0x00FF, marked_spelling(names[0x0178])))
    out += rows(units(0x0149, 0x017F, 0x01F0, (0x1E96, 0x1E9A)), ["'n", "s", "j(", "h_", 't"', "w*", "y*", "a*"])
    return out


def translit_rows(names):
    twin20 = lambda u: u + 0x20  # noqa: E731
    t = []
    t += rows([0x0401], ["E"], lambda u: 0x0451)
    t += rows(units((0x0410, 0x042F)), "A B V G D E ZH Z I J K L M N O P R S T U F KH TS CH SH SHCH (double quote) Y ' E YU YA", twin20)
    t += rows(units(0x20AC, 0x201A, 0x0192, 0x201E, 0x2020, 0x2021, 0x02C6, 0x2030, 0x2039, 0x0152,
                    0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x203A, 0x0153),
              "EUR , f (double quote) + ++ ^ 0/00 < OE ' ' (double quote) (double quote) . -- --- ~ > oe")
    t += rows(units(0x2000, 0x2001, (0x2010, 0x2012), 0x2015, 0x2212, 0x05BE, 0x05C0, 0x05C3, 0x05F3, 0x05F4, 0x00A0),
              "blank blank - - - -- - - (vertical bar) : ' (double quote) blank")
    t += rows(units(0x00AA, 0x00B2, 0x00B3, 0x00B9, 0x00BA, (0x00BC, 0x00BE)), "^(a) ^(2) ^(3) ^(1) ^(o) 1/4 1/2 3/4")
    t += latin_rows(names)
    t += rows(units(0x02B0, 0x02B2, 0x02B3, 0x02B7, 0x02B8, (0x02E1, 0x02E3)), "^(h) ^(j) ^(r) ^(w) ^(y) ^(l) ^(s) ^(x)")
    for zero in (0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6,
                 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0x1946, 0x19D0):
        t += rows(units((zero, zero + 9)), numbered("{}", 0, 9))
    t += rows(units((0x09F4, 0x09F7), 0x09F9, 0x0BF0, 0x0BF1), "[1] [2] [3] [4] [16] [10] [100]")
    t += rows(units((0x0F2A, 0x0F33)), "[1/2] [3/2] [5/2] [7/2] [9/2] [11/2] [13/2] [15/2] [17/2] [-1/2]")
    t += rows(units((0x1372, 0x137B), (0x16EE, 0x16F0), (0x17F0, 0x17F9)),
              [f"[{n}]" for n in range(10, 101, 10)] + ["[17]", "[18]", "[19]"] + numbered("[{}]", 0, 9))
    t += rows(units(0x1D2C, 0x1D2E, 0x1D30, 0x1D31, (0x1D33, 0x1D3A), 0x1D3C, (0x1D3E, 0x1D43), (0x1D47, 0x1D49),
                    0x1D4D, 0x1D4F, 0x1D50, 0x1D52, (0x1D56, 0x1D58), 0x1D5B, 0x1D9C, 0x1DA0, 0x1DBB),
              "^(A) ^(B) ^(D) ^(E) ^(G) ^(H) ^(I) ^(J) ^(K) ^(L) ^(M) ^(N) ^(O) ^(P) ^(R) ^(T) ^(U) ^(W) "
              "^(a) ^(b) ^(d) ^(e) ^(g) ^(k) ^(m) ^(o) ^(p) ^(t) ^(u) ^(v) ^(c) ^(f) ^(z)")
    t += rows(units((0x1D62, 0x1D65)), "v(i) v(r) v(u) v(v)")
    t += rows(units((0x2002, 0x200A), (0x2024, 0x2026), 0x202F, 0x203C, (0x2047, 0x2049), 0x205F),
              ["blank"] * 9 + [".", "..", "...", "blank", "!!", "??", "?!", "!?", "blank"])
    t += rows(units(0x2070, 0x2071, (0x2074, 0x207A), (0x207C, 0x208A), (0x208C, 0x208E), (0x2090, 0x2094)),
              ["^(0)", "^(i)", "^(4)", "^(5)", "^(6)", "^(7)", "^(8)", "^(9)", "^(+)", "^(=)", "^(()", "^())", "^(n)"]
              + numbered("v({})", 0, 9) + ["v(+)", "v(=)", "v(()", "v())", "v(a)", "v(e)", "v(o)", "v(x)", "schwa"])
    t += rows(units(0x20A8, (0x2100, 0x2102), 0x2105, 0x2106, (0x210A, 0x210E), (0x2110, 0x2113), 0x2115, 0x2116,
                    (0x2119, 0x211D), (0x2120, 0x2122), 0x2124, 0x2128, 0x212C, 0x212D, (0x212F, 0x2131), 0x2133,
                    0x2134, 0x2139, 0x213B, (0x2145, 0x2149)),
              "Rs a/c a/s C c/o c/u g H H H h I I L l N No P Q R R R ^(SM) TEL ^(TM) Z Z B C e E F M o i FAX D d e i j")
    t += rows(units((0x2153, 0x217F)),
              "1/3 2/3 1/5 2/5 3/5 4/5 1/6 5/6 1/8 3/8 5/8 7/8 1/ I II III IV V VI VII VIII IX X XI XII L C D M "
              "i ii iii iv v vi vii viii ix x xi xii l c d m")
    t += rows(units((0x2460, 0x24FF)),
              numbered("({})", 1, 20) + numbered("({})", 1, 20) + numbered("{}.", 1, 20) + letters("({})", "a", "z")
              + letters("({})", "A", "Z") + letters("({})", "a", "z") + ["(0)"] + numbered("({})", 11, 20)
              + numbered("({})", 1, 10) + ["(0)"])
    t += rows(units((0x2776, 0x2793)), numbered("({})", 1, 10) * 3)
    t += rows(units((0x2A74, 0x2A76), 0x2CFD, 0x3000, 0x3007, (0x3021, 0x3029)),
              ["::=", "==", "===", "[1/2]", "blank", "[0]"] + numbered("[{}]", 1, 9))
    t += rows(units((0x3251, 0x325F), (0x32B1, 0x32BF)), numbered("({})", 21, 50))
    t += rows(units((0xFB00, 0xFB04), 0xFB06, 0xFB29), "ff fi fl ffi ffl st +")
    t += rows(units((0xFE4D, 0xFE50), 0xFE52, (0xFE54, 0xFE57), (0xFE59, 0xFE5C), (0xFE5F, 0xFE66), (0xFE68, 0xFE6B)),
              ["_", "_", "_", ",", ".", ";", ":", "?", "!", "(", ")", "{", "}", "#", "&", "*", "+", "-", "<", ">",
               "=", "\\", "$", "%", "@"])
    t += rows(units((0xFF01, 0xFF20)), [chr(c) for c in range(0x21, 0x41)])
    t += rows(units((0xFF21, 0xFF3A)), letters("{}", "A", "Z"), twin20)
    t += rows(units((0xFF3B, 0xFF40), (0xFF5B, 0xFF5E)), [chr(c) for c in list(range(0x5B, 0x61)) + list(range(0x7B, 0x7F))])
    seen = set()
    for upper, lower, _ in t:
        for u in (upper, lower):
            if u and u in seen:
                sys.exit(f"U+{u:04X} in two transliteration rows")
            seen.add(u)
    return t


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    names, upper, lower, flags = read_unicode_data(source)
    upper_runs, lower_runs, flag_runs = case_runs(upper), case_runs(lower), class_runs(flags)
    translit = translit_rows(names)

    out = [
        "// Generated by tools/gen_char_tables.py; do not edit. Remake with:",
        "//   python3 tools/gen_char_tables.py UnicodeData.txt common/text/char_tables_data.inc",
        "// from UnicodeData.txt of Unicode 5.1.0 (sha256 " + digest + ").",
        f"// {len(upper_runs)} upper runs over {sum(r[1] for r in upper_runs)} units, "
        f"{len(lower_runs)} lower runs over {sum(r[1] for r in lower_runs)} units, "
        f"{len(flag_runs)} class runs over {sum(r[1] for r in flag_runs)} units, "
        f"{len(translit)} transliteration rows.",
        "",
    ]
    for name, runs in (("kUpperRuns", upper_runs), ("kLowerRuns", lower_runs)):
        out.append(f"constexpr CaseRun {name}[] = {{")
        for start, count, step, delta in runs:
            out.append(f"    {{0x{start:04X}, {count}, {step}, 0x{delta:04X}}},")
        out += ["};", ""]
    out.append("constexpr ClassRun kClassRuns[] = {")
    for value, count, start in flag_runs:
        out.append(f"    {{{value}, {count}, 0x{start:04X}}},")
    out += ["};", ""]
    out.append("constexpr TranslitRow TranslitTable[] = {")
    for number, (up, low, spelling) in enumerate(translit, 1):
        out.append(f"    {{0x{up:04X}, 0x{low:04X}, {c_string(spelling)}}},  // {number}")
    out += ["    {0, 0, nullptr},", "};", ""]
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
