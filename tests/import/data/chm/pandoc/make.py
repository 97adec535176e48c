#!/usr/bin/env python3
"""Makes the help files of this folder from the books beside it, and the words each must give.

Each book (<name>.<lang>.md) goes through pandoc as `pandoc -f markdown -s -t html5 --section-divs`;
the standalone page is split one page per chapter: index.htm (the title block and a list of the
chapters), ch01.htm, ch02.htm, ... and notes.htm (the footnotes), each keeping pandoc's head with a
<meta http-equiv="Content-Type" content="text/html; charset=..."> in place of its UTF-8 charset and
written in that code page (characters it lacks as character references). toc.hhc lists every page
in that order, index.hhk the chapters and the notes; the project file names the LCID. chmcmd
(Debian's fp-utils 3.2.2) compiles it into <name>.chm.

<name>.expected.txt holds what the book must read, page by page in contents order: the page's
title, then pandoc's plain text of the page (`pandoc -f html -t plain`).

Run from this folder: python3 make.py (needs pandoc and chmcmd; the tests never run them).
"""
import os
import re
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name, code page, LCID, language name of the project file
BOOKS = [
    ('harbour.en', 'windows-1252', '0x809', 'English (United Kingdom)'),
    ('garten.de', 'windows-1252', '0x407', 'German (Germany)'),
    ('forest.ru', 'windows-1251', '0x419', 'Russian (Russia)'),
    ('river.uk', 'windows-1251', '0x422', 'Ukrainian (Ukraine)'),
]


def run(*command, stdin=None, cwd=None):
    return subprocess.run(command, input=stdin, cwd=cwd, check=True, capture_output=True).stdout


def split_pages(html, codepage):
    """(file name, title of the list, page text) of the index, the chapters and the notes."""
    head, body = html.split('<body>', 1)
    body = body.rsplit('</body>', 1)[0]
    head = head.replace('<meta charset="utf-8" />',
                        '<meta http-equiv="Content-Type" content="text/html; charset=%s">' % codepage)
    header = re.search(r'<header id="title-block-header">.*?</header>', body, re.S).group(0)
    sections = re.findall(r'<section[^>]*>.*?</section>', body, re.S)
    chapters = [s for s in sections if 'class="level1"' in s.split('>', 1)[0]]
    notes = [s for s in sections if 'footnotes' in s.split('>', 1)[0]]
    pages = []
    where = {}  # footnote reference id -> page
    for number, chapter in enumerate(chapters, 1):
        name = 'ch%02d.htm' % number
        for ref in re.findall(r'id="(fnref\d+)"', chapter):
            where[ref] = name
        title = re.search(r'<h1[^>]*>(.*?)</h1>', chapter, re.S).group(1)
        pages.append((name, title, re.sub(r'href="#(fn\d+)"', r'href="notes.htm#\1"', chapter)))
    if notes:
        text = re.sub(r'href="#(fnref\d+)"', lambda m: 'href="%s#%s"' % (where[m.group(1)], m.group(1)), notes[0])
        pages.append(('notes.htm', 'Notes', text))
    listing = '<ul>\n' + ''.join('<li><a href="%s">%s</a></li>\n' % (n, t) for n, t, _ in pages) + '</ul>'
    title = re.search(r'<title>(.*?)</title>', head, re.S).group(1)
    pages.insert(0, ('index.htm', title, header + '\n' + listing))
    return [(n, t, head + '<body>\n' + text + '\n</body>\n</html>\n') for n, t, text in pages], title


def sitemap(entries):
    out = '<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<html>\n<head>\n</head>\n<body>\n<ul>\n'
    for name, title in entries:
        out += ('<li><object type="text/sitemap">\n<param name="Name" value="%s">\n'
                '<param name="Local" value="%s">\n</object>\n' % (title, name))
    return out + '</ul>\n</body>\n</html>\n'


def make(name, codepage, lcid, language):
    html = run('pandoc', '-f', 'markdown', '-s', '-t', 'html5', '--section-divs',
               os.path.join(HERE, name + '.md')).decode('utf-8')
    pages, title = split_pages(html, codepage)
    encode = lambda text: text.encode(codepage, 'xmlcharrefreplace')
    with tempfile.TemporaryDirectory() as work:
        for page, _, text in pages:
            with open(os.path.join(work, page), 'wb') as f:
                f.write(encode(text))
        with open(os.path.join(work, 'toc.hhc'), 'wb') as f:
            f.write(encode(sitemap([(p, t) for p, t, _ in pages])))
        with open(os.path.join(work, 'index.hhk'), 'wb') as f:
            f.write(encode(sitemap([(p, t) for p, t, _ in pages[1:]])))
        project = ('[OPTIONS]\r\nCompatibility=1.1 or later\r\nCompiled file=book.chm\r\n'
                   'Contents file=toc.hhc\r\nDefault topic=index.htm\r\nDisplay compile progress=No\r\n'
                   'Index file=index.hhk\r\nLanguage=%s %s\r\nTitle=%s\r\n\r\n[FILES]\r\n' % (lcid, language, title))
        project += ''.join(p + '\r\n' for p, _, _ in pages)
        with open(os.path.join(work, 'book.hhp'), 'wb') as f:
            f.write(encode(project))
        run('chmcmd', 'book.hhp', cwd=work)
        shutil.copyfile(os.path.join(work, 'book.chm'), os.path.join(HERE, name + '.chm'))
    expected = []
    for page, _, text in pages:
        page_title = re.search(r'<title>(.*?)</title>', text, re.S).group(1)
        plain = run('pandoc', '-f', 'html', '-t', 'plain', stdin=text.encode('utf-8')).decode('utf-8')
        expected.append(page_title + '\n\n' + plain)
    with open(os.path.join(HERE, name + '.expected.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(expected))


def main():
    for book in BOOKS:
        make(*book)


if __name__ == '__main__':
    main()
