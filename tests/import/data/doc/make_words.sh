#!/bin/sh
# Remakes the expected word lists: the distinct runs of letters, lower-cased and sorted, of the
# text antiword reads (catdoc for the Word 6 file and test.doc, whose text antiword cannot read).
words() { python3 -c "import re,sys; print('\n'.join(sorted(set(w.lower() for w in re.findall(r'[^\W\d_]+', sys.stdin.read())))))"; }
cd "$(dirname "$0")"
antiword -w 0 testWORD.doc | words > testWORD.words
catdoc -w testWORD6.doc | words > testWORD6.words
catdoc -w test.doc | words > test.words
