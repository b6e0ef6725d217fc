#!/usr/bin/env python3
"""The empty-catch check on small trees of its own: what it must let through and what it must name."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_empty_catch.py")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


def function(catch):
    return "void f()\n{\n    try {\n        g();\n    " + catch + "\n}\n"


class CheckEmptyCatchTest(unittest.TestCase):
    def test_names_an_empty_catch_without_a_reason(self):
        cases = [
            "} catch (...) {\n    }",
            "} catch (const std::exception&) {}",
            "} catch (const AppError& e) {\n\n    }",
            "} catch (const Refused&) {\n        h();\n    } catch (...) {\n    }",
        ]
        for catch in cases:
            with self.subTest(catch=catch):
                code, out = run({"goods/page.cpp": function(catch)})
                self.assertEqual(code, 1, out)
                self.assertIn("goods/page.cpp:", out)
                self.assertIn("an empty catch says nothing of why", out)

    def test_a_reason_a_handler_or_a_test_passes(self):
        cases = {
            "goods/page.cpp": function("} catch (...) {\n        // a look-up only: the row stays as it is\n    }"),
            "goods/list.cpp": function("} catch (...) { // the row stays as it is\n    }"),
            "goods/form.cpp": function("} catch (const std::exception& e) {\n        report(e);\n    }"),
            "goods/nested.cpp": function("} catch (const std::exception& e) {\n        if (e.what()) {\n        }\n    }"),
            "goods/page_test.cpp": function("} catch (...) {\n    }"),
            "testing/helper.h": function("} catch (...) {\n    }"),
            "bench/goods/run.cpp": function("} catch (...) {\n    }"),
        }
        code, out = run(cases)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
