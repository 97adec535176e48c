#!/usr/bin/env python3
# The authors and titles of books, one book a line as "<name>\t<authors>\t<title>" with the
# authors joined by "; ":
#   book_list.py config <Global.cfg>   the main library's book list saved in the configuration
#   book_list.py source <file>         what a FictionBook (also the one inside a ZIP) or an ePub
#                                      names, read with xml.etree; <name> is the file's name
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data'))
from config_decode import read_record  # noqa: E402

BOOK_LIST = 2311
AUTHORS = 33
TITLE = 34
FB2 = '{http://www.gribuser.ru/xml/fictionbook/2.0}'
DC = '{http://purl.org/dc/elements/1.1/}'
OPF = '{urn:oasis:names:tc:opendocument:xmlns:container}'


def wide(children, rid):
    return children[rid][1].decode('utf-16-le') if rid in children else ''


def config_books(path):
    data = open(path, 'rb').read()[:-16]  # the seal
    (_, _, root), _ = read_record(data, 0)
    for _, name, children in root[BOOK_LIST][2].values():
        authors = wide(children, AUTHORS).split('\r\n')
        yield name.decode('utf-16-le'), [a for a in authors if a], wide(children, TITLE)


def fb2_names(root):
    info = root.find(FB2 + 'description/' + FB2 + 'title-info')
    authors = []
    for author in info.findall(FB2 + 'author'):
        parts = [author.findtext(FB2 + p) for p in ('first-name', 'middle-name', 'last-name')]
        authors.append(' '.join(p.strip() for p in parts if p and p.strip()))
    return authors, info.findtext(FB2 + 'book-title').strip()


def epub_names(archive):
    container = ET.fromstring(archive.read('META-INF/container.xml'))
    package = ET.fromstring(archive.read(container.find('.//' + OPF + 'rootfile').get('full-path')))
    authors = [c.text.strip() for c in package.iter(DC + 'creator')]
    return authors, package.find('.//' + DC + 'title').text.strip()


def source_book(path):
    name = os.path.basename(path)
    if path.endswith('.epub'):
        with zipfile.ZipFile(path) as archive:
            return name, *epub_names(archive)
    if path.endswith('.zip'):
        with zipfile.ZipFile(path) as archive:
            return name, *fb2_names(ET.fromstring(archive.read(archive.namelist()[0])))
    return name, *fb2_names(ET.parse(path).getroot())


def main():
    books = config_books(sys.argv[2]) if sys.argv[1] == 'config' else [source_book(sys.argv[2])]
    for name, authors, title in books:
        print('%s\t%s\t%s' % (name, '; '.join(authors), title))


main()
