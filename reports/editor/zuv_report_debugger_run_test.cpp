// The debugger over a run that reports: its progress lines and the questions the run asks.
#include "reports/editor/zuv_report_editor_test_support.h"

#include "testing/zuv_wait.h"

#include <QFontInfo>
#include <QPlainTextEdit>

namespace zuv {
namespace {

using namespace zuv::test;

// A suite of its own: the shared fixture is a type of each file that includes it.
class ReportDebuggerRun : public ReportDebugger
{};

// A run's message window shows in the debugger as its progress lines: a 100-px box, monospace at
// 13 pixels, selectable, while the run reports them (here while it waits on a question); the code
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

} // namespace
} // namespace zuv
