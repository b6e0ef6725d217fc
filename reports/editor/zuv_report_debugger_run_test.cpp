// The debugger over a run that reports: its progress lines and the questions the run asks.
#include "reports/editor/zuv_report_editor_test_support.h"

#include "reports/editor/zuv_editor_code_view.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QFontInfo>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

namespace zuv {
namespace {

using namespace zuv::test;

// A suite of its own: the shared fixture is a type of each file that includes it.
class ReportDebuggerRun : public ReportDebugger
{};

// A run's message window shows in the debugger as its progress lines: a 100-px box under the code,
// monospace at 13 pixels, selectable, while the run reports them (here while it waits on a question); the code
// beside them is 14-pixel monospace in its 24-pixel rows.
TEST_F(ReportDebuggerRun, TheRunsProgressLinesShowInTheirBox)
{
    write(QStringLiteral("PORUK71.CMD"), "MSG_ON('Racunam')\nMSG_SAY(2, 1, 'stavka 7')\nIF !CHOICEYN(\"Dalje?\", .T.)\n  x := 1\nENDIF\nMSG_OFF()\n");
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("PORUK71.CMD"));
    press(Qt::Key_F5);
    ZuvReportDebugDialog* d = nullptr;
    QPlainTextEdit* lines = nullptr;
    ASSERT_TRUE(waitFor([&] {
        d = debugger();
        lines = d ? d->findChild<QPlainTextEdit*>(QStringLiteral("debugProgressLines")) : nullptr;
        return lines && lines->isVisible() && lines->toPlainText().contains(u"stavka 7");
    }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    EXPECT_TRUE(lines->toPlainText().contains(QStringLiteral("Racunam"))) << lines->toPlainText().toStdString();
    EXPECT_EQ(lines->height(), 100);
    // Under the code and its side panel, at the window's foot.
    auto* split = d->findChild<QWidget*>(QStringLiteral("debugSplit"));
    ASSERT_TRUE(split);
    EXPECT_GT(lines->mapTo(d, QPoint(0, 0)).y(), split->mapTo(d, QPoint(0, split->height())).y());
    EXPECT_TRUE(QFontInfo(lines->font()).fixedPitch());
    EXPECT_EQ(QFontInfo(lines->font()).pixelSize(), 13);
    auto* code = d->findChild<QPlainTextEdit*>(QStringLiteral("debugCode"));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(QFontInfo(code->font()).fixedPitch());
    EXPECT_EQ(QFontInfo(code->font()).pixelSize(), 14);
    EXPECT_TRUE(lines->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    saveScreenshot(d, QStringLiteral("report_debugger_progress_lines"));
    ASSERT_TRUE(waitFor([&] {
        const auto shown = questionsOver(window.get());
        return !shown.isEmpty() && textsOf(shown.first()).contains(u"Dalje?");
    }, 30000));
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Da")));
    ASSERT_TRUE(waitFor([&] { return !d->running(); }, 30000));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !debugger(); }));
    editor->close();
}

TEST_F(ReportDebuggerRun, TheRunsQuestionsAreAnsweredThroughTheReportDialogs)
{
    write(QStringLiteral("PITAJ71.CMD"), "INFO(\"Zdravo iz programa\")\nIF !CHOICEYN(\"Nastaviti?\", .T.)\n  x := 1 / 0\nENDIF\n");
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("PITAJ71.CMD"));
    press(Qt::Key_F5);
    // The message, then the question "Nastaviti?" answered "Da": the run ends without the division.
    ASSERT_TRUE(waitFor([&] {
        const auto shown = questionsOver(window.get());
        return !shown.isEmpty() && textsOf(shown.first()).contains(u"Zdravo iz programa");
    }, 30000)) << (debugger() ? debugger()->status().toStdString() : "none");
    ASSERT_TRUE(waitFor([&] { return questionsOver(window.get()).first()->isAncestorOf(QApplication::focusWidget()); }));
    {
        QList<QPushButton*> buttons = questionsOver(window.get()).first()->findChildren<QPushButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        click(buttons.first());
    }
    ASSERT_TRUE(waitFor([&] {
        const auto shown = questionsOver(window.get());
        return !shown.isEmpty() && textsOf(shown.first()).contains(u"Nastaviti?");
    }, 30000)) << (debugger() ? debugger()->status().toStdString() : "none");
    click(buttonNamed(questionsOver(window.get()).first(), QStringLiteral("Da")));
    ZuvReportDebugDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && !d->running(); }, 30000));
    EXPECT_EQ(d->status(), QStringLiteral("Obrada je završena bez PDF izlaza.")) << d->status().toStdString();
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !debugger(); }));
    editor->close();
}


