#!/usr/bin/env python3
"""Writes the expected word lists of the RTF fixtures in this folder (run it here).

For each NAME.rtf: NAME.pandoc.words holds the words of `pandoc -f rtf -t plain NAME.rtf`;
for the documents in code pages 1250, 1251 and 932 also NAME.unrtf.words, the words of
`unrtf --text NAME.rtf` (what stands after its header, which ends with a line of dashes). Where pandoc
refuses a document (testBinControlWord.rtf: "unexpected end of input" in its \bin data), only
the unrtf list is written. A word is a run
of characters for which Python's str.isalpha() holds; one word a line, UTF-8.

Made with pandoc 2.17.1.1 and unrtf 0.21.10 (Debian 12).
"""
import pathlib
import subprocess
import tempfile

UNRTF = ["testRTFWindowsCodepage1250.rtf", "testRTFWithCurlyBraces.rtf", "testRTF-ms932.rtf"]


def words(text):
    out, word = [], []
    for c in text:
        if c.isalpha():
            word.append(c)
        elif word:
            out.append("".join(word))
            word = []
    if word:
        out.append("".join(word))
    return out


def write(path, text):
    path.write_text("".join(w + "\n" for w in words(text)), encoding="utf-8")


for rtf in sorted(pathlib.Path(".").glob("*.rtf")):
    plain = subprocess.run(["pandoc", "-f", "rtf", "-t", "plain", str(rtf)], capture_output=True)
    if plain.returncode == 0:
        write(rtf.with_suffix(".pandoc.words"), plain.stdout.decode("utf-8"))
    if rtf.name in UNRTF or plain.returncode != 0:
        # unrtf writes the pictures it meets into its working folder.
        with tempfile.TemporaryDirectory() as scratch:
            text = subprocess.run(["unrtf", "--text", str(rtf.resolve())], capture_output=True, check=True,
                                  cwd=scratch)
        body = text.stdout.decode("utf-8", "replace").split("\n-----------------\n", 1)[-1]
        write(rtf.with_suffix(".unrtf.words"), body)
