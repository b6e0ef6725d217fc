// The debugger's DEBUG dialog as the user meets it: the values of the program's expressions, one
// line each, and its two answers by keys.

#include "reports/editor/zuv_report_debug_command.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Builds one value entry as the debugger would send it. The flags default to false, so a plain
// value needs only its expression and text.
QVariantMap entry(const char* expression, const char* value, bool error = false, bool unknown = false)
{
    return {{QStringLiteral("expression"), QString::fromUtf8(expression)}, {QStringLiteral("value"), QString::fromUtf8(value)},
            {QStringLiteral("error"), error}, {QStringLiteral("unknown"), unknown}};
}

// Checks the formatting of single lines first, without a window, and then runs the whole dialog
// once for each key.
TEST(ReportDebuggerCommand, TheValuesAreShownOneALineAndEachKeyAnswers)
{
    EXPECT_EQ(zuvDebuggerValueLine(entry("nUkupno", "1250.16")), QStringLiteral("nUkupno = 1250.16"));
    EXPECT_EQ(zuvDebuggerValueLine(entry("cX", "Nepoznata promenljiva: CX", true, true)), QStringLiteral("cX = Nedefinisana promenljiva"));
    EXPECT_EQ(zuvDebuggerValueLine(entry("1/0", "Deljenje nulom", true)), QStringLiteral("1/0 = Deljenje nulom"));
    // The kind decides, not the words: a text that only mentions the phrase stays as it is.
    EXPECT_EQ(zuvDebuggerValueLine(entry("c", "Nepoznata promenljiva", true)), QStringLiteral("c = Nepoznata promenljiva"));

    // Each answer is reached by two different keys, and both titles appear with both answers, so
    // the title cannot influence the result.
    const struct
    {
        Qt::Key key;
        bool breakpoint;
        const char* answer;
        const char* title;
    } cases[] = {
        {Qt::Key_F10, true, "next", "DEBUG — breakpoint"},
        {Qt::Key_Return, false, "next", "DEBUG"},
        {Qt::Key_F5, false, "continue", "DEBUG"},
        {Qt::Key_Escape, true, "continue", "DEBUG — breakpoint"},
    };
    for (const auto& c : cases) {
        // A new window for each round keeps findChild from picking up the dialog of the round
        // before.
        const auto window = test::shownWindow(QSize(900, 700));
        // The last value is a plain string on purpose: it must still produce a line, an empty one.
        const QVariantMap question{{QStringLiteral("kind"), QStringLiteral("debug_command")},
                                   {QStringLiteral("breakpoint"), c.breakpoint},
                                   {QStringLiteral("values"), QVariantList{entry("nUkupno", "1250.16"), entry("cX", "Nepoznata promenljiva: CX", true, true),
                                                                          QStringLiteral("nije mapa")}}};
        auto asking = showZuvDebuggerCommand(window.get(), question);
        ZuvConfirmDialog* dialog = nullptr;
        // Being visible is not enough. The key is sent to the focus widget, so the test waits
        // until the focus is inside the dialog, where the filter is installed.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window->findChild<ZuvConfirmDialog*>(QStringLiteral("debuggerDebugCommand"));
            return dialog && dialog->isVisible() && dialog->isAncestorOf(QApplication::focusWidget());
        }, 5000));
        // The title is found among the labels too, so one list serves for checking the title and
        // the value lines.
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("nUkupno = 1250.16")));
        EXPECT_TRUE(texts.contains(QStringLiteral("cX = Nedefinisana promenljiva")));
        EXPECT_TRUE(texts.contains(QStringLiteral(" = "))) << "an entry that is not a map is an empty line";
        QTest::keyClick(QApplication::focusWidget(), c.key);
        // Waits with a limit, so a key that gives no answer fails this round instead of blocking
        // the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); }, 5000)) << c.answer;
        // The task can be moved but not copied, and it is not used again after this.
        EXPECT_EQ(ZUV_WAIT(std::move(asking)), QString::fromLatin1(c.answer));
    }
}

} // namespace
