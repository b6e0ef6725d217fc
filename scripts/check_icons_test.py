#!/usr/bin/env python3
"""The icon check on small trees of its own: what it must name and what it must let through."""
import os
import unittest

from small_trees import run_check

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_icons.py")


def run(files):
    return run_check(CHECK, files, with_errors=True)


def body(statement):
    return "void f(QWidget* w)\n{\n    " + statement + "\n}\n"


class CheckIconsTest(unittest.TestCase):
    def test_names_a_symbol_standing_for_an_icon(self):
        cases = [
            'auto* b = new QPushButton(QStringLiteral("✕"), w);',
            'calendar->setText(QStringLiteral("📅"));',
            'm_run = new QPushButton(QStringLiteral("▶ Pokreni (F5)"), w);',
            'toggle->setText(open ? QStringLiteral("Opcije ▲") : QStringLiteral("Opcije ▼"));',
            'auto* note = new QLabel(QStringLiteral("ⓘ"), w);',
            'zoom->setText(QStringLiteral("−"));',
            'previous->setText(QStringLiteral("‹"));',
            'tool(row, QStringLiteral("↶"), QStringLiteral("Poništi"), [] {});',
            'auto* b = footerButton(QStringLiteral("✕"),\n        w);',
            'QIcon i = QIcon::fromTheme(QStringLiteral("edit"));',
            'auto* b = new QPushButton(QStringLiteral("Postavke ▾"), w);',
            'painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("⤡"));',
        ]
        for statement in cases:
            with self.subTest(statement=statement):
                code, out = run({"goods/page.cpp": body(statement)})
                self.assertEqual(code, 1, out)
                self.assertIn("goods/page.cpp:", out)

    def test_typography_data_and_tests_pass(self):
        files = {
            "goods/dash.cpp": body('label->setText(name + QStringLiteral(" — ") + kind);'),
            "goods/dots.cpp": body('auto* b = new QPushButton(QStringLiteral("Otvori…"), w);'),
            "goods/alone.cpp": body('auto* b = new QToolButton(w);\n    b->setText(QStringLiteral("…"));'),
            "goods/arrow.cpp": body('label->setText(QStringLiteral("Prioritet: FIRMA → USER → APL"));'),
            "goods/times.cpp": body('combo->addItem(QString(code).replace(u\'x\', QStringLiteral(" × ")), code);'),
            "goods/data.cpp": body('const QString symbols[] = {QStringLiteral("✓"), QStringLiteral("★")};'),
            "goods/comment.cpp": body('// the old "✕" mark went\n    auto* b = new QPushButton(w);'),
            "goods/quote.cpp": body('if (c == u\'"\')\n        label->setText(QStringLiteral("Navodnik"));'),
            "goods/page_test.cpp": body('auto* b = new QPushButton(QStringLiteral("✕"), w);'),
            "testing/helper.h": body('auto* b = new QPushButton(QStringLiteral("✕"), w);'),
        }
        code, out = run(files)
        self.assertEqual(code, 0, out)

    def test_the_line_named_is_the_texts_own(self):
        code, out = run({"goods/page.cpp": body('auto* b = new QPushButton(\n        w);\n    b->setText(\n        QStringLiteral("⚙"));')})
        self.assertEqual(code, 1, out)
        self.assertIn("goods/page.cpp:6:", out)


if __name__ == "__main__":
    unittest.main()
