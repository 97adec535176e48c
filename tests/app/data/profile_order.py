#!/usr/bin/python3
# Sorts the profile names of a UTF-8 file (one a line, in the order of their IDs) as the profile
# list orders them: ICU's Russian collation at secondary strength (case does not count, accents
# do), equal names keeping their order. Prints them one a line.
import sys

import icu

collator = icu.Collator.createInstance(icu.Locale('ru'))
collator.setStrength(icu.Collator.SECONDARY)
names = open(sys.argv[1], encoding='utf-8').read().splitlines()
for name in sorted(names, key=collator.getSortKey):
    print(name)
