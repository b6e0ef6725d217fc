// The editor's choice of view and its row of open files, as a developer meets them by keys.

#include "reports/editor/zuv_report_editor_test_support.h"

#include "ui/widgets/zuv_chip.h"
#include "ui/widgets/zuv_elided_combo_box.h"

#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTextBlock>

#include <cmath>

namespace zuv {
namespace {

using namespace zuv::test;

// The editor over the real server, as in the window's tests; a suite of its own in this file.
class ReportEditorViews : public ReportEditorWindow
{
};

// A point of a chip's ground, left of its label and off its rounded end.
QColor groundOf(QWidget* chip)
{
    const QImage image = chip->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(chip->height() / 2.0 * ratio) + 2, int(3 * ratio));
}

// "Sekcije" and "Izvorni kod" are a choice: the view shown has its chip filled, Space or Enter on
// the other switches the view, and the chip of the view shown stays on when pressed again.
TEST_F(ReportEditorViews, TheViewChipsSwitchTheViewByKeysAndTheShownOneIsFilled)
{
    write(QStringLiteral("MENI73.MNU"), "PROMPT=A\nCALL=A.CMD\nPROMPT=B\nCALL=B.CMD\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("MENI73.MNU"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitFor([&] { return !editor->busy(); }));
    ASSERT_TRUE(editor->sectionMode());
    auto* sections = qobject_cast<ZuvChip*>(buttonNamed(editor, QStringLiteral("Sekcije")));
    auto* code = qobject_cast<ZuvChip*>(buttonNamed(editor, QStringLiteral("Izvorni kod")));
    ASSERT_TRUE(sections && code);
    const QColor selected = sections->palette().color(QPalette::Active, QPalette::Highlight);
    ASSERT_TRUE(waitFor([&] { return sections->isChecked() && !code->isChecked(); }));
    EXPECT_EQ(groundOf(sections), selected);
    EXPECT_NE(groundOf(code), selected);
    test::saveScreenshot(editor, QStringLiteral("report_editor_view_chips"));

    code->setFocus();
    ASSERT_TRUE(waitFor([&] { return code->hasFocus(); }));
    QTest::keyClick(code, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !editor->sectionMode() && code->isChecked() && !sections->isChecked(); }));
    EXPECT_EQ(groundOf(code), selected);
    EXPECT_NE(groundOf(sections), selected);

    // Pressed again, the chip of the view shown stays on and the view stays.
    code->setFocus();
    ASSERT_TRUE(waitFor([&] { return code->hasFocus(); }));
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !editor->busy(); }));
    EXPECT_TRUE(code->isChecked());
    EXPECT_FALSE(editor->sectionMode());

    sections->setFocus();
    ASSERT_TRUE(waitFor([&] { return sections->hasFocus(); }));
    QTest::keyClick(sections, Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return editor->sectionMode() && sections->isChecked() && !code->isChecked(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !editor || !editor->isVisible(); }));
}

