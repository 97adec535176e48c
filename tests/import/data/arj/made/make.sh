#!/bin/sh
# Remakes the ARJ archives of this folder with Debian's arj (apt-get install arj), then
# ../../make_expected.py records what `arj e` unpacks from them. Run from this folder.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.txt"
printf 'x' > "$work/one.txt"
# 40000 bytes of fixed text, more than the decoders' 26624-byte window.
python3 -c "
import random
r = random.Random(5)
w = 'the reader book of and a page turned slowly night lamp chapter ends once upon time'.split()
t = ''
while len(t) < 40000:
    t += r.choice(w) + (' ' if r.random() < 0.9 else '\n')
open('$work/long.txt', 'w').write(t[:40000])
"
for m in 0 1 2 3 4; do
  rm -f "m$m.arj"
  (cd "$work" && TZ=UTC arj a -y -m$m "$OLDPWD/m$m.arj" empty.txt one.txt long.txt > /dev/null)
done
# A 30000-byte program stub before the archive.
python3 -c "import sys; sys.stdout.buffer.write(b'MZ' + bytes((i * 7) & 0xFF for i in range(29998)))" > stub.arj
cat m1.arj >> stub.arj
# A garbled (password protected) member before a plain one.
rm -f garbled.arj
(cd "$work" && TZ=UTC arj a -y -m1 -gsecret "$OLDPWD/garbled.arj" long.txt > /dev/null && \
  TZ=UTC arj a -y -m1 "$OLDPWD/garbled.arj" one.txt > /dev/null)
