#!/usr/bin/env python3
"""Names every include that runs up a floor or closes a circle of folders.

Each product folder stands on one floor (docs/ARCHITECTURE.md draws them). A file may include its
own folder and the floors its folder's floor may use; tests may also use the test support
(`testing/`) and the stand-in server (`appserver/`) they start. Between folders of one floor the
includes of the libraries (tests left out) must not go round in a circle, so that every library
links after the ones it uses; the stand-in server's folders stand on floors of their own (its HTTP
layer and shared support, its route families, its demo firm, the program), and no circle runs among
its route families either. Exits 1 and lists the includes when anything is out of place.

    scripts/check_layers.py [--graph] [--root DIR]    # --graph prints the folder graph instead
"""
import os
import re
import sys
from collections import defaultdict

# Lowest first. A folder not listed here fails the check until it is given a floor.
FLOORS = {
    "platform": ["platform", "platform/sql", "platform/decimal", "platform/pdf"],
    # Pure logic: no widgets, no server client.
    "engines": [
        "legacy/interpreter", "legacy/data", "legacy/layout", "legacy/reports",
        "goods/posting", "auto_posting/engine", "erac", "zeva/detail",
        "fiscal/sales_money", "fiscal/buyer_identity", "fiscal/sales", "bank/readers",
        "goods/reports/engine",
        "vat/translator", "vat/engine", "vat/generated", "vat/generated/workflow", "ui/help/document", "vat/workflow", "finance/periodic", "finance/aop", "finance/reports/rules", "admin/archive", "admin/transfer",
        "tools/engine",
    ],
    # Everything below the screens that knows the server, the session or the local database.
    "services": [
        "app/server", "app/local_db", "app/session", "app/export", "app/assets", "vat/books",
        "reports/host", "erac/register", "fiscal/receipts", "auto_posting/gateway", "pos",
        "bank", "finance/orders", "finance/reports/api", "finance/code_lists", "mail",
    ],
    # The framework of screens: widgets, dialogs and help, no business data.
    "widgets": ["ui/widgets", "ui/table", "ui/desktop", "ui/help"],
    # Screens over the services: what every module shares, then the modules and the login.
    "screens": [
        "app/desktop", "code_lists/common", "reports/screens", "reports/editor", "finance/code_lists/page",
        "goods/reports",
        "code_lists", "goods", "goods/operations", "goods/posting_ui", "auto_posting",
        "erac/window", "zeva", "fiscal/receipts_ui", "fiscal/sales_import", "pos/screens",
        "bank/dialogs", "fiscal", "vat", "finance", "finance/report_output", "finance/reports", "finance/partner_reports", "finance/ios", "mail/dialogs", "tools", "admin", "admin/data", "admin/databases", "admin/console", "admin/company",
        "app/login",
        "reports/command_help",
    ],
    # The process entry that puts the screens together.
    "shell": ["app/shell"],
    "host": ["host"],
    # Deliverables beside the product, with what they may use. The stand-in server stands on floors
    # of its own: the HTTP layer and the support every route family shares, the route families, the
    # demo firm that seeds them all, and the program that wires them together.
    "server support": ["appserver/http", "appserver/ledger"],
    "server routes": [
        "appserver/sessions", "appserver/admin", "appserver/admin_data", "appserver/code_lists",
        "appserver/goods", "appserver/goods_posting", "appserver/finance", "appserver/erac",
        "appserver/zeva", "appserver/auto_posting", "appserver/fiscal", "appserver/pos",
        "appserver/bank", "appserver/reports", "appserver/vat",
    ],
    "server demo": ["appserver/demo"],
    "server": ["appserver"],
    "test support": ["testing"],
    "benchmarks": ["bench"],
}

USES = {
    "platform": {"platform"},
    "engines": {"platform", "engines"},
    "services": {"platform", "engines", "services"},
    "widgets": {"platform", "engines", "widgets"},
    "screens": {"platform", "engines", "services", "widgets", "screens"},
    "shell": {"platform", "engines", "services", "widgets", "screens", "shell"},
    "host": {"platform", "engines", "services", "widgets", "screens", "shell", "host"},
    "server support": {"platform", "engines", "services", "server support"},
    "server routes": {"platform", "engines", "services", "server support", "server routes"},
    "server demo": {"platform", "engines", "services", "server support", "server routes", "server demo"},
    "server": {"platform", "engines", "services", "server support", "server routes", "server demo", "server"},
    # Tests of every floor below the shell use it.
    "test support": {"platform", "engines", "services", "widgets", "screens", "test support"},
    "benchmarks": set(FLOORS) - {"host"},
}

