#!/usr/bin/env python3
"""A model of how pronunciation dictionaries rewrite the text to speak, written from the
description of the format and its matching rather than from our code: a plain list of
characters, index arrays sorted with Python's stable sort, the lower-bound bisection, and a
linear search for the first matching rule in index order where the bisection's candidate does
not match. It reads cases from standard input and writes their segments.

Input, one item per line (units as hex numbers joined by ",", "-" for none):
  case                       a new text to speak without dictionaries
  dict                       a new dictionary, applied after the ones before it
  rule LIST TEXT PRON        LIST 0 plain, 1 anywhere, 2 exact, 3 exact anywhere; TEXT the stored
                             text (a final "*" makes a prefix rule)
  run POSITION TEXT          a run added to the text
  apply                      applies the dictionaries in order and writes the segments:
                             "seg POSITION TEXT" lines, then "end"

Case folding and the letter test follow Python's Unicode data, which agrees with the program's
tables for the characters the test uses (Latin, Cyrillic, digits, punctuation, a combining mark).
"""
import sys
import unicodedata

MARKER = -127
STAR = 0x2A


def fold(unit):
    upper = chr(unit).upper()
    return ord(upper) if len(upper) == 1 else unit


def letter_or_digit(unit):
    ch = chr(unit)
    return ch.isalnum() or unicodedata.category(ch) in ('Mn', 'Me')


def units(field):
    return [] if field == '-' else [int(u, 16) for u in field.split(',')]


def hexes(seq):
    return ','.join('%x' % u for u in seq) if seq else '-'


class Rule:
    def __init__(self, text, pron):
        self.text = text
        self.pron = pron
        self.prefix = bool(text) and text[-1] == STAR
        self.length = len(text) - (1 if self.prefix else 0)


def compare_rule(rule, text, at, folded):
    """Negative when the rule sorts before the text at `at`, 0 when it matches there."""
    i = at
    for k in range(rule.length):
        if i >= len(text):
            return 1
        a, b = rule.text[k], text[i][0]
        if folded:
            a, b = fold(a), fold(b)
        if a < b:
            return -1
        if a > b:
            return 1
        i += 1
    if rule.prefix or i >= len(text):
        return 0
    return -1 if letter_or_digit(text[i][0]) else 0


def sort_index(rules, folded):
    key = (lambda r: [fold(u) for u in r.text]) if folded else (lambda r: list(r.text))
    return sorted(rules, key=key)


def replace_at(text, at, index, folded):
    """Where the walk goes on: `at` when no rule of the list matches there."""
    m = len(index)
    if m == 0:
        return at
    lo, hi = 0, m + 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if compare_rule(index[mid - 1], text, at, folded) < 0:
            lo = mid
        else:
            hi = mid
    rule = None
    if hi - 1 < m:
        candidate = index[hi - 1]
        if candidate.length > 0 and compare_rule(candidate, text, at, folded) == 0:
            rule = candidate
    if rule is None:
        for r in index:
            if r.length > 0 and compare_rule(r, text, at, folded) == 0:
                rule = r
                break
    if rule is None:
        return at
    position = text[at][1]
    del text[at:at + rule.length]
    text[at:at] = [[u, position] for u in rule.pron]
    return at + len(rule.pron)


def apply(text, lists):
    """lists: plain, anywhere, exact, exact anywhere indexes. Positions in `text` are indices, so
    "the walk went on" is told by the returned index or by the length of the text changing."""
    plain, anywhere, exact, exact_anywhere = lists
    c = 0
    while c < len(text):
        while c < len(text) and text[c][1] == MARKER:
            c += 1
        if c >= len(text):
            return
        run = text[c][1]
        start = True
        while c < len(text) and text[c][1] == run:
            if start:
                start = False
                moved, c = try_lists(text, c, [(exact, False), (plain, True)])
                if moved:
                    continue
            moved, c = try_lists(text, c, [(exact_anywhere, False), (anywhere, True)])
            if not moved:
                c += 1


def try_lists(text, c, lists):
    for index, folded in lists:
        before = len(text)
        after = replace_at(text, c, index, folded)
        if after != c or len(text) != before:
            return True, after
    return False, c


def segments(text):
    out = []
    i = 0
    while i < len(text):
        if text[i][1] == MARKER:
            i += 1
            continue
        position = text[i][1]
        seg = []
        while i < len(text) and text[i][1] == position:
            seg.append(text[i][0])
            i += 1
        out.append((position, seg))
    return out


def main():
    dicts = []
    text = []
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        if f[0] == 'case':
            dicts, text = [], []
        elif f[0] == 'dict':
            dicts.append([[], [], [], []])
        elif f[0] == 'rule':
            dicts[-1][int(f[1])].append(Rule(units(f[2]), units(f[3])))
        elif f[0] == 'run':
            if text:
                text.append([0x20, MARKER])
            text.extend([u, int(f[1])] for u in units(f[2]))
        elif f[0] == 'apply':
            for d in dicts:
                apply(text, [sort_index(d[0], True), sort_index(d[1], True),
                             sort_index(d[2], False), sort_index(d[3], False)])
            for position, seg in segments(text):
                print('seg', position, hexes(seg))
            print('end')


main()
