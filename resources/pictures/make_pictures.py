#!/usr/bin/python3
"""Draws the module's pictures and writes them in the forms its resources need:
the About banner (bitmap 105, 350 x 125, 8-bit palette, RLE8-compressed), the
maker's logo (bitmap 106, 70 x 20, 16-bit), the donate button (bitmap 117, 62 x 31,
8-bit palette) and the pointing-hand link cursor (cursor 119, 32 x 32, 16 colours,
hot spot 13, 4).

The files it writes are kept in the repository, so the build needs no image tools.
To draw them again: apt-get install python3-pil fonts-dejavu-core, then run this
script from anywhere. The banner shows the version in CMakeLists.txt: draw it again
whenever that changes (a test compares the committed banner with a fresh drawing).

usage: make_pictures.py [OUTPUT_FOLDER]   (default: beside this script)"""
import os
import re
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT_FILE = os.path.join(HERE, "..", "..", "CMakeLists.txt")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"
PRODUCT = "iTunes Pemblark"
MAKER = "Tamsel"


def project_version():
    with open(PROJECT_FILE, encoding="utf-8") as project:
        return re.search(r"^project\(\w+ VERSION ([0-9.]+)", project.read(), re.M).group(1)


VERSION = "version " + project_version()
OUT = HERE


def font(size, bold=True):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def centred_text(draw, box, text, face, fill):
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
    x = box[0] + (box[2] - box[0] - (right - left)) // 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) // 2 - top
    draw.text((x, y), text, font=face, fill=fill)


BI_RGB, BI_RLE8 = 0, 1


def bmp_headers(width, height, bits, palette_entries, pixel_bytes, compression=BI_RGB):
    header_size = 14 + 40 + 4 * palette_entries
    file_header = struct.pack("<2sIHHI", b"BM", header_size + pixel_bytes, 0, 0, header_size)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, pixel_bytes, 2835, 2835,
                              palette_entries, 0)
    return file_header + info_header


def padded(row):
    return row + b"\0" * ((4 - len(row) % 4) % 4)


def rle8_row(row):
    """One row in BI_RLE8 codes, ending with its end-of-line. Runs of three or more
    equal pixels are encoded runs; the pixels between them go as absolute runs, which
    must be three bytes or more (00 01 and 00 02 are escapes), so a stretch of one or
    two is written as runs of one. A pair of equal pixels joins a stretch already
    begun rather than breaking it for nothing."""
    out = bytearray()
    stretch = bytearray()

    def flush():
        while stretch:
            piece = bytes(stretch[:255])
            del stretch[:255]
            if len(piece) < 3:
                out.extend(b"".join(bytes((1, value)) for value in piece))
            else:  # an absolute run ends on a 16-bit boundary
                out.extend(bytes((0, len(piece))) + piece + b"\0" * (len(piece) % 2))

    x = 0
    while x < len(row):
        run = 1
        while x + run < len(row) and run < 255 and row[x + run] == row[x]:
            run += 1
        if run >= 3 or (run == 2 and not stretch):
            flush()
            out.extend(bytes((run, row[x])))
        else:
            stretch.extend(row[x:x + run])
        x += run
    flush()
    return bytes(out) + b"\0\0"


def write_bmp8(image, path, rle=False):
    indexed = image.convert("RGB").quantize(256)
    width, height = indexed.size
    palette = indexed.getpalette()[: 256 * 3]
    palette += [0] * (256 * 3 - len(palette))
    rows = [bytes(indexed.getpixel((x, y)) for x in range(width)) for y in reversed(range(height))]
    if rle:
        pixels = b"".join(rle8_row(row) for row in rows) + b"\0\1"
    else:
        pixels = b"".join(padded(row) for row in rows)
    colours = b"".join(struct.pack("<BBBB", palette[i + 2], palette[i + 1], palette[i], 0)
                       for i in range(0, 256 * 3, 3))
    with open(path, "wb") as out:
        out.write(bmp_headers(width, height, 8, 256, len(pixels), BI_RLE8 if rle else BI_RGB) + colours + pixels)


