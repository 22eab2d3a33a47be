#!/usr/bin/python3
"""Checks what states the version against the one place it is written, the project()
line of CMakeLists.txt: the install text's title, the release names in the install
text and the README, the setup program's name and version block, and the About
banner, drawn again from the project's version and compared byte for byte with the
committed bitmap. (The DLL's version block is made from the generated header, and
dll_file_check.py reads it.)"""
import os
import re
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
