#!/usr/bin/python3
"""Makes the skin loader's test packages (run from this folder; needs ImageMagick's convert and
Debian's zip).

pictures.zip (Python's zipfile, deflated) holds every picture the descriptions name:
  page24.bmp   128 x 128, 24 bits, a gradient       page32.bmp  the same in 32 bits
  page8.bmp    128 x 128, 8 bits with a grey palette narrow24.bmp 127 x 500, 24 bits
  page.jpg     200 x 150 colour JPEG (convert)       page.jpeg   the same bytes
  gray.jpg     200 x 150 one-component JPEG          broken.bmp  "BM" and 60 bytes of nothing
  ../up.bmp    page24.bmp under a name that climbs out of any folder
  huge.bmp     a 24-bit header claiming 30000 x 30000 pixels, and 64 bytes of them
crafted.zip: page24.bmp stored, its sizes in both headers claiming 4 GiB - 1.
../list/{b,A}.zip and ../list/c.ZIP: one-member packages made with Debian's zip.
"""
import os
import struct
import subprocess
import tempfile
import zipfile


def bmp(width, height, bits, pixel):
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            if bits == 8:
                row.append((r + g + b) // 3)
            elif bits == 24:
                row += bytes((b, g, r))
            else:
                row += bytes((b, g, r, 0))
        row += b"\0" * ((-len(row)) % 4)
        rows.append(bytes(row))
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256)) if bits == 8 else b""
    offset = 14 + 40 + len(palette)
    data = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       256 if bits == 8 else 0, 0)
    return head + info + palette + data


def gradient(x, y):
    return (x * 2 % 256, y * 2 % 256, 128)


def jpeg(ppm_header, pixel_bytes, args):
    with tempfile.TemporaryDirectory() as d:
        source = os.path.join(d, "in.pnm")
        with open(source, "wb") as f:
            f.write(ppm_header + pixel_bytes)
        out = os.path.join(d, "out.jpg")
        subprocess.run(["convert", source] + args + ["-strip", out], check=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    colour = bytes(v for y in range(150) for x in range(200) for v in (x % 256, y % 256, 90))
    grey = bytes((x + y) % 256 for y in range(150) for x in range(200))
    page_jpg = jpeg(b"P6\n200 150\n255\n", colour, ["-quality", "90"])
    gray_jpg = jpeg(b"P5\n200 150\n255\n", grey, ["-colorspace", "Gray", "-type", "Grayscale", "-quality", "90"])
    members = [
        ("page24.bmp", bmp(128, 128, 24, gradient)),
        ("page32.bmp", bmp(128, 128, 32, gradient)),
        ("page8.bmp", bmp(128, 128, 8, gradient)),
        ("narrow24.bmp", bmp(127, 500, 24, lambda x, y: (200, 180, 150))),
        ("page.jpg", page_jpg),
        ("page.jpeg", page_jpg),
        ("gray.jpg", gray_jpg),
        ("broken.bmp", b"BM" + b"\0" * 60),
        ("../up.bmp", bmp(128, 128, 24, gradient)),
        ("huge.bmp", struct.pack("<2sIHHI", b"BM", 54 + 64, 0, 0, 54)
         + struct.pack("<IiiHHIIiiII", 40, 30000, 30000, 1, 24, 0, 0, 2835, 2835, 0, 0) + b"\x80" * 64),
    ]
    with zipfile.ZipFile("pictures.zip", "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)

    page = bmp(128, 128, 24, gradient)
    with zipfile.ZipFile("crafted.zip", "w", zipfile.ZIP_STORED) as z:
        z.writestr(zipfile.ZipInfo("page24.bmp", date_time=(2026, 1, 1, 0, 0, 0)), page)
    raw = bytearray(open("crafted.zip", "rb").read())
    claimed = struct.pack("<I", 0xFFFFFFFF)
    raw[22:26] = claimed                       # local header: uncompressed size
    central = raw.index(b"PK\x01\x02")
    raw[central + 24:central + 28] = claimed   # central header: uncompressed size
    open("crafted.zip", "wb").write(bytes(raw))

    with tempfile.TemporaryDirectory() as d:
        note = os.path.join(d, "CONFIG.INI")
        with open(note, "w") as f:
            f.write("Mode=0\n")
        os.utime(note, (1767225600, 1767225600))
        for name in ("b.zip", "A.zip", "c.ZIP"):
            target = os.path.abspath(os.path.join("..", "list", name))
            if os.path.exists(target):
                os.remove(target)
            subprocess.run(["zip", "-X", "-q", target, "CONFIG.INI"], cwd=d, check=True)


main()
