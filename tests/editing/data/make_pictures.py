#!/usr/bin/python3
# Remakes the pictures editor's fixture pictures and, beside each, the pixels Pillow decodes
# from it (".rgb": rows of red, green, blue bytes). Run from this folder with Debian's python3
# and python3-pil (scripts/install-deps):  /usr/bin/python3 make_pictures.py
# Each picture is padded to an exact size with a text chunk (PNG) or a comment (GIF).
import io
from PIL import Image, PngImagePlugin


def pattern(width, height, mode, seed):
    image = Image.new("RGB", (width, height))
    # Blocks of 8 x 8 pixels in a few colours: small files that any decoder gets right.
    image.putdata([((x // 8 * 37 + seed * 50) % 256, (y // 8 * 29 + seed * 30) % 256, ((x // 8 + y // 8) % 2) * 200)
                   for y in range(height) for x in range(width)])
    return image.convert(mode, palette=Image.Palette.ADAPTIVE, colors=32) if mode != "RGB" else image


def png_bytes(image, pad):
    info = PngImagePlugin.PngInfo()
    if pad > 0:
        info.add_text("Comment", "x" * pad)
    out = io.BytesIO()
    image.save(out, "PNG", pnginfo=info)
    return out.getvalue()


def gif_bytes(image, pad):
    out = io.BytesIO()
    image.save(out, "GIF", comment=b"x" * pad if pad > 0 else b"")
    return out.getvalue()


def exact(make, image, size):
    for pad in range(0, size):
        data = make(image, pad)
        if len(data) == size:
            return data
        if len(data) > size:
            break
    raise SystemExit("no padding gives %d bytes" % size)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    with open(name + ".rgb", "wb") as f:
        f.write(Image.open(io.BytesIO(data)).convert("RGB").tobytes())


write("a.png", exact(png_bytes, pattern(64, 64, "P", 1), 1000))
write("bb.gif", exact(gif_bytes, pattern(80, 64, "P", 2), 2000))
write("c.png", exact(png_bytes, pattern(96, 64, "P", 3), 3000))
write("d.jpg", png_bytes(pattern(70, 70, "RGB", 4), 0))  # a PNG under a JPEG name
write("e.png", png_bytes(pattern(63, 63, "RGB", 5), 0))  # below the minimum of 64
