// The report language's manual by keys, offscreen, opened as the help system opens it.

#include "reports/command_help/zuv_report_manual.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_reader.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// A screen whose F1 opens a report topic, with the shell's hook for the manual.
struct Screen
{
    // Holds the other widgets as its children, so field and the services are deleted with it and
    // need no cleanup of their own.
    QWidget window;
    QLineEdit* field = nullptr;

    // Registers the services before installing the key and shows the window last. The size of 1300
    // by 900 is what the expected sizes of the manual are computed from.
    explicit Screen(const QString& topic)
    {
        ZuvHelpServices help;
        help.reportManual = showZuvReportManual;
        ZuvHelp::give(*new ZuvServices(&window), help);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addStretch();
        ZuvHelpScope::set(&window, {topic, QStringLiteral("Izveštaji")}, 5);
        ZuvHelp::installKey(&window);
        window.resize(1300, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus is given only in an active window; without this wait the field might not have it
        // when F1 is pressed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }

    // A manual found but not visible counts as closed, so the tests do not depend on when the
    // closed dialog is deleted.
    ZuvReportManual* manual() const
    {
        ZuvReportManual* found = window.findChild<ZuvReportManual*>();
        return found && found->isVisible() ? found : nullptr;
    }

    // F1 at the field, then the manual once it shows.
    ZuvReportManual* pressF1() const
    {
        QTest::keyClick(field, Qt::Key_F1);
        ZuvReportManual* shown = nullptr;
        // The assignment inside the condition keeps the pointer that ended the wait. On a timeout
        // the result is null, which is why the callers check it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = manual()) != nullptr; }, 10000));
        return shown;
    }
};

// Types into whatever has the focus rather than into a named field, so a test also fails when the
// focus is not where it should be. Some widget must have the focus.
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

TEST(ZuvReportManual, EachReportTopicOpensItsTabWithTheSearchFieldFocused)
{
    const struct
    {
        const char* topic;
        int tab;
        const char* name;
    } cases[] = {{"reports.editor", 0, "Editor"}, {"reports.cmd", 1, "CMD"}, {"reports.frp", 2, "FRP"}};
    for (const auto& c : cases) {
        // A new window for each topic, so no tab, search text or focus is carried over from the
        // case before.
        Screen screen{QString::fromLatin1(c.topic)};
        ZuvReportManual* manual = screen.pressF1();
        ASSERT_NE(manual, nullptr) << c.topic;
        EXPECT_EQ(manual->tabs()->currentIndex(), c.tab) << c.topic;
        EXPECT_EQ(manual->tabs()->tabText(c.tab), QString::fromLatin1(c.name));
        EXPECT_EQ(manual->findChild<QLabel*>(QStringLiteral("reportManualTitle"))->text(), "Pomoć — Editor, CMD i FRP");
        EXPECT_EQ(manual->crossButton()->toolTip(), "Zatvori pomoć");
        // No automatic help button on the manual; the window gives it its size.
        EXPECT_EQ(manual->size(), QSize(1050, int(900 * 0.86)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == manual->chapter(c.tab)->search(); }, 5000));
        if (c.tab == 2)
            zuv::test::saveScreenshot(manual, QStringLiteral("report_manual_frp"));
        // Esc in the search field closes it and the focus goes back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.manual(); }, 5000)) << c.topic;
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.field->hasFocus(); }, 5000)) << c.topic;
    }
}

TEST(ZuvReportManual, ANarrowWindowGetsAManualOfItsWidth)
{
    Screen screen{QStringLiteral("reports.editor")};
    screen.window.resize(800, 600);
    // The new size reaches the window from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window.size() == QSize(800, 600); }, 30000));
    ZuvReportManual* manual = screen.pressF1();
    ASSERT_NE(manual, nullptr);
    // Below the limit the width follows the window: 752 by 516.
    EXPECT_EQ(manual->size(), QSize(int(800 * 0.94), int(600 * 0.86)));
    manual->closeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.manual(); }, 5000));
}

