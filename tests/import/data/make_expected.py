#!/usr/bin/env python3
# Remakes expected.tsv: what Debian's own tools unpack from each archive fixture, as
# "archive<TAB>file name<TAB>size<TAB>CRC-32 (hex)" for every regular file they write (links and
# folders left out, the file name without its folders). The tests compare the readers' output
# with these lines; they never run the tools.
#
# Needs: arj (arj e), lhasa (lhasa x), unar (unar -f), run from this folder:
#   apt-get install arj lhasa unar && python3 make_expected.py
# RAR archives with a password (PASSWORDS) are unpacked with "unar -p"; only their rows are
# remade by:
#   apt-get install unar && python3 make_expected.py rar-passwords
#
# CHM files: every object that extract_chmLib (libchm-bin) and 7zz x (7zip) both write, named by
# its path inside the file, where the two tools agree on its bytes (a disagreement stops the
# script). Only the CHM rows are remade by:
#   apt-get install libchm-bin 7zip && python3 make_expected.py chm
import os
import subprocess
import sys
import tempfile
import zlib

TOOLS = {
    '.arj': lambda a: ['arj', 'e', '-y', a],
    '.lzh': lambda a: ['lhasa', 'x', a],
    '.lha': lambda a: ['lhasa', 'x', a],
    '.lzs': lambda a: ['lhasa', 'x', a],
    '.rar': lambda a: ['unar', '-f', '-q', a],
}

# The passwords the fixtures' sources give.
PASSWORDS = {
    'rar/rarfile/rar202-comment-psw.rar': 'password',
    'rar/rarfile/rar3-comment-psw.rar': 'password',
    'rar/rarfile/rar3-comment-hpsw.rar': 'password',
    'rar/rarfile/rar5-psw.rar': 'password',
    'rar/rarfile/rar5-hpsw.rar': 'password',
    'rar/libarchive/test_read_format_rar_encryption_partially.rar': '12345678',
}

def unpack(archive):
    tool = TOOLS[os.path.splitext(archive)[1].lower()]
    if archive in PASSWORDS:
        tool = lambda a: ['unar', '-f', '-q', '-p', PASSWORDS[archive], a]
    rows = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(tool(os.path.abspath(archive)), cwd=out, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, TZ='UTC'))
        for root, _, files in os.walk(out):
            for f in files:
                p = os.path.join(root, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                data = open(p, 'rb').read()
                name = ''.join(c if c.isprintable() and c != '\t' else '?' for c in f)
                rows.append((archive, name, len(data), '%08x' % (zlib.crc32(data) & 0xffffffff)))
    return sorted(rows)

def tree(out):
    files = {}
    for root, _, names in os.walk(out):
        for f in names:
            p = os.path.join(root, f)
            if os.path.isfile(p) and not os.path.islink(p):
                files[os.path.relpath(p, out)] = open(p, 'rb').read()
    return files

def unpack_chm(archive):
    with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
        subprocess.run(['extract_chmLib', os.path.abspath(archive), a], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(['7zz', 'x', '-y', '-o' + b, os.path.abspath(archive)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        one, two = tree(a), tree(b)
    rows = []
    for name in sorted(set(one) & set(two)):
        if one[name] != two[name]:
            sys.exit('%s: the tools disagree on %s' % (archive, name))
        data = one[name]
        rows.append((archive, name, len(data), '%08x' % (zlib.crc32(data) & 0xffffffff)))
    return rows

def chm_rows():
    rows = []
    for top in ('chm/patool', 'chm/tika'):
        for f in sorted(os.listdir(top)):
            if f.endswith('.chm'):
                rows += unpack_chm(os.path.join(top, f))
    return rows

def main():
    if sys.argv[1:] == ['rar-passwords']:
        kept = [l for l in open('expected.tsv') if l.split('\t')[0] not in PASSWORDS]
        rows = [row for a in sorted(PASSWORDS) for row in unpack(a)]
        with open('expected.tsv', 'w') as out:
            out.writelines(sorted(kept + ['%s\t%s\t%d\t%s\n' % row for row in rows], key=lambda l: (l.startswith('chm/'), l.split('\t')[0])))
        return 0
    if sys.argv[1:] == ['chm']:
        kept = [l for l in open('expected.tsv') if not l.startswith('chm/')]
        with open('expected.tsv', 'w') as out:
            out.writelines(kept)
            for row in chm_rows():
                out.write('%s\t%s\t%d\t%s\n' % row)
        return 0
    archives = []
    for top in ('arj', 'lzh', 'rar'):
        for root, _, files in os.walk(top):
            for f in files:
                if os.path.splitext(f)[1].lower() in TOOLS:
                    archives.append(os.path.join(root, f))
    with open('expected.tsv', 'w') as out:
        for a in sorted(archives):
            # A multi-volume set is unpacked from its first volume only.
            base = os.path.basename(a)
            if ('.part' in base and not base.endswith(('.part1.rar', '.part01.rar', '.part0001.rar'))) or \
               a.endswith(('.r00', '.r01')):
                continue
            for row in unpack(a):
                out.write('%s\t%s\t%d\t%s\n' % row)
        for row in chm_rows():
            out.write('%s\t%s\t%d\t%s\n' % row)

if __name__ == '__main__':
    sys.exit(main())
