#!/usr/bin/python3
# Recipe of ink_boxes.txt: the ink box of single characters in DejaVu Sans (fonts-dejavu-core)
# at 48 pixels, as Pillow (python3-pil) renders them, relative to the text origin: its left edge
# and its top (the ascender line, anchor "la"). One line per character: the code point and the
# box as left, top, right, bottom (right and bottom outside).
#   /usr/bin/python3 tests/view/data/ink_boxes.py > tests/view/data/ink_boxes.txt
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PIXELS = 48
ORIGIN = 60
font = ImageFont.truetype(FONT, PIXELS)
for ch in "HgjЖ":
    image = Image.new("L", (4 * PIXELS, 4 * PIXELS), 0)
    ImageDraw.Draw(image).text((ORIGIN, ORIGIN), ch, font=font, fill=255, anchor="la")
    left, top, right, bottom = image.getbbox()
    print("%04X %d %d %d %d" % (ord(ch), left - ORIGIN, top - ORIGIN, right - ORIGIN, bottom - ORIGIN))