TEST(ZuvReportManual, SearchingNarrowsSectionsAndEntriesOfTheTab)
{
    Screen screen{QStringLiteral("reports.editor")};
    ZuvReportManual* manual = screen.pressF1();
    ASSERT_NE(manual, nullptr);
    ZuvManualChapterView* editor = manual->chapter(0);
    EXPECT_EQ(editor->visibleSections().size(), 9);
    EXPECT_FALSE(editor->hasCatalogue());
    // Mixed case shows that the typed text is lowered before it is compared.
    type(QStringLiteral("cTRL+f"));
    EXPECT_EQ(editor->visibleSections(), QStringList{"Pretraga i zamena"});

    // The CMD tab, chosen by keys: its own search, its 40 entries, SPACE to RACUNALL.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(manual->tabs()->currentIndex(), 1);
    ZuvManualChapterView* cmd = manual->chapter(1);
    // Tab changes from the search field hand the focus to the next tab's field; the typing below
    // depends on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == cmd->search(); }, 5000));
    QStringList entries = cmd->visibleEntries();
    ASSERT_EQ(entries.size(), 40);
    EXPECT_EQ(entries.front(), "SPACE");
    EXPECT_EQ(entries.back(), "RACUNALL");
    EXPECT_EQ(cmd->visibleSections().size(), 7);
    // An entry is found by its description too.
    type(QStringLiteral("blankova"));
    EXPECT_EQ(cmd->visibleEntries(), (QStringList{"SPACE", "LTRIM", "RTRIM", "ALLTRIM"}));
    // Clearing brings everything back, and the next text then starts from an empty field instead
    // of being added to "blankova".
    cmd->search()->clear();
    type(QStringLiteral("nema toga nigde"));
    EXPECT_TRUE(cmd->visibleSections().isEmpty());
    EXPECT_TRUE(cmd->visibleEntries().isEmpty());
    // The search leaves the heading and the divider in place even when no entry matches.
    EXPECT_TRUE(cmd->catalogueHeadingShown());
    EXPECT_TRUE(cmd->findChild<QFrame*>(QStringLiteral("manualDivider"))->isVisibleTo(cmd));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ZuvManualChapterView* frp = manual->chapter(2);
    // Read without typing anything here: the searches in the other two tabs must not have narrowed
    // this one.
    entries = frp->visibleEntries();
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries.front(), "TITLE");
    EXPECT_EQ(entries.back(), "TOTAL");
    // The editor tab kept its own search.
    EXPECT_EQ(editor->search()->text(), "cTRL+f");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.manual(); }, 5000));
}

TEST(ZuvReportManual, EnterOnAnEntryShowsItsHelpWithTheWarningInTheErrorColour)
{
    Screen screen{QStringLiteral("reports.cmd")};
    ZuvReportManual* manual = screen.pressF1();
    ASSERT_NE(manual, nullptr);
    ZuvManualChapterView* cmd = manual->chapter(1);
    type(QStringLiteral("dialog"));
    EXPECT_EQ(cmd->visibleEntries(), (QStringList{"DIALOG", "DEFINEWDIALOG", "ACTIVATEWDIALOG"}));
    QWidget* row = cmd->findChild<QWidget*>(QStringLiteral("manualEntry_DIALOG"));
    ASSERT_NE(row, nullptr);
    auto* toggle = row->findChild<QPushButton*>(QStringLiteral("manualEntryToggle"));
    auto* content = row->findChild<QWidget*>(QStringLiteral("commandHelpContent"));
    // The help exists from the start and is only hidden, so it can be looked up before the row is
    // opened. Visibility is asked relative to the row, which leaves out whether the row itself is
    // scrolled into view.
    EXPECT_FALSE(content->isVisibleTo(row));
    // Tab from the search field reaches the first row; Enter opens it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == toggle; }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(content->isVisibleTo(row));
    // The opened entry is on screen, not only shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !content->visibleRegion().isEmpty() && !toggle->visibleRegion().isEmpty(); }, 5000));
    zuv::test::saveScreenshot(manual, QStringLiteral("report_manual_cmd_entry"));
    QStringList texts;
    // The labels come in the order they were created, so the list begins with the syntax heading
    // and its text and ends with the example heading and its text.
    for (QLabel* label : content->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_EQ(texts.value(0), "Sintaksa");
    EXPECT_EQ(texts.value(1), "DIALOG cTekst\nDIALOG OFF");
    auto* note = content->findChild<QLabel*>(QStringLiteral("commandHelpNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->styleSheet().contains(QStringLiteral("#b3261e")));
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(texts.value(texts.size() - 2), "Primer");
    auto* subtitle = row->findChild<QLabel*>(QStringLiteral("manualEntrySubtitle"));
    // One line break at most means two lines at most.
    EXPECT_LE(subtitle->text().count(QLatin1Char('\n')), 1);
    // A plain entry shows no warning.
    QWidget* define = cmd->findChild<QWidget*>(QStringLiteral("manualEntry_DEFINEWDIALOG"));
    // An entry without a warning has no label for it at all, not just an empty one.
    EXPECT_EQ(define->findChild<QLabel*>(QStringLiteral("commandHelpNote")), nullptr);
    // Enter again folds it.
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_FALSE(content->isVisibleTo(row));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.manual(); }, 5000));
}

