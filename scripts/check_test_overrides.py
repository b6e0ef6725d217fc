#!/usr/bin/env python3
"""Names every test override that a failed assertion could leave to the next test.

What a test changes of the process (a store, a clock, an interval, the state a fresh start has) is
changed through a setter that returns a ZuvScopedOverride, which undoes the change when it goes.
So the check refuses:

- in the tests and the test support, a call of a `...ForTests(` function that stands as a statement
  of its own (its override dropped, or a reset by hand after an assertion that may never reach it);
  one whose override is kept (`auto x = ...`, `m_x = ...`, a member's initializer, `return ...`)
  passes;
- in the product, a `...ForTests` function declared `void`: it would leave its change behind.

The static setters without the suffix (`setSystem`, `setPreparedRefreshInterval`, ...) return the
override as well; the compiler refuses dropping it (`[[nodiscard]]`, warnings are errors).
Exits 1 and lists the places when any is found.

    scripts/check_test_overrides.py [--root DIR]
"""
import os
import re
import sys

SKIP = {"build", ".git", "testdata", "docs", "scripts", "cmake"}
CALL = re.compile(r"\b(\w+ForTests)\s*\(")
VOID_DECLARATION = re.compile(r"^\s*(?:static\s+)?(?:inline\s+)?void\s+(\w+ForTests)\s*\(", re.M)
# What may stand before a call that begins a statement.
STATEMENT_START = set(";{}):")
# Words after which a brace opens a block, not an initializer.
BLOCK_WORDS = {"override", "const", "noexcept", "final", "mutable", "else", "do", "try"}


def is_test_source(path):
    name = os.path.basename(path)
    parts = path.replace("\\", "/").split("/")
    return "testing" in parts or "_test" in name or "test_" in name or name.endswith("_fixture.h")


def code_only(text):
    """The text with comments, string and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def call_start(code, index):
    """Where the qualified name of the call at index begins (`a::b.`, `x->` and `::` included)."""
    i = index
    while True:
        j = i
        while j > 0 and code[j - 1] in " \t\n":
            j -= 1
        if code.endswith("::", 0, j) or code.endswith("->", 0, j):
            j -= 2
        elif j > 0 and code[j - 1] == ".":
            j -= 1
        else:
            return i
        while j > 0 and code[j - 1] in " \t\n":
            j -= 1
        k = j
        while k > 0 and (code[k - 1].isalnum() or code[k - 1] == "_"):
            k -= 1
        if k == j:
            return j
        i = k


def dropped_calls(code):
    """(line, name) of every ...ForTests call that begins a statement of its own."""
    found = []
    for m in CALL.finditer(code):
        start = call_start(code, m.start())
        j = start
        while j > 0 and code[j - 1] in " \t\n":
            j -= 1
        before = code[j - 1] if j > 0 else ";"
        word = re.search(r"(\w+)$", code[max(0, j - 8):j])
        if word and word.group(1) in ("else", "do"):
            before = ";"
        if before == "{":
            # A brace after a name opens an initializer (`m_x{...}`), not a block.
            name = re.search(r"(\w+)\s*$", code[max(0, j - 1 - 40):j - 1])
            if name and name.group(1) not in BLOCK_WORDS:
                continue
        if before in STATEMENT_START:
            found.append((code.count("\n", 0, m.start()) + 1, m.group(1)))
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in sys.argv:
        root = sys.argv[sys.argv.index("--root") + 1]
    os.chdir(root)
    problems = []
    for top, dirs, files in os.walk("."):
        dirs[:] = sorted(d for d in dirs if not (top == "." and d in SKIP))
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.normpath(os.path.join(top, name))
            with open(path, encoding="utf-8", errors="replace") as f:
                code = code_only(f.read())
            if is_test_source(path):
                for line, call in dropped_calls(code):
                    problems.append(f"{path}:{line}: {call}(...) stands alone: keep the override it returns "
                                    "(a fixture member or a local), so that it is undone when the test ends")
            else:
                for m in VOID_DECLARATION.finditer(code):
                    line = code.count("\n", 0, m.start()) + 1
                    problems.append(f"{path}:{line}: {m.group(1)} returns nothing: return a ZuvScopedOverride that "
                                    "undoes the change")
    for p in problems:
        print(p)
    if problems:
        print(f"check_test_overrides: {len(problems)} override(s) that a failed test would leave behind", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