// A long file name in the open files' drop-down is cut with an ellipsis at the field's end; the row
// stays within the window and the list still names the file whole.
TEST_F(ReportEditorViews, ALongOpenFileNameIsCutWithAnEllipsisInItsRow)
{
    const QString longName = QStringLiteral("PREGLED_PROMETA_PO_MAGACINIMA_I_PARTNERIMA_ZA_CELU_GODINU_71.CMD");
    write(QStringLiteral("KRATAK71.CMD"), "a := 1\n");
    write(longName, "b := 2\n");
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("KRATAK71.CMD"));
    ASSERT_TRUE(editor);
    auto* row = editor->findChild<ZuvElidedComboBox*>(QStringLiteral("openFiles"));
    ASSERT_TRUE(row);
    menuEntry(editor, QStringLiteral("Otvori…"))->trigger();
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"openOtherName"; }));
    QTest::keyClicks(QApplication::focusWidget(), longName);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && editor->code()->toPlainText() == u"b := 2\n"; }))
        << editor->status()->text().toStdString();
    ASSERT_TRUE(waitFor([row] { return row->isVisible(); }));
    EXPECT_TRUE(textsOf(editor).split(u'\n').contains(QStringLiteral("Otvoreni fajlovi:")));
    QWidget* shownIn = frameOf(editor) ? static_cast<QWidget*>(frameOf(editor)) : editor.data();
    shownIn->resize(640, shownIn->height());
    settle();
    EXPECT_EQ(row->currentText().toUpper(), longName);
    EXPECT_LE(row->mapTo(editor, QPoint(row->width(), 0)).x(), editor->width());
    QStyleOptionComboBox option;
    option.initFrom(row);
    const QRect field = row->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, row);
    EXPECT_TRUE(row->fontMetrics().elidedText(row->currentText(), Qt::ElideRight, field.width() - 2).endsWith(QChar(0x2026)))
        << "the name is longer than the field at " << field.width();
    test::saveScreenshot(editor, QStringLiteral("report_editor_long_open_file"));
}

// The code area scrolls sideways over the width the longest line asked when the file came in:
// 8.5 a character and 80 more, at least 900. A short program so still scrolls in a 640 window,
// typing on a line leaves the width as it was, and another file brings the width of its own.
TEST_F(ReportEditorViews, TheCodeAreaIsAsWideAsTheLongestLineAskedWhenTheFileCameIn)
{
    const QByteArray wide = "b := '" + QByteArray(194, 'x') + "'\n"; // 201 characters
    write(QStringLiteral("SIRINA73.CMD"), "a := 1\n");
    write(QStringLiteral("SIROKI73.CMD"), wide);
    QPointer<ZuvReportEditorWindow> editor = open(QStringLiteral("SIRINA73.CMD"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && !editor->sectionMode(); }));
    QWidget* shownIn = frameOf(editor) ? static_cast<QWidget*>(frameOf(editor)) : editor.data();
    shownIn->resize(640, shownIn->height());
    settle();
    QPlainTextEdit* code = editor->code();
    QScrollBar* bar = code->horizontalScrollBar();
    const auto scrollFor = [code](int width) { return std::max(0, width - code->viewport()->width()); };
    ASSERT_LT(code->viewport()->width(), 900);
    EXPECT_TRUE(waitFor([&] { return bar->maximum() == scrollFor(900); }))
        << bar->maximum() << " in a viewport of " << code->viewport()->width();

    code->setFocus();
    QTest::keyClick(code, Qt::Key_End);
    QTest::keyClicks(code, QStringLiteral(" + 2 + 3"));
    ASSERT_TRUE(waitFor([&] { return code->document()->firstBlock().text() == u"a := 1 + 2 + 3"; }));
    settle();
    EXPECT_EQ(bar->maximum(), scrollFor(900)) << "a line edit leaves the width";
    test::saveScreenshot(editor, QStringLiteral("report_editor_code_width_640"));
    bar->setValue(bar->maximum());
    settle();
    test::saveScreenshot(editor, QStringLiteral("report_editor_code_width_640_scrolled"));

    menuEntry(editor, QStringLiteral("Otvori…"))->trigger();
    ASSERT_TRUE(waitFor([] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == u"openOtherName"; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("SIROKI73.CMD"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !editor->busy() && editor->code()->toPlainText() == QString::fromLatin1(wide); }))
        << editor->status()->text().toStdString();
    const int asked = int(std::ceil(201 * 8.5 + 80));
    ASSERT_LT(QFontMetrics(code->font()).horizontalAdvance(code->document()->firstBlock().text()), asked)
        << "the line itself is narrower than the width it asks";
    EXPECT_TRUE(waitFor([&] { return bar->maximum() == scrollFor(asked); }))
        << bar->maximum() << " in a viewport of " << code->viewport()->width();
}

} // namespace
} // namespace zuv
