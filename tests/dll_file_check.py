#!/usr/bin/python3
"""Checks the product DLL as a file, as the player's loader will meet it: a 32-bit
x86 DLL that exports iTunesPluginMain alone, at ordinal 1 and undecorated, imports
only Windows system DLLs, carries the version block users see in Explorer, with
the project's version, and stays under 128 KiB."""
import os
import sys

import pefile

ALLOWED_IMPORTS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "comdlg32.dll",
    "comctl32.dll", "shlwapi.dll", "msvcrt.dll", "ntdll.dll", "ws2_32.dll", "bcrypt.dll",
}

EXPECTED_VERSION_STRINGS = {
    "FileDescription": "iTunes_pemblark",
    "InternalName": "iTunes_pemblark",
    "OriginalFilename": "iTunes_pemblark.dll",
    "LegalTrademarks": "",
    "PrivateBuild": "",
    "SpecialBuild": "",
}

# Resource types by number, and the IDs each must hold once the module is complete.
EXPECTED_RESOURCES = {
    pefile.RESOURCE_TYPE["RT_VERSION"]: {1},
    pefile.RESOURCE_TYPE["RT_DIALOG"]: {104, 108, 118},
    pefile.RESOURCE_TYPE["RT_BITMAP"]: {105, 106, 117},
    pefile.RESOURCE_TYPE["RT_GROUP_CURSOR"]: {119},
}


SIZE_LIMIT = 128 * 1024


def fail(problems, text):
    problems.append(text)


def check_header(pe, problems):
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        fail(problems, "machine is 0x%04x, not i386" % pe.FILE_HEADER.Machine)
    if not pe.is_dll():
        fail(problems, "the file is not a DLL")
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        fail(problems, "not a PE32 image")


def check_exports(pe, problems):
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports is None:
        fail(problems, "no export directory")
        return
    found = [(e.ordinal, e.name.decode() if e.name else None) for e in exports.symbols]
    if found != [(1, "iTunesPluginMain")]:
        fail(problems, "exports are %r, expected only iTunesPluginMain at ordinal 1" % found)
    if exports.struct.Name and pe.get_string_at_rva(exports.struct.Name).decode() != "iTunes_Pemblark.dll":
        fail(problems, "export directory names the module %r" % pe.get_string_at_rva(exports.struct.Name))


def check_imports(pe, problems):
    imported = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    unexpected = sorted(imported - ALLOWED_IMPORTS)
    if unexpected:
        fail(problems, "imports DLLs outside the Windows system set: %s" % ", ".join(unexpected))
    if "kernel32.dll" not in imported:
        fail(problems, "imports no KERNEL32: the import table was not read")


def version_strings(pe):
    strings = {}
    for file_info in getattr(pe, "FileInfo", []):
        for info in file_info:
            if getattr(info, "Key", b"") == b"StringFileInfo":
                for table in info.StringTable:
                    strings["<lang>"] = table.LangID.decode()
                    for key, value in table.entries.items():
                        strings[key.decode()] = value.decode()
    return strings


def check_version(pe, problems, version):
    major, minor, patch = (int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if fixed is None:
        fail(problems, "no version block")
        return
    expected_fixed = {
        "FileVersionMS": major << 16 | minor, "FileVersionLS": patch << 16,
        "ProductVersionMS": major << 16 | minor, "ProductVersionLS": patch << 16, "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x40004, "FileType": 2,
    }
    for field, value in expected_fixed.items():
        if getattr(fixed, field) != value:
            fail(problems, "version %s is 0x%x, expected 0x%x" % (field, getattr(fixed, field), value))
    strings = version_strings(pe)
    if strings.get("<lang>", "").lower() != "040904b0":
        fail(problems, "version strings are in block %r, expected 040904b0" % strings.get("<lang>"))
    version_text = "%d, %d, %d, 0" % (major, minor, patch)
    expected_strings = dict(EXPECTED_VERSION_STRINGS, FileVersion=version_text, ProductVersion=version_text)
    for key, value in expected_strings.items():
        if strings.get(key) != value:
            fail(problems, "version string %s is %r, expected %r" % (key, strings.get(key), value))
    company = strings.get("CompanyName", "")
    if not company:
        fail(problems, "version string CompanyName is empty")
    if strings.get("ProductName") != company + " iTunes_pemblark":
        fail(problems, "ProductName %r is not the maker's name followed by ' iTunes_pemblark'"
             % strings.get("ProductName"))
    for key in ("Comments", "LegalCopyright"):
        if not strings.get(key):
            fail(problems, "version string %s is empty" % key)


def check_resources(pe, problems):
    present = {}
    for resource_type in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        present[resource_type.id] = {entry.id for entry in resource_type.directory.entries}
    for resource_type, ids in EXPECTED_RESOURCES.items():
        missing = ids - present.get(resource_type, set())
        if missing:
            fail(problems, "resource type %d lacks IDs %s" % (resource_type, sorted(missing)))


def main():
    if len(sys.argv) != 3:
        print("usage: dll_file_check.py iTunes_Pemblark.dll PROJECT_VERSION")
        return 2
    try:
        pe = pefile.PE(sys.argv[1])
    except (OSError, pefile.PEFormatError) as error:
        print("cannot read %s: %s" % (sys.argv[1], error))
        return 1
    problems = []
    for check in (check_header, check_exports, check_imports, check_resources):
        check(pe, problems)
    check_version(pe, problems, sys.argv[2])
    size = os.path.getsize(sys.argv[1])
    if size >= SIZE_LIMIT:
        fail(problems, "the DLL is %d bytes; it must stay under %d (128 KiB)" % (size, SIZE_LIMIT))
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("%s: i386 DLL, one export, system imports, version block and resources as expected, %d bytes"
              % (sys.argv[1], size))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
