#!/usr/bin/env python3
"""Names every place in the product that draws an icon some other way than from the program's set.

The program draws its icons from the one set it ships (ui/widgets/zuv_icon.h, `zuvIcon`): a theme
icon is blank on a desktop without that theme, the style's icons differ from style to style, and
an emoji or a symbol character in a text draws as an empty box where no font holds it.

Two kinds of places are named:
  - a request for the desktop's theme icon or the style's own icon (a line edit's own clear button
    among them: zuvAddClearAction gives the set's cross);
  - an emoji or a symbol character in the text of a button, an action, a label, a tab or an item
    (the text given where the widget is made or its text set), and a text that is nothing but one
    such character.

Typography the texts need is no icon and passes: dashes, the ellipsis, quotes, the middle dot and
the bullet as separators, and the signs of arithmetic and of units inside a sentence (ALLOWED).
Tests are left out (they may compare against them).

    scripts/check_icons.py [--root DIR]
"""
import os
import re
import sys
import unicodedata

ASKS = re.compile(r"QIcon::fromTheme|standardIcon\s*\(|standardPixmap\s*\(|QStyle::SP_|setClearButtonEnabled\s*\(\s*true")
SKIP = {"build", ".git", "testdata", "docs", "scripts", "cmake", "bench", "testing"}

# Where a text reaches a button, an action, a label, a tab or an item.
SINKS = re.compile(
    r"\b(?:setText|setTitle|setIconText|setTabText|setItemText|addTab|insertTab|addItem|addAction|insertAction"
    r"|addCloseAction|addLeadingAction|QPushButton|QToolButton|QLabel|QCheckBox|QRadioButton|QAction"
    r"|QListWidgetItem|QTreeWidgetItem|QMenu|drawText|\w*[Bb]utton|\w*[Tt]ool|control)\s*[({]"
)
LITERAL = re.compile(r'(?:QStringLiteral|QLatin1String|QString::fromUtf8|u8?)?\s*\(?"((?:[^"\\]|\\.)*)"')

# Characters a sentence needs, not icons. Everything else of the symbol classes (So, Sm) fails.
ALLOWED = {
    "\u2192",  # → in "FIRMA → USER → APL", a direction or a sequence
    "\u00d7",  # × in "2 × 3", a product or a size
    "\u2212",  # − a minus in a figure or a formula
    "\u00b1",  # ±
    "\u2264",  # ≤
    "\u2265",  # ≥
    "\u00f7",  # ÷
    "\u221a",  # √
    "\u00b0",  # ° in a temperature or an angle
    "\u00a9",  # ©
    "\u00ae",  # ®
}


# Punctuation that stands alone between two parts of a text, or for a text still to come.
SEPARATORS = {"\u2014", "\u2013", "\u2026", "\u00b7", "\u2022"}  # — – … · •


def is_symbol(ch):
    """An emoji or a symbol character: what draws a picture, not a letter, a digit or punctuation."""
    if ord(ch) < 128:
        return False
    if 0x1F000 <= ord(ch) <= 0x1FAFF or 0xFE00 <= ord(ch) <= 0xFE0F:
        return True
    return unicodedata.category(ch) in ("So", "Sm")


def stand_ins(text):
    """The characters of a text that stand where an icon belongs."""
    # A text that is one character, no letter, digit or separator ("−", "‹"), is an icon in disguise.
    if len(text) == 1 and ord(text) >= 128 and unicodedata.category(text)[0] not in "LN" and text not in SEPARATORS:
        return [text]
    return [ch for ch in text if is_symbol(ch) and ch not in ALLOWED]


def statements(source):
    """The source's statements with the line each starts on: a text and its widget meet in one.

    Comments go (their line breaks stay); strings and character literals are kept whole.
    """
    start_line = 1
    line = 1
    current = []
    depth = 0
    i = 0
    n = len(source)
    while i < n:
        ch = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            i = n if j < 0 else j
            continue
        if source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            breaks = source.count("\n", i, j)
            current.append("\n" * breaks)
            line += breaks
            i = j
            continue
        if ch in "\"'":
            j = i + 1
            while j < n and source[j] != ch and source[j] != "\n":
                j += 2 if source[j] == "\\" else 1
            current.append(source[i:j + 1])
            i = j + 1
            continue
        current.append(ch)
        i += 1
        if ch == "\n":
            line += 1
        elif ch in "([":
            depth += 1
        elif ch in ")]":
            depth = max(0, depth - 1)
        elif ch in ";{}" and depth == 0:
            yield start_line, "".join(current)
            current = []
            start_line = line
    if current:
        yield start_line, "".join(current)


def symbol_texts(path, source):
    problems = []
    for number, statement in statements(source):
        code = statement
        if not SINKS.search(code):
            continue
        for match in LITERAL.finditer(code):
            found = stand_ins(match.group(1))
            if found:
                names = ", ".join(f"{ch} ({unicodedata.name(ch, hex(ord(ch)))})" for ch in dict.fromkeys(found))
                line = number + code.count("\n", 0, match.start())
                problems.append(f"{path}:{line}: \"{match.group(1)}\": {names}")
    return problems


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in sys.argv:
        root = sys.argv[sys.argv.index("--root") + 1]
    asks = []
    symbols = []
    for top, dirs, files in os.walk(root):
        if top == root:
            dirs[:] = [d for d in dirs if d not in SKIP]
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")) or "_test" in name or name.startswith("test_"):
                continue
            path = os.path.join(top, name)
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                source = f.read()
            for number, line in enumerate(source.splitlines(), 1):
                if ASKS.search(line):
                    asks.append(f"{relative}:{number}: {line.strip()}")
            symbols.extend(symbol_texts(relative, source))
    if asks:
        print("check_icons: the program's icons come from zuvIcon (ui/widgets/zuv_icon.h), never the "
              "desktop's theme or the style:", file=sys.stderr)
        for p in asks:
            print("  " + p, file=sys.stderr)
    if symbols:
        print("check_icons: an emoji or a symbol character stands for an icon in a control's text; "
              "show the set's icon (zuvIcon) instead:", file=sys.stderr)
        for p in symbols:
            print("  " + p, file=sys.stderr)
    if asks or symbols:
        return 1
    print("check_icons: every icon comes from the program's own set")
    return 0


if __name__ == "__main__":
    sys.exit(main())
