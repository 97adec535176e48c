#!/usr/bin/env python3
"""Writes p-elements.txt: for each ePub of reading-orders.txt that the reader takes, the number of
<p> elements with text (not only white space) in the members of its reading order, as Python's
html.parser reads them (run here: python3 p_elements.py). Every one of them starts a paragraph of
the book, so the book holds at least that many paragraphs with text.
"""
import zipfile
from html.parser import HTMLParser


class Paragraphs(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.count = 0
        self.text = None  # the text of the open <p>, None outside one

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.end_paragraph()
            self.text = ""

    def handle_endtag(self, tag):
        if tag == "p":
            self.end_paragraph()

    def handle_data(self, data):
        if self.text is not None:
            self.text += data

    def end_paragraph(self):
        if self.text is not None and self.text.strip():
            self.count += 1
        self.text = None


with open("p-elements.txt", "w") as out:
    for line in open("reading-orders.txt"):
        fields = line.rstrip("\n").split("\t")
        if fields[1] == "FAIL":
            continue
        book = zipfile.ZipFile(fields[0])
        count = 0
        for member in fields[1:]:
            parser = Paragraphs()
            parser.feed(book.read(member).decode("utf-8"))
            parser.close()
            parser.end_paragraph()
            count += parser.count
        out.write(f"{fields[0]}\t{count}\n")
