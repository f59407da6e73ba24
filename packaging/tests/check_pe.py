#!/usr/bin/python3
"""Reads back the resources of Windows programs: the version resource (against VERSION),
the icon group, and for corvane.exe the manifest's version.

Usage: check_pe.py VERSION PROGRAM.exe...
"""
import re
import sys

import pefile


def strings(pe):
    found = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return found


def resources(pe, kind):
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == pefile.RESOURCE_TYPE[kind]:
            return entry.directory.entries
    return []


def check(path, version):
    problems = []
    name = path.rsplit("/", 1)[-1]
    pe = pefile.PE(path)
    table = strings(pe)
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "Corvane",
        "OriginalFilename": name,
        "LegalCopyright": "Copyright (c) 2026 The Corvane authors",
    }
    for key, value in expected.items():
        if table.get(key) != value:
            problems.append(f"{key} is {table.get(key)!r}, not {value!r}")
    if not table.get("FileDescription"):
        problems.append("no FileDescription")
    major, minor, patch = (int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0]
    if (fixed.FileVersionMS, fixed.FileVersionLS) != ((major << 16) | minor, patch << 16):
        problems.append("the fixed file version differs from the project's")
    groups = resources(pe, "RT_GROUP_ICON")
    if not groups or groups[0].id != 1:
        problems.append("the first icon group is not resource 1")
    elif len(resources(pe, "RT_ICON")) != 6:
        problems.append("the icon does not hold its six sizes")
    if name == "corvane.exe":
        manifest = resources(pe, "RT_MANIFEST")
        data_entry = manifest[0].directory.entries[0].data.struct if manifest else None
        text = pe.get_data(data_entry.OffsetToData, data_entry.Size).decode() if data_entry else ""
        if not re.search(r'name="Corvane" version="' + re.escape(version) + r'\.0"', text):
            problems.append("the manifest's assemblyIdentity version is not the project's")
    return [f"{name}: {problem}" for problem in problems]


def main():
    version = sys.argv[1]
    problems = [p for path in sys.argv[2:] for p in check(path, version)]
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
