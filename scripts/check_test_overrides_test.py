#!/usr/bin/env python3
"""The test-override check on small trees of its own: what it must let through and what it must name."""
import os
import unittest

from small_trees import run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_test_overrides.py")


def run(files):
    return run_check(CHECK, files)


def test_body(lines):
    return "TEST_F(PageTest, Opens)\n{\n    ASSERT_TRUE(open());\n" + "".join("    " + l + "\n" for l in lines) + "}\n"


class CheckTestOverridesTest(unittest.TestCase):
    def test_names_a_reset_or_a_dropped_override_in_a_test(self):
        cases = [
            ["AppSessionLifecycle::resetForTests();"],
            ["zuv::server::CustomerLanRouting::setLoopbackEndpointsAllowedForTests(false);"],
            ["replica.setLocalWaitForTests(300);"],
            ["if (done)", "    ZuvNativeWindows::resetForTests();"],
            ["auto restore = qScopeGuard([] { ZuvModuleRegistry::clearForTests(); });"],
            ["} else {", "AppUpdateService::resetForTests();", "}"],
        ]
        for lines in cases:
            with self.subTest(lines=lines):
                code, out = run({"goods/reports/page_test.cpp": test_body(lines)})
                self.assertEqual(code, 1, out)
                self.assertIn("goods/reports/page_test.cpp:", out)
                self.assertIn("stands alone", out)
        # A fixture's header and the shared test support are tests too.
        for path in ("erac/window/erac_home_page_test_fixture.h", "testing/zuv_session_test_support.h",
                     "app/shell/road_test_support.cpp"):
            with self.subTest(path=path):
                code, out = run({path: "void TearDown() override\n{\n    AppSessionLifecycle::resetForTests();\n}\n"})
                self.assertEqual(code, 1, out)
                self.assertIn(path + ":3:", out)

    def test_lets_an_override_that_is_kept_through(self):
        kept = [
            "const ZuvScopedOverride fresh = AppSessionLifecycle::freshForTests();",
            "m_update = AppUpdateService::setSettingsForTests(m_settings);",
            "auto wait = replica.setLocalWaitForTests(300);",
            "ZuvScopedOverride m_routes{CustomerLanRouting::freshForTests()};",
            "return BankStatementRepository::setCallSecondsForTests(1);",
            "m_guards.push_back(ZuvNativeWindows::freshForTests());",
            "// AppSessionLifecycle::resetForTests(); said in a comment",
            'const QString text = "X::resetForTests();";',
            'const char* raw = R"(Y::resetForTests();)";',
        ]
        code, out = run({"app/shell/update_test.cpp": test_body(kept)})
        self.assertEqual(code, 0, out)

    def test_a_product_setter_for_tests_returns_its_override(self):
        code, out = run({"app/shell/update_service.h": "class S\n{\npublic:\n    static void setVersionForTests(QString v);\n};\n"})
        self.assertEqual(code, 1, out)
        self.assertIn("app/shell/update_service.h:4: setVersionForTests returns nothing", out)
        code, out = run({"app/shell/update_service.h": "class S\n{\npublic:\n    static ZuvScopedOverride setVersionForTests(QString v);\n};\n",
                         "app/shell/update_service.cpp": "ZuvScopedOverride S::setVersionForTests(QString v)\n{\n    return {};\n}\n"})
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
