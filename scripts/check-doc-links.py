#!/usr/bin/env python3
"""Checks that the links of README.md and docs/*.md lead somewhere in the repository: each
relative link names a file or folder that exists, and a "#part" names a heading of the
page it leads to. Links to web addresses are not followed.

Usage: scripts/check-doc-links.py [REPOSITORY]   (default: the folder above this script)
"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*$")
FENCE = re.compile(r"^\s*```")


def prose_lines(text):
    """The lines outside fenced code blocks, where a link is a link."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced:
            yield line


def anchor(heading):
    """The fragment a heading gets, as the usual Markdown renderers make it."""
    words = re.sub(r"[^\w\- ]", "", heading.lower())
    return words.replace(" ", "-")


def anchors(page):
    return {anchor(m.group(1)) for line in prose_lines(page.read_text(encoding="utf-8"))
            if (m := HEADING.match(line))}


def broken_links(page, root):
    for line in prose_lines(page.read_text(encoding="utf-8")):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # a web or mail address
            path, _, part = target.partition("#")
            destination = (page.parent / path).resolve() if path else page
            if root not in destination.parents and destination != root:
                yield target, "leads outside the repository"
            elif not destination.exists():
                yield target, "names no file"
            elif part and destination.suffix == ".md" and part not in anchors(destination):
                yield target, f"names no heading of {destination.relative_to(root)}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    failures = [f"{page.relative_to(root)}: ({target}) {why}"
                for page in pages for target, why in broken_links(page, root)]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