def write_bmp16(image, path):
    rgb = image.convert("RGB")
    width, height = rgb.size
    rows = []
    for y in reversed(range(height)):
        row = b"".join(struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                       for r, g, b in (rgb.getpixel((x, y)) for x in range(width)))
        rows.append(padded(row))
    pixels = b"".join(rows)
    with open(path, "wb") as out:
        out.write(bmp_headers(width, height, 16, 0, len(pixels)) + pixels)


def banner_image():
    image = Image.new("RGB", (350, 125))
    draw = ImageDraw.Draw(image)
    for y in range(125):
        shade = int(40 + 110 * y / 124)
        draw.line([(0, y), (349, y)], fill=(20, shade // 2 + 20, shade + 60))
    for x, y in ((14, 88), (36, 96), (304, 96), (326, 88)):  # notes in the lower corners
        draw.ellipse([x, y + 14, x + 9, y + 21], fill=(255, 255, 255))
        draw.line([(x + 8, y), (x + 8, y + 17)], fill=(255, 255, 255), width=2)
        draw.line([(x + 8, y), (x + 20, y - 3)], fill=(255, 255, 255), width=2)
    centred_text(draw, (0, 18, 350, 72), PRODUCT, font(34), (255, 255, 255))
    centred_text(draw, (0, 72, 350, 100), VERSION, font(16, bold=False), (220, 230, 255))
    return image


def about_banner():
    # Uncompressed, it was a third of the module's file.
    write_bmp8(banner_image(), os.path.join(OUT, "about_banner.bmp"), rle=True)


def maker_logo():
    image = Image.new("RGB", (70, 20), (30, 30, 36))
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 69, 19], outline=(200, 150, 40))
    centred_text(draw, (0, 0, 70, 20), MAKER, font(12), (255, 210, 90))
    write_bmp16(image, os.path.join(OUT, "maker_logo.bmp"))


def donate_button():
    image = Image.new("RGB", (62, 31), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle([1, 3, 60, 27], radius=9, fill=(255, 196, 57), outline=(170, 120, 20))
    draw.rounded_rectangle([4, 5, 57, 13], radius=4, fill=(255, 218, 120))
    centred_text(draw, (1, 3, 61, 28), "DONATE", font(10), (20, 40, 100))
    write_bmp8(image, os.path.join(OUT, "donate_button.bmp"))


HAND = [  # the pointer's tip, the hot spot, is at column 13 of row 4
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "            XXX                 ",
    "           XoooX                ",
    "           XoooX                ",
    "           XoooX                ",
    "           XoooX                ",
    "           XoooXXX              ",
    "           XoooXoooXXX          ",
    "           XoooXoooXoooXX       ",
    "           XoooXoooXoooXoX      ",
    "       XX  XoooooooooooXooX     ",
    "      XooX Xoooooooooooooo X    ",
    "      XoooXXoooooooooooooooX    ",
    "       XoooXoooooooooooooooX    ",
    "        XooXoooooooooooooooX    ",
    "        XoooooooooooooooooX     ",
    "         XooooooooooooooooX     ",
    "         XoooooooooooooooX      ",
    "          XooooooooooooooX      ",
    "          XoooooooooooooX       ",
    "           XooooooooooooX       ",
    "           XooooooooooooX       ",
    "           XXXXXXXXXXXXXX       ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
]


def hand_cursor():
    size = 32
    black, white = 0, 15
    palette = [(0, 0, 0)] + [(128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
                             (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
                             (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    xor_rows, and_rows = [], []
    for line in reversed(HAND):
        line = line.replace("o ", "oo").ljust(size)
        indices = [black if c == "X" else white if c == "o" else black for c in line]
        xor_rows.append(bytes((indices[x] << 4) | indices[x + 1] for x in range(0, size, 2)))
        mask = 0
        for c in line:
            mask = (mask << 1) | (0 if c in "Xo" else 1)
        and_rows.append(struct.pack(">I", mask))
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    image = info + colours + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 13, 4, len(image), 6 + 16)
    with open(os.path.join(OUT, "hand.cur"), "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        OUT = sys.argv[1]
    about_banner()
    maker_logo()
    donate_button()
    hand_cursor()
