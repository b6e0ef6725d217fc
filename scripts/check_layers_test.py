#!/usr/bin/env python3
"""The layer check on small trees of its own: what it must let through and what it must name."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


def run(files):
    """Lays out a tree (path -> text; a folder gets its CMakeLists.txt) and runs the check on it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
            cmake = os.path.join(os.path.dirname(full), "CMakeLists.txt")
            if not os.path.exists(cmake):
                open(cmake, "w").close()
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


def header(*includes):
    return "#pragma once\n" + "".join(f'#include "{i}"\n' for i in includes)


BASE = {
    "platform/app_error.h": header(),
    "legacy/data/dbf.h": header("platform/app_error.h"),
    "app/server/api_client.h": header("legacy/data/dbf.h"),
    "ui/table/zuv_table.h": header("platform/app_error.h"),
    "goods/robno_app.h": header("app/server/api_client.h", "ui/table/zuv_table.h"),
    "testing/zuv_server_process.h": header("app/server/api_client.h"),
    "appserver/zuv_server.h": header("appserver/demo/demo_data.h", "appserver/http/request_context.h"),
    "appserver/http/request_context.h": header("legacy/data/dbf.h"),
    "appserver/ledger/ledger.h": header("appserver/http/request_context.h"),
    "appserver/goods/rob_schema.h": header("appserver/ledger/ledger.h"),
    "appserver/goods_posting/rob_kontiranje.h": header("appserver/goods/rob_schema.h"),
    "appserver/goods/detail/note.h": header(),
    "appserver/demo/demo_data.h": header("appserver/goods_posting/rob_kontiranje.h", "appserver/http/request_context.h"),
}


class CheckLayersTest(unittest.TestCase):
    def test_includes_that_run_down_or_across_pass(self):
        code, out = run(BASE)
        self.assertEqual(code, 0, out)

    def test_names_every_include_that_runs_up_a_floor(self):
        cases = [
            ("legacy/data/dbf.cpp", "app/server/api_client.h", "legacy/data/ (engines) includes app/server/api_client.h (services)"),
            ("app/server/api_client.cpp", "ui/table/zuv_table.h", "app/server/ (services) includes ui/table/zuv_table.h (widgets)"),
            ("ui/table/zuv_table.cpp", "app/server/api_client.h", "ui/table/ (widgets) includes app/server/api_client.h (services)"),
            ("platform/app_error.cpp", "legacy/data/dbf.h", "platform/ (platform) includes legacy/data/dbf.h (engines)"),
            ("appserver/http/request_context.cpp", "goods/robno_app.h", "appserver/http/ (server support) includes goods/robno_app.h (screens)"),
            ("appserver/http/request_context.cpp", "appserver/goods/rob_schema.h", "appserver/http/ (server support) includes appserver/goods/rob_schema.h (server routes)"),
            ("appserver/goods/rob_schema.cpp", "appserver/demo/demo_data.h", "appserver/goods/ (server routes) includes appserver/demo/demo_data.h (server demo)"),
            ("appserver/demo/demo_data.cpp", "appserver/zuv_server.h", "appserver/demo/ (server demo) includes appserver/zuv_server.h (server)"),
            ("app/server/api_client.cpp", "appserver/http/request_context.h", "app/server/ (services) includes appserver/http/request_context.h (server support)"),
        ]
        for path, target, said in cases:
            with self.subTest(path=path):
                code, out = run({**BASE, path: f'#include "{path[:-4]}.h"\n\n#include "{target}"\n'})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{path}:3: {said}", out)

    def test_the_framework_uses_no_module_of_the_engines_floor(self):
        tree = {**BASE, "bank/readers/bank_pdf_loader.h": header("platform/app_error.h"),
                "legacy/interpreter/zuv_runtime.h": header("platform/app_error.h"),
                "ui/help/document/help_delta.h": header("platform/app_error.h")}
        code, out = run({**tree, "ui/table/zuv_table.cpp": header("legacy/interpreter/zuv_runtime.h"),
                         "ui/desktop/zuv_help.cpp": header("ui/help/document/help_delta.h")})
        self.assertEqual(code, 0, out)
        for path in ("ui/desktop/pdf_render_worker.cpp", "ui/table/zuv_table_test.cpp"):
            with self.subTest(path=path):
                code, out = run({**tree, path: header("bank/readers/bank_pdf_loader.h")})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{path}:2: {path.split('/')[0]}/{path.split('/')[1]}/ (widgets) includes "
                              "bank/readers/bank_pdf_loader.h (a module's engine", out)

    def test_tests_may_also_use_the_test_support_and_the_server(self):
        code, out = run({**BASE, "legacy/data/dbf_test.cpp": header("testing/zuv_server_process.h", "appserver/http/request_context.h",
                                                                 "appserver/demo/demo_data.h", "appserver/zuv_server.h")})
        self.assertEqual(code, 0, out)
        code, out = run({**BASE, "legacy/data/dbf.cpp": header("testing/zuv_server_process.h")})
        self.assertEqual(code, 1, out)

    def test_names_a_circle_of_folders_of_one_floor(self):
        code, out = run({**BASE, "erac/window/home.h": header("auto_posting/dialog.h"),
                         "auto_posting/dialog.h": header("erac/window/home.h")})
        self.assertEqual(code, 1, out)
        self.assertIn("a circle of folders: auto_posting/ <-> erac/window/", out)

    def test_a_circle_closed_only_by_tests_is_no_circle(self):
        code, out = run({**BASE, "erac/window/home_test.cpp": header("auto_posting/dialog.h"),
                         "auto_posting/dialog.h": header("erac/window/home.h"), "erac/window/home.h": header()})
        self.assertEqual(code, 0, out)

    def test_names_a_circle_among_the_server_route_families(self):
        code, out = run({**BASE, "appserver/goods/rob_items.cpp": header("appserver/goods_posting/rob_kontiranje.h")})
        self.assertEqual(code, 1, out)
        self.assertIn("a circle of folders: appserver/goods/ <-> appserver/goods_posting/", out)
        self.assertIn("appserver/goods/rob_items.cpp:2: appserver/goods/ includes appserver/goods_posting/", out)

    def test_a_server_family_test_may_use_the_demo_and_its_sub_folders_are_the_familys(self):
        code, out = run({**BASE, "appserver/goods/rob_items_test.cpp": header("appserver/demo/demo_data.h"),
                         "appserver/goods/detail/note.cpp": header("appserver/goods/rob_schema.h")})
        self.assertEqual(code, 0, out)

    def test_a_server_folder_without_a_floor_fails(self):
        code, out = run({**BASE, "appserver/payroll/payroll_endpoints.cpp": header("appserver/http/request_context.h")})
        self.assertEqual(code, 1, out)
        self.assertIn("appserver/payroll/: the folder has no floor", out)

    def test_a_folder_without_a_floor_fails(self):
        code, out = run({**BASE, "newmodule/page.h": header()})
        self.assertEqual(code, 1, out)
        self.assertIn("newmodule/: the folder has no floor", out)


if __name__ == "__main__":
    unittest.main()
