#!/usr/bin/env python3
"""Names every `catch` of the product whose body is empty and says nothing of why.

A failure caught is handled, reported, or dropped for a reason the code states: an empty body
passes only with a comment inside it or on the `catch` line itself. Tests, the test support and
the benchmarks are left out. Exits 1 and lists the places when any is found.

    scripts/check_empty_catch.py [--root DIR] [--all]    # --all lists the commented ones too
"""
import os
import re
import sys

SKIP = {"build", ".git", "testdata", "docs", "scripts", "cmake", "testing", "bench"}
# `catch (...)` up to its body's opening brace, the body and its closing brace.
CATCH = re.compile(r"\bcatch\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*\{")


def is_test(path):
    name = os.path.basename(path)
    return "_test" in name or name.startswith("test_") or name.endswith("_fuzz.cpp")


def body_end(text, start):
    """The index of the brace that closes the block whose opening brace is at start-1."""
    depth = 1
    i = start
    while i < len(text) and depth:
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        i += 1
    return i - 1


def empty_catches(text):
    """(line, commented) for every catch with an empty body."""
    found = []
    for m in CATCH.finditer(text):
        end = body_end(text, m.end())
        body = text[m.end():end]
        line_start = text.rfind("\n", 0, m.start()) + 1
        line_end = text.find("\n", m.end())
        catch_line = text[line_start:line_end if line_end >= 0 else len(text)]
        if body.strip() and not re.fullmatch(r"\s*(//[^\n]*\n\s*|/\*.*?\*/\s*)*", body, re.S):
            continue  # the body does something
        commented = "//" in body or "/*" in body or "//" in catch_line[catch_line.find("catch"):]
        found.append((text.count("\n", 0, m.start()) + 1, commented))
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in sys.argv:
        root = sys.argv[sys.argv.index("--root") + 1]
    os.chdir(root)
    problems, commented = [], 0
    for top, dirs, files in os.walk("."):
        dirs[:] = sorted(d for d in dirs if not (top == "." and d in SKIP))
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")) or is_test(name):
                continue
            path = os.path.normpath(os.path.join(top, name))
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, said in empty_catches(text):
                if said:
                    commented += 1
                    if "--all" in sys.argv:
                        print(f"{path}:{line}: empty catch with its reason")
                else:
                    problems.append(f"{path}:{line}: an empty catch says nothing of why the failure may go")
    if problems:
        print("\n".join(problems))
        print(f"check_empty_catch: {len(problems)} empty catches without a reason")
        return 1
    print(f"check_empty_catch: every empty catch ({commented}) says why")
    return 0


if __name__ == "__main__":
    sys.exit(main())
