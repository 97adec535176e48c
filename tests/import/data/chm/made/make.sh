#!/bin/sh
# Remakes the CHM files of these folders and pandoc's plain text of each page (<page>.pandoc).
# Needs chmcmd (Debian's fp-utils 3.2.2) and pandoc; run from this folder: sh make.sh
# The tests never run these tools; fp-utils is installed by hand for this run only.
set -e
for project in contents links; do
    (cd "$project" && chmcmd "$project.hhp" >/dev/null 2>&1 || true)
done
# The pages of contents/ are in code page 1251 (one book has one code page), those of links/ in
# UTF-8; pandoc reads UTF-8.
for page in contents/a.htm contents/z.htm; do
    iconv -f cp1251 -t utf-8 "$page" | pandoc -f html -t plain -o "$page.pandoc"
done
for page in contents/m.htm links/start.htm links/b.htm links/c.htm links/x.htm; do
    pandoc -f html -t plain -o "$page.pandoc" "$page"
done
