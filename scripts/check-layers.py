#!/usr/bin/env python3
"""Checks that no include runs upward or sideways between the layers that
docs/architecture.md draws: each folder may include its own headers and those of the
folders listed for it here, nothing else of src/."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# What each folder may include besides itself; keep in step with docs/architecture.md.
ALLOWED = {
    "src/base": set(),
    "src/config": {"base"},
    "src/Vellox": {"base"},
    "src/emulator": {"Vellox", "config", "base"},
    "src/app": {"config", "base"},
    "src/driver": {"emulator", "app", "config", "base"},
    "src/programs": {"driver", "app", "config", "base"},
    "tools/cli": {"emulator", "Vellox", "config", "base"},
}
LAYERS = {"base", "config", "Vellox", "emulator", "app", "driver"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    relative = path.relative_to(ROOT).as_posix()
    if relative.startswith("src/driver."):
        return "src/driver"
    return "/".join(relative.split("/")[:2])


def layer_of(include):
    """The layer an include names, or None for a header of the same folder or elsewhere."""
    if include == "driver.h":
        return "driver"
    head = include.split("/")[0]
    return head if "/" in include and head in LAYERS else None


def main():
    faults = []
    sources = [*ROOT.glob("src/**/*"), *ROOT.glob("tools/cli/**/*")]
    for path in sorted(p for p in sources if p.suffix in (".h", ".cc")):
        folder = folder_of(path)
        if folder not in ALLOWED:
            faults.append(f"{path.relative_to(ROOT)}: a folder the layers do not name")
            continue
        own = folder.split("/")[-1]
        for include in INCLUDE.findall(path.read_text(encoding="utf-8")):
            layer = layer_of(include)
            if layer is not None and layer != own and layer not in ALLOWED[folder]:
                faults.append(f"{path.relative_to(ROOT)}: includes {include}")
    for fault in faults:
        print(fault)
    if faults:
        print("Layers: the code and the table in docs/architecture.md disagree")
        return 1
    print("Layers: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
