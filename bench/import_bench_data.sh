#!/bin/sh
# Makes the inputs of bench_import_bench in the folder given (default /tmp/qiv-import-bench):
#   russian.cp1251.txt  Debian's fortunes-ru (every *.u8 file in name order, the "%" separators
#                       kept) repeated 10 times, in code page 1251 (iconv -c drops the few
#                       letters the code page lacks): about 20 MB
#   russian.fb2         the same prose (one paragraph per fortune) made into FictionBook by
#                       pandoc -f html -t fb2 from one copy, its section then repeated 10 times
# Needs the packages fortunes-ru, pandoc and python3; none of them is needed to build.
set -eu
out=${1:-/tmp/qiv-import-bench}
fortunes=/usr/share/games/fortunes/ru
copies=10
[ -d "$fortunes" ] || { echo "fortunes-ru is not installed ($fortunes)" >&2; exit 1; }
mkdir -p "$out"
cat "$fortunes"/*.u8 > "$out/one.u8"
i=0
: > "$out/russian.u8"
while [ $i -lt $copies ]; do cat "$out/one.u8" >> "$out/russian.u8"; i=$((i + 1)); done
iconv -c -f UTF-8 -t CP1251 "$out/russian.u8" > "$out/russian.cp1251.txt"
python3 - "$out/one.u8" "$out/one.html" <<'PY'
import html, sys
text = open(sys.argv[1], encoding='utf-8').read()
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    f.write('<html><head><title>fortunes-ru</title></head><body>\n')
    for part in text.split('\n%\n'):
        f.write('<p>' + html.escape(part.strip('\n')).replace('\n', '<br/>\n') + '</p>\n')
    f.write('</body></html>\n')
PY
pandoc -f html -t fb2 "$out/one.html" -o "$out/one.fb2"
python3 - "$out/one.fb2" "$out/russian.fb2" "$copies" <<'PY'
import sys
book = open(sys.argv[1], encoding='utf-8').read()
start, end = book.index('<section>'), book.rindex('</section>') + len('</section>')
open(sys.argv[2], 'w', encoding='utf-8').write(book[:start] + book[start:end] * int(sys.argv[3]) + book[end:])
PY
rm -f "$out/one.u8" "$out/one.html" "$out/one.fb2" "$out/russian.u8"
ls -l "$out"
