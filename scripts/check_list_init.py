#!/usr/bin/env python3
"""Refuses braces around a single value of the class being made, e.g. `QJsonArray{rows}` with rows a
QJsonArray: Clang copies rows there, GCC made a one-element array of it, so the code must say which it
means (`QJsonArray{QJsonValue(rows)}` to nest, `rows` or `QJsonArray(rows)` to copy).

Runs clang-query over every translation unit of the tree in build/<preset> (dev unless given), in
parallel. A unit whose command and sources are the same as at its last run answers from the cache
(`$XDG_CACHE_HOME/zuv_list_init`, else `~/.cache/zuv_list_init`; keyed by content with the tree's own
folder left out, so every clone and worktree on the machine shares it), so a run after a small change
reads only what the change touched.
Prints each place as file:line:column and exits 1 when there is one, 2 when a unit cannot be read.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

CLANG_QUERY = "clang-query-16"

# Braces around one value whose class is the one being made: either a copy or move constructor
# picked for the braces, or (a prvalue of the class, whose copy is elided) a one-element list of the
# class's own type. Code in system headers is not ours.
QUERY = """set bind-root false
set print-matcher false
let listClass hasType(hasUnqualifiedDesugaredType(recordType(hasDeclaration(cxxRecordDecl().bind("class")))))
let sameClass hasType(hasUnqualifiedDesugaredType(recordType(hasDeclaration(cxxRecordDecl(equalsBoundNode("class"))))))
match expr(unless(isExpansionInSystemHeader()), anyOf(\
cxxConstructExpr(isListInitialization(), argumentCountIs(1), \
hasDeclaration(cxxConstructorDecl(anyOf(isCopyConstructor(), isMoveConstructor())))), \
initListExpr(unless(hasInit(1, expr())), listClass, hasInit(0, sameClass)))).bind("list_copy")
"""

MATCH_LINE = re.compile(r'^(?P<file>/.*?):(?P<line>\d+):(?P<col>\d+): note: "list_copy" binds here$')


def tree_units(root, build):
    """The tree's own translation units: {source: [command entries]}."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = {}
    for entry in entries:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not source.startswith(root + os.sep) or source.startswith(build + os.sep):
            continue
        units.setdefault(source, []).append(entry)
    return units


def object_of(entry):
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    return args[args.index("-o") + 1] if "-o" in args else None


def ninja_deps(build):
    """{object: [dependency paths]} as the last build recorded them."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line:
            current = None
        elif line.startswith("    "):
            if current is not None:
                current.append(os.path.normpath(os.path.join(build, line.strip())))
        elif " #deps " in line:
            current = deps.setdefault(line.split(": #deps ", 1)[0], [])
    return deps


class ContentHashes:
    def __init__(self):
        self.known = {}

    def __call__(self, path):
        if path not in self.known:
            try:
                with open(path, "rb") as f:
                    self.known[path] = hashlib.sha1(f.read()).hexdigest()
            except OSError:
                self.known[path] = "missing"
        return self.known[path]


ROOT_MARK = "@ZUV_ROOT@"


def unit_key(source, entries, deps, root, content, tool_stamp):
    """What the unit's answer depends on, or None when the build recorded no dependencies for it."""
    files = {source}
    for entry in entries:
        objects = deps.get(object_of(entry) or "")
        if objects is None:
            return None
        files.update(p for p in objects if p.startswith(root + os.sep))
    h = hashlib.sha1()
    h.update(QUERY.encode())
    h.update(tool_stamp.encode())
    for entry in entries:
        command = entry.get("command", " ".join(entry.get("arguments", [])))
        h.update(command.replace(root, ROOT_MARK).encode())
    for path in sorted(files):
        h.update(f"{path.replace(root, ROOT_MARK)}\0{content(path)}\n".encode())
    return h.hexdigest()


