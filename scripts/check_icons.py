#!/usr/bin/env python3
"""Names every place in the product that asks the desktop's icon theme or the style's own icons.

The program draws its icons from the one set it ships (ui/widgets/zuv_icon.h, `zuvIcon`): a theme
icon is blank on a desktop without that theme, and the style's icons differ from style to style.
Exits 1 and lists the places when any is found; tests are left out (they may compare against them).

    scripts/check_icons.py [--root DIR]
"""
import os
import re
import sys

ASKS = re.compile(r"QIcon::fromTheme|standardIcon\s*\(|standardPixmap\s*\(|QStyle::SP_")
SKIP = {"build", ".git", "testdata", "docs", "scripts", "cmake", "bench", "testing"}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in sys.argv:
        root = sys.argv[sys.argv.index("--root") + 1]
    problems = []
    for top, dirs, files in os.walk(root):
        if top == root:
            dirs[:] = [d for d in dirs if d not in SKIP]
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")) or "_test" in name or name.startswith("test_"):
                continue
            path = os.path.join(top, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if ASKS.search(line):
                        problems.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
    if problems:
        print("check_icons: the program's icons come from zuvIcon (ui/widgets/zuv_icon.h), never the "
              "desktop's theme or the style:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print("check_icons: every icon comes from the program's own set")
    return 0


if __name__ == "__main__":
    sys.exit(main())
