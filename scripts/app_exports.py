#!/usr/bin/env python3
"""Writes the version script of libzuv_app.so: it exports only the symbols the executable's own
objects take from it, every other symbol of the library stays inside it. A symbol the objects name
but do not define is one they take from a library; one they define weakly (an inline function, a
template, a static of either) is exported too, so that the executable and the library share one
copy of it. Names the library does not define are ignored by the linker.

Usage: app_exports.py OUTPUT OBJECT_OR_ARCHIVE..."""
import subprocess
import sys


def names(paths):
    out = subprocess.run(["nm", "--no-sort", *paths], check=True, capture_output=True, text=True).stdout
    taken = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            taken.add(parts[1])
        elif len(parts) == 3 and parts[1] in ("W", "V", "u"):
            taken.add(parts[2])
    return taken


def main():
    output, paths = sys.argv[1], sys.argv[2:]
    lines = ["{", "  global:"]
    lines += [f"    {name};" for name in sorted(names(paths))]
    lines += ["  local: *;", "};", ""]
    text = "\n".join(lines)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
