#!/usr/bin/python3
"""Checks what states the version against the one place it is written, the project()
line of CMakeLists.txt: the install text's title, the release names in the install
text and the README, the setup program's name and version block, and the About
banner, drawn again from the project's version and compared byte for byte with the
committed bitmap, whose RLE8 codes, read here, must give the drawing's pixels. (The
DLL's version block is made from the generated header, and dll_file_check.py reads
it.)"""
import os
import re
import runpy
import struct
import subprocess
import sys
import tempfile

import pefile


def project_version(source):
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as project:
        return re.search(r"^project\(\w+ VERSION ([0-9.]+)", project.read(), re.M).group(1)


def check_install_text(source, version, problems):
    with open(os.path.join(source, "resources", "release", "INSTALL.txt"), encoding="utf-8") as text:
        title, underline = text.readline().rstrip("\n"), text.readline().rstrip("\n")
    if title != "iTunes Pemblark " + version:
        problems.append("INSTALL.txt's title is %r" % title)
    if underline != "=" * len(title):
        problems.append("INSTALL.txt's title is not underlined to its length")


def check_release_names(path, version, problems):
    with open(path, encoding="utf-8") as text:
        named = set(re.findall(r"iTunes_Pemblark-([0-9.]+?)(?:-setup\.exe|\.zip)", text.read()))
    if not named:
        problems.append("%s names no release file" % os.path.basename(path))
    for other in sorted(named - {version}):
        problems.append("%s names a release of version %s" % (os.path.basename(path), other))


def check_banner(source, version, problems):
    pictures = os.path.join(source, "resources", "pictures")
    with tempfile.TemporaryDirectory() as drawn:
        subprocess.run([sys.executable, os.path.join(pictures, "make_pictures.py"), drawn], check=True)
        with open(os.path.join(drawn, "about_banner.bmp"), "rb") as fresh, \
             open(os.path.join(pictures, "about_banner.bmp"), "rb") as committed:
            if fresh.read() != committed.read():
                problems.append("about_banner.bmp does not show version %s: run make_pictures.py" % version)
    check_banner_pixels(pictures, problems)


def read_rle8(data, width, height):
    """The rows, bottom first, of BI_RLE8 codes, read by the letter of the format and
    refusing what a reader might take otherwise: a row longer than the picture, a row
    not closed by its end-of-line, a delta, bytes after the end-of-bitmap."""
    rows, row, at = [], bytearray(), 0
    while True:
        if at + 2 > len(data):
            raise ValueError("the codes end without an end-of-bitmap")
        count, value = data[at], data[at + 1]
        at += 2
        if count:
            row += bytes((value,)) * count
        elif value == 0:
            rows.append(bytes(row))
            row = bytearray()
        elif value == 1:
            break
        elif value == 2:
            raise ValueError("a delta at byte %d" % (at - 2))
        else:
            if at + value > len(data):
                raise ValueError("an absolute run at byte %d passes the end" % (at - 2))
            row += data[at:at + value]
            at += value + value % 2
        if len(row) > width:
            raise ValueError("row %d is longer than %d pixels" % (len(rows), width))
    if row or at != len(data):
        raise ValueError("the last row has no end-of-line, or bytes follow the end-of-bitmap")
    if len(rows) != height or any(len(r) != width for r in rows):
        raise ValueError("%d rows of %s pixels" % (len(rows), sorted({len(r) for r in rows})))
    return rows


def check_banner_pixels(pictures, problems):
    with open(os.path.join(pictures, "about_banner.bmp"), "rb") as committed:
        data = committed.read()
    file_size, offset = struct.unpack_from("<2xI4xI", data)
    width, height, bits, compression, image_size, colours = struct.unpack_from("<4xii2xHII8xI", data, 14)
    if (bits, compression, colours) != (8, 1, 256) or height <= 0:
        problems.append("about_banner.bmp is not a bottom-up RLE8 bitmap of 256 colours")
        return
    if file_size != len(data) or image_size != len(data) - offset:
        problems.append("about_banner.bmp's header gives its sizes as %d and %d" % (file_size, image_size))
    try:
        rows = read_rle8(data[offset:], width, height)
    except ValueError as error:
        problems.append("about_banner.bmp: %s" % error)
        return
    # The drawing's own pixels, by the reduction to a palette that the bitmap is made with.
    banner_image = runpy.run_path(os.path.join(pictures, "make_pictures.py"))["banner_image"]
    indexed = banner_image().convert("RGB").quantize(256)
    expected = [bytes(indexed.getpixel((x, y)) for x in range(width)) for y in reversed(range(indexed.size[1]))]
    palette = (indexed.getpalette()[: 256 * 3] + [0] * 768)[: 256 * 3]
    stored = [value for i in range(256) for value in data[54 + 4 * i: 54 + 4 * i + 3][::-1]]
    if indexed.size != (width, height) or rows != expected or stored != palette:
        problems.append("about_banner.bmp, read back, does not show the drawing")


def check_setup(setup, version, problems):
    if os.path.basename(setup) != "iTunes_Pemblark-%s-setup.exe" % version:
        problems.append("the setup program is named %s" % os.path.basename(setup))
    if not os.path.exists(setup):
        problems.append("no setup program at %s" % setup)
        return
    pe = pefile.PE(setup, fast_load=False)
    strings = {}
    for file_info in getattr(pe, "FileInfo", []):
        for info in file_info:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key in ("ProductVersion", "FileVersion"):
        if strings.get(key) != version:
            problems.append("the setup program's %s is %r" % (key, strings.get(key)))


def main():
    if len(sys.argv) != 3:
        print("usage: version_check.py SOURCE_FOLDER SETUP_PROGRAM")
        return 2
    source, setup = sys.argv[1], sys.argv[2]
    version = project_version(source)
    problems = []
    check_install_text(source, version, problems)
    check_release_names(os.path.join(source, "README.md"), version, problems)
    check_release_names(os.path.join(source, "resources", "release", "INSTALL.txt"), version, problems)
    check_banner(source, version, problems)
    check_setup(setup, version, problems)
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
