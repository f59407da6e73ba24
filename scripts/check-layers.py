#!/usr/bin/env python3
"""Checks that nothing runs upward or sideways between the layers that
docs/architecture.md draws: each layer may include its own headers and those of the
layers listed for it here, nothing else of src/ or tools/cli/, and each CMake target of a
layer may link only the targets of those same layers.

An include counts by the file it reaches, however it is written: with quotes or angle
brackets, from the include root (src/) or relative to the including file ("../x/y.h").
A toolkit's front end (src/app/*_qt.*, src/app/*_win.*) is a layer of its own above the
window core, so that the driver cannot reach one.

Usage: scripts/check-layers.py [REPOSITORY]   (default: the folder above this script)
"""
import pathlib
import re
import sys

# What each layer may use besides itself; keep in step with docs/architecture.md.
ALLOWED = {
    "src/base": set(),
    "src/config": {"src/base"},
    "src/Vellox": {"src/base"},
    "src/emulator": {"src/Vellox", "src/config", "src/base"},
    "src/app": {"src/config", "src/base"},
    "src/app front end": {"src/app", "src/config", "src/base"},
    "src/driver": {"src/emulator", "src/app", "src/config", "src/base"},
    "src/programs": {"src/driver", "src/app front end", "src/app", "src/config", "src/base"},
    "tools/cli": {"src/emulator", "src/Vellox", "src/config", "src/base"},
}
# The folders the compiler searches for "layer/header.h" besides the including file's own.
INCLUDE_ROOTS = ("src", "tools/cli")
INCLUDE = re.compile(r"^\s*#\s*include\b(.*)$", re.MULTILINE)
OPERAND = re.compile(r'\s*(?:"([^"]+)"|<([^>]+)>)')
FRONT_END = re.compile(r"_(qt|win)$")

CMAKE_COMMAND = re.compile(
    r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(([^)]*)\)",
    re.IGNORECASE)
CMAKE_KEYWORDS = {
    "STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "WIN32", "MACOSX_BUNDLE",
    "EXCLUDE_FROM_ALL", "PUBLIC", "PRIVATE", "LINK_PUBLIC", "LINK_PRIVATE",
    "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general",
}
NAME = re.compile(r"[A-Za-z0-9_.+-]+")


def layer_of(root, path):
    """The layer a file of the repository belongs to, or None outside src/ and tools/cli/."""
    try:
        parts = path.resolve().relative_to(root).parts
    except ValueError:
        return None
    if len(parts) < 2 or parts[0] not in ("src", "tools"):
        return None
    if parts[0] == "tools":
        return "tools/cli" if parts[1] == "cli" else "/".join(parts[:2])
    if len(parts) == 2:
        # Files at the top of src/ are the driver's (driver.h, driver.cc).
        return "src/driver" if parts[1].startswith("driver.") else "src"
    if parts[1] == "app" and FRONT_END.search(path.stem):
        return "src/app front end"
    return "src/" + parts[1]


def reached_file(root, source, include, quoted):
    """The file of the repository that an include reaches, or None for one outside it."""
    bases = [source.parent] if quoted else []
    bases += [root / folder for folder in INCLUDE_ROOTS]
    for base in bases:
        candidate = base / include
        if candidate.is_file():
            return candidate
    return None


def include_faults(root, path, layer):
    faults = []
    where = path.relative_to(root)
    for operand in INCLUDE.findall(path.read_text(encoding="utf-8")):
        match = OPERAND.match(operand)
        if match is None:
            faults.append(f"{where}: an include this check cannot follow: {operand.strip()}")
            continue
        quoted, angled = match.groups()
        reached = reached_file(root, path, quoted or angled, quoted is not None)
        if reached is None:
            continue
        used = layer_of(root, reached)
        if used is not None and used != layer and used not in ALLOWED[layer]:
            faults.append(f"{where}: includes {quoted or angled} ({used})")
    return faults


def cmake_commands(root):
    """Each (command, arguments, folder) of the CMake lists of src/ and tools/."""
    lists = [*root.glob("src/**/CMakeLists.txt"), *root.glob("tools/**/CMakeLists.txt")]
    for listfile in sorted(lists):
        text = re.sub(r"#[^\n]*", "", listfile.read_text(encoding="utf-8"))
        for command, arguments in CMAKE_COMMAND.findall(text):
            yield command.lower(), arguments.split(), listfile.parent


def target_layers(root, faults):
    """Each target that src/ and tools/ declare, with the layer its sources belong to."""
    sources = {}
    for command, arguments, folder in cmake_commands(root):
        if command in ("add_library", "add_executable", "target_sources") and arguments:
            files = [folder / a for a in arguments[1:] if a not in CMAKE_KEYWORDS]
            sources.setdefault(arguments[0], set()).update(
                layer_of(root, f) for f in files if "$" not in f.name)
    layers = {}
    for target, found in sorted(sources.items()):
        found.discard(None)
        if len(found) > 1:
            faults.append(f"CMake target {target}: sources of several layers: "
                          + ", ".join(sorted(found)))
        layers[target] = next(iter(found)) if len(found) == 1 else None
    return layers


def link_faults(root):
    faults = []
    layers = target_layers(root, faults)
    for command, arguments, _ in cmake_commands(root):
        if command != "target_link_libraries" or not arguments:
            continue
        target, layer = arguments[0], layers.get(arguments[0])
        if layer not in ALLOWED:
            continue
        for item in arguments[1:]:
            for name in NAME.findall(item):
                used = layers.get(name, "")
                if name in layers and used != layer and used not in ALLOWED[layer]:
                    faults.append(f"CMake target {target} ({layer}): links {name} ({used})")
    return faults


def main():
    here = pathlib.Path(__file__).resolve().parent.parent
    root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else here
    faults = []
    sources = [*root.glob("src/**/*"), *root.glob("tools/cli/**/*")]
    for path in sorted(p for p in sources if p.suffix in (".h", ".cc")):
        layer = layer_of(root, path)
        if layer not in ALLOWED:
            faults.append(f"{path.relative_to(root)}: a folder the layers do not name")
            continue
        faults += include_faults(root, path, layer)
    faults += link_faults(root)
    for fault in faults:
        print(fault)
    if faults:
        print("Layers: the code and the table in docs/architecture.md disagree")
        return 1
    print("Layers: every include and every link runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
