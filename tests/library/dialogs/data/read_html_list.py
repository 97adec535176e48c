#!/usr/bin/env python3
"""Reads an HTML book list back: the bytes must decode as strict UTF-8, then html.parser gives
the rows of the table, each a list of its heading and data cells (a <br> read as a line feed,
entities resolved). Prints the rows as JSON with every non-ASCII character escaped."""
import json
import sys
from html.parser import HTMLParser


class TableReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


with open(sys.argv[1], "rb") as page:
    text = page.read().decode("utf-8", errors="strict")
reader = TableReader()
reader.feed(text)
reader.close()
print(json.dumps(reader.rows))