# What a test may use beside its own floor: the test support and the stand-in server it starts.
TEST_EXTRA = {"test support", "server support", "server routes", "server demo", "server"}

# The framework of screens serves every module and knows none of them: of the engines it uses only
# those every module shares (the legacy runtime, the help documents), never a module's own.
SHARED_ENGINES = ("legacy/", "ui/")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SKIP = {"build", ".git", "testdata", "docs", "scripts", "cmake"}


def is_test(path):
    name = os.path.basename(path)
    return "_test" in name or name.startswith("test_")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if "--root" in sys.argv:
        root = sys.argv[sys.argv.index("--root") + 1]
    os.chdir(root)
    floor_of = {folder: floor for floor, folders in FLOORS.items() for folder in folders}

    folders = []
    for top, dirs, files in os.walk("."):
        dirs[:] = [d for d in dirs if not (top == "." and d in SKIP) and d != "resources"]
        folder = os.path.normpath(top)
        # The server is one program, yet each of its sub-folders is a route family or a support
        # layer of its own and stands on a floor.
        if ("CMakeLists.txt" in files and top != ".") or os.path.dirname(folder) == "appserver":
            folders.append(folder)
    # The deepest folder that holds a file owns it: goods/posting/x.h is goods/posting's.
    folders.sort(key=len, reverse=True)

    def owner(path):
        for folder in folders:
            if path.startswith(folder + "/"):
                # The benchmarks are one deliverable, whatever their sub-folders; a server family's
                # sub-folders are the family's.
                if folder.startswith("bench/"):
                    return "bench"
                if folder.startswith("appserver/") and folder.count("/") > 1:
                    return "/".join(folder.split("/")[:2])
                return folder
        return None

    problems = []
    for folder in folders:
        if owner(folder + "/x") == folder and folder not in floor_of:
            problems.append(f"{folder}/: the folder has no floor in scripts/check_layers.py")

    seen = set()  # a folder's walk also passes its sub-folders: each file is read once
    library_edges = defaultdict(lambda: defaultdict(list))
    all_edges = defaultdict(lambda: defaultdict(int))
    for folder in folders:
        for top, dirs, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.normpath(os.path.join(top, name))
                if path in seen:
                    continue
                seen.add(path)
                source = owner(path)
                if source is None or source not in floor_of:
                    continue
                test = is_test(path) or source == "testing"
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or not os.path.exists(m.group(1)):
                            continue
                        target = owner(os.path.normpath(m.group(1)))
                        if target is None or target == source or target not in floor_of:
                            continue
                        all_edges[source][target] += 1
                        allowed = set(USES[floor_of[source]])
                        if test:
                            allowed |= TEST_EXTRA
                        if floor_of[target] not in allowed:
                            problems.append(
                                f"{path}:{number}: {source}/ ({floor_of[source]}) includes "
                                f"{m.group(1)} ({floor_of[target]})")
                        elif (floor_of[source] == "widgets" and floor_of[target] == "engines"
                              and not target.startswith(SHARED_ENGINES)):
                            problems.append(
                                f"{path}:{number}: {source}/ (widgets) includes {m.group(1)} "
                                f"(a module's engine: the framework uses only the shared ones)")
                        elif not test and floor_of[target] == floor_of[source]:
                            library_edges[source][target].append(f"{path}:{number}")

    if "--graph" in sys.argv:
        for source in sorted(all_edges):
            for target, count in sorted(all_edges[source].items()):
                print(f"{source} -> {target} {count}")
        return 0

    # Circles among the folders of one floor: each strongly connected group, named once.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in library_edges[node]:
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in list(library_edges):
        if node not in index:
            visit(node)
    for group in groups:
        problems.append("a circle of folders: " + " <-> ".join(g + "/" for g in group))
        for source in group:
            for target in group:
                for where in library_edges[source].get(target, [])[:3]:
                    problems.append(f"  {where}: {source}/ includes {target}/")

    if problems:
        print("\n".join(problems))
        print(f"check_layers: {sum(1 for p in problems if not p.startswith('  '))} problems")
        return 1
    print(f"check_layers: {len(folders)} folders, every include runs down or across")
    return 0


if __name__ == "__main__":
    sys.exit(main())
