#!/usr/bin/python3
"""Makes the skin packages the program ships (needs python3-pil; run from the repository root):

    /usr/bin/python3 tools/make_skins.py

data/Skins/Paper.zip   an open book of light paper, one text column per page
data/Skins/Walnut.zip  the same book in dark leather and grey pages, light text (listed after Paper,
                       so book view opens on the light one)
data/SkinsScr/Paper.zip  light paper for the scroll view
data/SkinsScr/Slate.zip  dark paper for the scroll view

Each package holds "CONFIG.INI" and a 24-bit JPEG 1600 pixels wide. The random grain uses fixed
seeds and the members a fixed date, so a run makes the same bytes again with the same Pillow.
Scroll pictures are a grain and its mirror image stacked, so that they tile top to bottom without
a seam.
"""
import io
import os
import random
import zipfile

from PIL import Image, ImageDraw, ImageFilter

WIDTH = 1600
BOOK_HEIGHT = 1000
SCROLL_HEIGHT = 1200
DATE = (2026, 1, 1, 0, 0, 0)


def grain(width, height, base, spread, seed, blur=1.2):
    """A surface of base colour with soft random grain."""
    rng = random.Random(seed)
    noise = Image.new("L", (width // 4, height // 4))
    noise.putdata([rng.randint(0, 255) for _ in range(noise.width * noise.height)])
    noise = noise.resize((width, height), Image.BICUBIC).filter(ImageFilter.GaussianBlur(blur))
    picture = Image.new("RGB", (width, height), base)
    darker = Image.new("RGB", (width, height), tuple(max(c - spread, 0) for c in base))
    return Image.composite(picture, darker, noise)


def book_picture(cover, paper, shadow, seed):
    """An open book on its cover: two pages, a shaded spine and page edges."""
    picture = grain(WIDTH, BOOK_HEIGHT, cover, 30, seed)
    pages = grain(WIDTH - 80, BOOK_HEIGHT - 60, paper, 18, seed + 1, blur=2.0)
    mask = Image.new("L", pages.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, pages.width - 1, pages.height - 1), radius=18, fill=255)
    picture.paste(pages, (40, 30), mask)
    draw = ImageDraw.Draw(picture)
    middle = WIDTH // 2
    for dx in range(-36, 37):
        weight = 1 - abs(dx) / 36
        colour = tuple(int(p * (1 - 0.45 * weight) + s * 0.45 * weight) for p, s in zip(paper, shadow))
        draw.line((middle + dx, 32, middle + dx, BOOK_HEIGHT - 32), fill=colour)
    for i in range(1, 5):
        edge = tuple(max(c - 12 * i, 0) for c in paper)
        draw.line((40 + i * 3, BOOK_HEIGHT - 30 + i, WIDTH - 40 - i * 3, BOOK_HEIGHT - 30 + i), fill=edge)
    return picture


def scroll_picture(base, spread, seed):
    half = grain(WIDTH, SCROLL_HEIGHT // 2, base, spread, seed, blur=1.6)
    picture = Image.new("RGB", (WIDTH, SCROLL_HEIGHT))
    picture.paste(half, (0, 0))
    picture.paste(half.transpose(Image.FLIP_TOP_BOTTOM), (0, SCROLL_HEIGHT // 2))
    return picture


def colour(rgb):
    """A description's colour: the red pair first."""
    return "".join("%02X" % c for c in rgb)


def book_config(text, first_letter, marked, selected):
    return f"""; A book skin: an open book with one text column on each page.
Mode=0
Image[0]
{{
FileName=book.jpg
}}
ImageWidth={WIDTH}
ImageHeight={BOOK_HEIGHT}
TextWidth=620
Column[0]
{{
Left=120
Top=90
Height=820
}}
Column[1]
{{
Left=860
Top=90
Height=820
}}
Font
{{
Name=Liberation Serif
Size=14
Bold=no
Italic=no
Interval=4
Alingment=Full
Color
{{
Text={colour(text)}
FirstLetter={colour(first_letter)}
Marked={colour(marked)}
Selected={colour(selected)}
}}
}}
"""


def font_section(name, size, background, text, marked, selected):
    return f"""{{
Name={name}
Size={size}
Bold=no
Italic=no
Color
{{
Background={colour(background)}
Text={colour(text)}
FirstLetter={colour(text)}
Marked={colour(marked)}
Selected={colour(selected)}
}}
}}"""


def scroll_config(background, text, marked, selected):
    return f"""; A scroll skin: the background of the scroll view, repeated downwards.
Mode=1
Image[0]
{{
FileName=paper.jpg
FontWidth=Proportional
}}
ImageWidth={WIDTH}
Margins=120
FontProp
{font_section("Liberation Serif", 24, background, text, marked, selected)}
FontMono
{font_section("Liberation Mono", 16, background, text, marked, selected)}
"""


def package(path, config, picture_name, picture):
    data = io.BytesIO()
    picture.save(data, "JPEG", quality=88, subsampling=0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in (("CONFIG.INI", config.replace("\n", "\r\n").encode("ascii")),
                              (picture_name, data.getvalue())):
            info = zipfile.ZipInfo(name, date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, content)


def main():
    package("data/Skins/Paper.zip", book_config((40, 32, 24), (140, 30, 20), (20, 60, 140), (190, 180, 150)),
            "book.jpg", book_picture((92, 52, 36), (244, 236, 214), (120, 100, 70), 11))
    package("data/Skins/Walnut.zip", book_config((225, 220, 205), (240, 190, 120), (150, 190, 240), (90, 90, 90)),
            "book.jpg", book_picture((30, 26, 24), (58, 58, 62), (10, 10, 12), 23))
    package("data/SkinsScr/Paper.zip", scroll_config((236, 228, 204), (45, 36, 26), (20, 60, 140), (190, 180, 150)),
            "paper.jpg", scroll_picture((238, 230, 206), 20, 31))
    package("data/SkinsScr/Slate.zip", scroll_config((40, 40, 44), (220, 215, 200), (150, 190, 240), (90, 90, 90)),
            "paper.jpg", scroll_picture((42, 42, 46), 14, 47))


main()
