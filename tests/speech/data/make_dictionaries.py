#!/usr/bin/env python3
"""Writes the pronunciation dictionaries that replace_file_test.cpp loads, with Python's codecs.
Run from this folder:
    python3 make_dictionaries.py
The files are committed; the tests never run this script.

editor-crlf.dic  the layout our editor writes: byte-order mark, comment line, empty line, the
                 groups exact anywhere, exact, anywhere and plain, an empty line after each of
                 the first three, CR LF line ends
lf.dic, cr.dic, nul.dic  the same lines ended by LF, CR or a NUL unit
no-bom.dic       the editor's file without its byte-order mark
big-endian.dic   the editor's file in UTF-16 big-endian with its mark FE FF
odd-length.dic   two rules, the last without a line end, then one stray byte
oddities.dic     a tab inside a line, a lone surrogate, a NUL unit inside a line, a line of
                 20,000 units, one whose "=" lies past the first 16,384 units, no final line end
empty.dic        no bytes at all
bom-only.dic     the byte-order mark and nothing else
"""
import codecs

COMMENT = ';Dictionary created by Lumivexaranthos Professional - https://lumivexaranthos.example/'
GROUPS = [['$*Xx=ex ex'], ['$US=you ess'], ['*ing=ING'], ['mr=mister', 'Dr.=Doctor', '(sic)=']]


def utf16(text):
    return text.encode('utf-16-le', 'surrogatepass')


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def editor_text():
    lines = [COMMENT, '']
    for i, group in enumerate(GROUPS):
        lines += group
        if i < len(GROUPS) - 1:
            lines.append('')
    return '\r\n'.join(lines) + '\r\n'


def main():
    text = editor_text()
    write('editor-crlf.dic', codecs.BOM_UTF16_LE + utf16(text))
    for name, end in [('lf.dic', '\n'), ('cr.dic', '\r'), ('nul.dic', '\0')]:
        write(name, codecs.BOM_UTF16_LE + utf16(text.replace('\r\n', end)))
    write('no-bom.dic', utf16(text))
    write('big-endian.dic', codecs.BOM_UTF16_BE + text.encode('utf-16-be'))
    write('odd-length.dic', codecs.BOM_UTF16_LE + utf16('mr=mister\r\nDr.=Doctor') + b'=')
    oddities = ('x=1\ty=2\r\n'
                '\ud800=lone\r\n'
                'n\0=1\r\n'
                'long=' + 'p' * 19995 + '\r\n'
                + 'c' * 16384 + '=cut\r\n'
                'after=ok')
    write('oddities.dic', codecs.BOM_UTF16_LE + utf16(oddities))
    write('empty.dic', b'')
    write('bom-only.dic', codecs.BOM_UTF16_LE)


main()