def run_query(build, source, query_file):
    done = subprocess.run([CLANG_QUERY, "-p", build, "--extra-arg=-w", "-f", query_file, source],
                          capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def places(output, root, build):
    """(file, line, column, text) of each match in clang-query's output, in the tree only."""
    found = []
    lines = output.splitlines()
    for i, line in enumerate(lines):
        m = MATCH_LINE.match(line)
        if not m:
            continue
        path = os.path.normpath(m["file"])
        if not path.startswith(root + os.sep) or path.startswith(build + os.sep):
            continue
        text = ""
        if i + 2 < len(lines):
            code, marks = lines[i + 1], lines[i + 2]
            start = marks.find("^")
            end = len(marks.rstrip())
            if start >= 0:
                text = code[start:end].strip()
        found.append((os.path.relpath(path, root), int(m["line"]), int(m["col"]), text))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("preset", nargs="?", default="dev")
    parser.add_argument("-j", "--jobs", type=int, default=int(os.environ.get("ZUV_JOBS", os.cpu_count() or 8)))
    args = parser.parse_args()

    started = time.monotonic()
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    build = os.path.join(root, "build", args.preset)
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        print(f"check_list_init: no {build}/compile_commands.json; build first: scripts/build.sh {args.preset}",
              file=sys.stderr)
        return 2
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "zuv_list_init")
    os.makedirs(cache, exist_ok=True)
    query_file = os.path.join(build, "list_init_query.txt")
    with open(query_file, "w", encoding="utf-8") as f:
        f.write(QUERY)

    tool = shutil.which(CLANG_QUERY)
    if not tool:
        print(f"check_list_init: {CLANG_QUERY} is not installed (scripts/setup.sh installs it)", file=sys.stderr)
        return 2
    tool_stamp = f"{tool}:{os.stat(tool).st_mtime_ns}"

    units = tree_units(root, build)
    deps = ninja_deps(build)
    content = ContentHashes()
    keys = {source: unit_key(source, entries, deps, root, content, tool_stamp) for source, entries in units.items()}

    outputs, stale = {}, []
    for source, key in keys.items():
        path = os.path.join(cache, f"{key}.out") if key else None
        if path and os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                outputs[source] = f.read().replace(ROOT_MARK, root)
            os.utime(path)
        else:
            stale.append(source)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        running = {pool.submit(run_query, build, source, query_file): source for source in stale}
        for future in concurrent.futures.as_completed(running):
            source = running[future]
            code, out, err = future.result()
            if code != 0:
                failed.append((source, err))
                continue
            outputs[source] = out
            if keys[source]:
                # Another tree may be writing the same answer: each writes its own file and renames it.
                temporary = os.path.join(cache, f"{keys[source]}.out.{os.getpid()}.tmp")
                with open(temporary, "w", encoding="utf-8") as f:
                    f.write(out.replace(root, ROOT_MARK))
                os.replace(temporary, os.path.join(cache, f"{keys[source]}.out"))

    # Answers no tree has asked for in 30 days are dropped, so the cache keeps to the trees in use.
    wanted = {f"{key}.out" for key in keys.values() if key}
    for name in os.listdir(cache):
        path = os.path.join(cache, name)
        if name.endswith(".out") and name not in wanted and time.time() - os.stat(path).st_mtime > 30 * 86400:
            os.remove(path)

    found = sorted({place for out in outputs.values() for place in places(out, root, build)})
    for file, line, col, text in found:
        shown = text if len(text) <= 60 else text[:57] + "..."
        print(f"{file}:{line}:{col}: {shown}: braces around one value of its own class copy it (GCC read a "
              f"one-element list); copy without braces, or wrap the element: QJsonArray{{QJsonValue(x)}}")
    sys.stdout.flush()
    for source, err in sorted(failed):
        print(f"check_list_init: could not read {os.path.relpath(source, root)}:", file=sys.stderr)
        print("\n".join(err.strip().splitlines()[:20]), file=sys.stderr)
    print(f"check_list_init: {len(units)} units, {len(stale)} read again, {len(found)} places, "
          f"{time.monotonic() - started:.1f} s", file=sys.stderr)
    if failed:
        return 2
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