// The side panel's marks of the set, as painted at each row's right end: a work area's table, and a
// group of variables' arrow, down while it is closed and up while it is open.
TEST_F(ReportDebuggerRun, TheSidePanelsRowsCarryTheirMarksAtTheRight)
{
    write(QStringLiteral("OZNAKE71.CMD"), "x := 1\ny := 2\n");
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = debugStepByStep(QStringLiteral("OZNAKE71.CMD"), &editor);
    ASSERT_TRUE(d);
    const auto markOf = [](const QRect& row) { return QRect(row.right() - 6 - 18 + 1, row.center().y() - 9, 18, 18); };
    auto* tabs = d->findChild<QTabWidget*>();
    auto* calls = d->findChild<QListWidget*>(QStringLiteral("debugCalls"));
    ASSERT_TRUE(tabs && calls);
    QListWidgetItem* area = firstAreaRow(calls);
    ASSERT_TRUE(area);
    tabs->setCurrentWidget(calls);
    ASSERT_TRUE(waitFor([&] { return calls->isVisible() && test::paintsGlyphIn(calls->viewport(), markOf(calls->visualItemRect(area)), ZuvIcon::Table); }));
    EXPECT_FALSE(test::paintsGlyphIn(calls->viewport(), markOf(calls->visualItemRect(area)).translated(-60, 0), ZuvIcon::Table));
    // Both lists keep their scroll bar in view, short as they are; the areas stand under a rule and
    // their bold heading.
    EXPECT_TRUE(calls->verticalScrollBar()->isVisible());
    auto* divider = calls->findChild<QFrame*>(QStringLiteral("debugCallsDivider"));
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->frameShape(), QFrame::HLine);
    QListWidgetItem* areasHeading = nullptr;
    for (int i = 0; i < calls->count(); ++i)
        if (calls->item(i)->text() == u"Radne oblasti")
            areasHeading = calls->item(i);
    ASSERT_TRUE(areasHeading);
    EXPECT_TRUE(areasHeading->font().bold());
    EXPECT_LT(divider->mapTo(calls->viewport(), QPoint(0, divider->height())).y(), calls->visualItemRect(areasHeading).bottom());
    EXPECT_GT(divider->mapTo(calls->viewport(), QPoint(0, 0)).y(), calls->visualItemRect(calls->item(0)).bottom());
    saveScreenshot(d, QStringLiteral("report_debugger_calls"));

    auto* variables = d->findChild<QTreeWidget*>(QStringLiteral("debugVariables"));
    ASSERT_TRUE(variables);
    tabs->setCurrentWidget(variables->parentWidget());
    ASSERT_TRUE(waitFor([&] { return variables->isVisible() && variables->topLevelItemCount() > 0; }));
    QTreeWidgetItem* group = variables->topLevelItem(0);
    const bool open = group->isExpanded();
    const auto shows = [&](ZuvIcon glyph) { return test::paintsGlyphIn(variables->viewport(), markOf(variables->visualItemRect(group)), glyph); };
    ASSERT_TRUE(waitFor([&] { return shows(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore); }));
    emit variables->itemClicked(group, 0);
    ASSERT_TRUE(waitFor([&] { return group->isExpanded() != open && shows(open ? ZuvIcon::ExpandMore : ZuvIcon::ExpandLess); }));
    EXPECT_TRUE(variables->verticalScrollBar()->isVisible());
    saveScreenshot(d, QStringLiteral("report_debugger_variables"));
    // The watch's add button is the set's plus, no typed sign.
    auto* add = d->findChild<QPushButton*>(QStringLiteral("watchAdd"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_TRUE(test::showsIcon(add, ZuvIcon::Add));
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}


// A long file name in the source drop-down is cut with an ellipsis: at 1000 pixels the side panel
// keeps its 360 beside the code, and the drop-down with its hint stays within the code column.
TEST_F(ReportDebuggerRun, ALongSourceNameIsCutInItsDropDown)
{
    const QString name = QStringLiteral("IZVESTAJ_O_PROMETU_ROBE_PO_MAGACINIMA_I_PARTNERIMA_ZA_CELU_GODINU71.CMD");
    write(name, "x := 1\ny := 2\n");
    ZuvReportEditorWindow* editor = nullptr;
    ZuvReportDebugDialog* d = debugStepByStep(name, &editor);
    ASSERT_TRUE(d);
    auto* sources = d->findChild<ZuvElidedComboBox*>(QStringLiteral("debugSources"));
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_TRUE(sources && tabs);
    EXPECT_EQ(sources->currentText(), name);
    d->window()->resize(1000, 700);
    ASSERT_TRUE(waitFor([&] { return d->width() <= 1000 && tabs->width() == 360 && tabs->x() > sources->x(); }))
        << d->width() << " " << tabs->width();
    QWidget* column = sources->parentWidget();
    EXPECT_LE(sources->mapTo(column, QPoint(sources->width(), 0)).x(), column->width());
    EXPECT_LT(sources->width(), sources->fontMetrics().horizontalAdvance(name));
    saveScreenshot(d, QStringLiteral("report_debugger_long_source"));
    EXPECT_TRUE(runToTheEndAndClose(d, editor));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using namespace zuv::test;

class ReportDebuggerHandover : public ReportDebugger
{};

// A line handed back from the debugger opens in the editor with the view where the debugger's
// stood (rows of 24 in both), the line inside it and its caret at column 0.
TEST_F(ReportDebuggerHandover, TheEditorKeepsTheDebuggersViewOfTheLineHandedBack)
{
    QByteArray program;
    for (int n = 1; n <= 200; ++n)
        program += "x" + QByteArray::number(n) + " := " + QByteArray::number(n) + "\n";
    write(QStringLiteral("POGLED71.CMD"), program);
    ZuvReportEditorWindow* editor = openWithDocument(QStringLiteral("POGLED71.CMD"));
    press(Qt::Key_F5);
    ZuvReportDebugDialog* d = nullptr;
    ASSERT_TRUE(waitFor([&] { return (d = debugger()) && !d->running(); }, 30000)) << (d ? d->status().toStdString() : "no debugger");
    auto* code = dynamic_cast<ZuvEditorCodeView*>(d->code());
    ASSERT_NE(code, nullptr);
    code->verticalScrollBar()->setValue(100);
    ASSERT_TRUE(waitFor([&] { return code->rowAt(ZuvEditorCodeView::kRowHeight * 5 + 12) == 105; }));
    const int handedOffset = code->verticalScrollBar()->value() * ZuvEditorCodeView::kRowHeight;
    QTest::mouseClick(code->viewport(), Qt::LeftButton, {}, QPoint(40, ZuvEditorCodeView::kRowHeight * 5 + 12));
    ASSERT_TRUE(waitFor([&] { return !debugger() && editor->code()->hasFocus(); }, 10000));
    EXPECT_EQ(editor->code()->textCursor().blockNumber(), 105);
    EXPECT_EQ(editor->code()->textCursor().positionInBlock(), 0);
    EXPECT_EQ(editor->code()->verticalScrollBar()->value() * ZuvEditorCodeView::kRowHeight, handedOffset)
        << "the view stands where the debugger's stood";
    editor->close();
}

} // namespace
} // namespace zuv
