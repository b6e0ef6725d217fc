#!/usr/bin/env python3
"""Fails when a source file of the tree is longer than 1,500 lines: such a file is split by concern."""
import pathlib
import subprocess
import sys

LIMIT = 1500
SUFFIXES = {".cpp", ".h", ".c", ".cc", ".py", ".sh"}


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=root, capture_output=True, check=True).stdout.split(b"\0")
    long_files = []
    for name in tracked:
        path = root / name.decode()
        if path.suffix not in SUFFIXES or not path.is_file():
            continue
        with path.open("rb") as f:
            lines = sum(1 for _ in f)
        if lines > LIMIT:
            long_files.append((lines, name.decode()))
    for lines, name in sorted(long_files, reverse=True):
        print(f"check_file_sizes: {name} has {lines} lines (at most {LIMIT}); split it by concern", file=sys.stderr)
    return 1 if long_files else 0


if __name__ == "__main__":
    sys.exit(main())
