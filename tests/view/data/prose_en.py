# English prose for the page-reading test: paragraphs 5 to 12 (of those longer than 200
# characters) of the chapter of "childrens-literature.epub" (IDPF epub3-samples, public domain
# in the USA; /work/shared/fixtures/epub/idpf-samples/), one paragraph a line.
# Run: unzip -p childrens-literature.epub EPUB/s04.xhtml | /usr/bin/python3 prose_en.py > prose-en.txt
import html
import re
import sys

text = sys.stdin.read()
paragraphs = [" ".join(html.unescape(re.sub(r"<[^>]+>", "", p)).split()) for p in re.findall(r"<p[^>]*>(.*?)</p>", text, re.S)]
for p in [p for p in paragraphs if len(p) > 200][5:13]:
    print(p)
