#!/usr/bin/env python3
"""Writes option_dates.txt: date-time values (days since 30 December 1899, as a book's "Options"
stores its last-read date) and the catalogue text of each, computed by Python's datetime, not by
the program: datetime(1899, 12, 30) + timedelta(days=value), written "yyyy-mm-dd  hh:mm:ss" (two
blanks, seconds cut, the year in four digits).

Run: python3 tests/library/model/data/make_option_dates.py

One value per line: the exact double in Python's float.hex() form, a tab, the text. Negative
values with a fraction are left out: the stored form keeps the time of day as the magnitude of
the fraction there (-1.25 is 29 December 1899, 06:00), which is not what timedelta computes.
"""
import os
import random
from datetime import datetime, timedelta

EPOCH = datetime(1899, 12, 30)

def text(days):
    t = EPOCH + timedelta(days=days)
    return f"{t.year:04d}-{t.month:02d}-{t.day:02d}  {t.hour:02d}:{t.minute:02d}:{t.second:02d}"

values = [
    1.0, 0.5, 1e-9, 1 / 86400, 59 / 86400, 36526.0, 36526.75, 45292.5, 45292.999999,
    45292.99999999999, 45292.999999999996, 0.99999999999999, 45292.999999994, 45292.9999999942, 45658.0000000058, 43101.041666666664,
    2958465.0, 2958465.9999999, 2958465.99999998, -1.0, -2.0, -36522.0, -693593.0,
    1.0 / 3, 2.0 / 3, 40000.1, 40000.2, 40000.3, 44927.123456789,
]
rng = random.Random(2024)
values += [rng.uniform(1, 2958465.99999) for _ in range(200)]
values += [rng.randrange(1, 60000) + rng.randrange(0, 86400) / 86400 for _ in range(100)]

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "option_dates.txt"), "w") as out:
    for v in values:
        out.write(f"{v.hex()}\t{text(v)}\n")