// "Help: " and an entry's name over the editor: its syntax and example in 13-pixel monospace, the
// warning painted in the error colour, the whole content in view at 640 pixels too, and
// "Zatvori" (Enter) closes it.
TEST(ZuvCommandHelpDialog, TheEntryIsShownWholeWithItsWarningInTheErrorColourAndEnterClosesIt)
{
    // Given in lower case, while the entry's name is DIALOG.
    const ZuvCommandHelp* entry = zuvReportCommandHelp(QStringLiteral("dialog"));
    ASSERT_NE(entry, nullptr);
    // One window narrower than the help's 650 pixels and one with plenty of room.
    for (const int width : {640, 1300}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The task is kept so that its end can be checked below; it is ready only when the dialog
        // has closed.
        QCoro::Task<void> showing = showZuvCommandHelp(&window, *entry);
        QWidget* content = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            content = window.findChild<QWidget*>(QStringLiteral("commandHelpContent"));
            return content && content->isVisible() && !content->visibleRegion().isEmpty();
        }, 5000));
        QWidget* dialog = window.findChild<QWidget*>(QStringLiteral("commandHelpDialog"));
        ASSERT_NE(dialog, nullptr);
        QStringList texts;
        // Labels that are not shown are left out, so the title and the description must really be
        // in view.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                texts.append(label->text());
        EXPECT_TRUE(texts.contains(QStringLiteral("Help: DIALOG")));
        EXPECT_TRUE(texts.contains(entry->description));
        // 13 of the design's 14: a step under the description, following the operator's font size.
        const int body = QFontInfo(content->findChild<QLabel*>(QStringLiteral("commandHelpDescription"))->font()).pixelSize();
        for (QLabel* code : content->findChildren<QLabel*>(QStringLiteral("commandHelpCode"))) {
            EXPECT_TRUE(QFontInfo(code->font()).fixedPitch());
            EXPECT_NEAR(QFontInfo(code->font()).pixelSize(), body * 13.0 / 14.0, 1.0);
        }
        // 650 wide where there is room; narrower, every text inside the dialog.
        if (width > 1000)
            EXPECT_EQ(content->width(), 650);
        EXPECT_LE(dialog->width(), width);
        // The rectangle is one pixel high on purpose: it checks that the content's full width lies
        // inside the dialog, while its height may go beyond because the dialog scrolls.
        EXPECT_TRUE(dialog->rect().contains(QRect(content->mapTo(dialog, QPoint()), QSize(content->width(), 1)))) << content->width();
        auto* note = content->findChild<QLabel*>(QStringLiteral("commandHelpNote"));
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !note->visibleRegion().isEmpty(); }, 5000));
        // Looks at the painted pixels, because a style sheet can name a colour that never reaches
        // the screen.
        const QImage painted = note->grab().toImage();
        EXPECT_TRUE(zuv::test::paintedSomewhere(painted, painted.rect(), QColor(0xb3261e)));
        zuv::test::saveScreenshot(window.window(), QStringLiteral("report_command_help_%1").arg(width));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Sent to the widget that has the focus, without choosing the button first: Enter has to
        // work right after opening.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return showing.isReady(); }, 5000));
    }
}

TEST(ZuvReportManual, PrintSendsTheWholeManualAsAPdfAndStaysOpen)
{
    // Both are declared before the screen, so they outlive the window whose print hook writes to
    // them.
    QStringList jobs;
    QByteArray printed;
    Screen screen{QStringLiteral("reports.frp")};
    // Stands in for the printer: it records the job's name and bytes, and nothing is printed.
    screen.window.findChild<ZuvServices*>()->provide(ZuvHelpWorkstation{.print = [&](QWidget*, const QByteArray& pdf, const QString& job) {
        jobs.append(job);
        printed = pdf;
        return QString();
    }});
    ZuvReportManual* manual = screen.pressF1();
    ASSERT_NE(manual, nullptr);
    manual->printButton()->setFocus();
    QTest::keyClick(manual->printButton(), Qt::Key_Return);
    // Building the PDF runs apart from the event loop and may take a while, hence the longer
    // limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.isEmpty(); }, 30000));
    EXPECT_EQ(jobs, QStringList{"ZUVWEB_Editor_CMD_FRP.pdf"});
    // A PDF begins with these characters, so this tells a document from an empty or broken result.
    EXPECT_TRUE(printed.startsWith("%PDF"));
    EXPECT_NE(screen.manual(), nullptr);
    // The button is disabled during the print; its return shows that the coroutine reached its end
    // and a second print is possible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manual->printButton()->isEnabled(); }, 5000));
    // A press beside the manual closes it.
    QTest::mouseClick(ZuvDialogSurface::of(manual), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.manual(); }, 5000));
}

} // namespace
} // namespace zuv
