/*
 * Drives the preview settings dialog with simulated mouse clicks and checks both what it shows and
 * what the preference store holds afterwards. The fixture starts the coroutine from a button in a
 * shown window and keeps the task as a member, so a test can work the dialog while the task is
 * suspended. Each test then reads the store directly, independently of the dialog. The cases cover
 * saving per operator, cancelling, a store that refuses the write and a caller that is not
 * visible.
 */
#include "reports/screens/zuv_document_preview_settings.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_operator_preferences.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

class DocumentPreviewSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The modifier state is static and outlives a fixture, so it is reset before each test.
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        window = shownWindow();
        opener = new QPushButton(QStringLiteral("Podešavanja"), window.get());
        opener->show();
        settle();
    }
    // Opens the dialog; the task runs on while the test works the dialog.
    ZuvConfirmDialog* open(const ZuvDesktopSession& session)
    {
        // The call returns at the coroutine's first suspension, when the dialog has been requested
        // but not answered; settle() lets it appear. The result is null when no dialog was opened.
        task.emplace(showDocumentPreviewSettings(opener, session));
        settle();
        return dialogContent<ZuvConfirmDialog>(window.get());
    }
    // Finds a button by its exact text; null when no button has it.
    QPushButton* action(ZuvConfirmDialog* dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog->actions())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
    // A press on the option's round mark, where a radio button takes it.
    static void choose(QRadioButton* option)
    {
        // The x of 8 is counted from the left edge and the y is the middle: an option 20 high is
        // pressed at (8, 10). The check after it reports a press that missed the mark.
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
        EXPECT_TRUE(option->isChecked());
    }
    // A finished surface may still exist as the topmost one, so both its absence and its finished
    // state count as closed.
    bool closed() const
    {
        ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
        return !top || top->isFinished();
    }

    // Members are destroyed in reverse order: the task goes first, then the window, and the
    // folders last.
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    QPushButton* opener = nullptr;
    std::optional<QCoro::Task<void>> task;
};

TEST_F(DocumentPreviewSettingsTest, SavesTheMarkedChoiceForThisOperator)
{
    const ZuvDesktopSession session = demoSession(QStringLiteral("01"));
    ZuvConfirmDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    auto* inside = dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewInside"));
    auto* separate = dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewSeparate"));
    // Nothing has been stored for this operator yet, so the option inside the application is the
    // marked one.
    EXPECT_TRUE(inside->isChecked());
    EXPECT_EQ(separate->text(), QStringLiteral("Zaseban Windows prozor"));
    saveScreenshot(dialog, QStringLiteral("document_preview_settings"));
    choose(separate);
    QTest::mouseClick(action(dialog, QStringLiteral("Sačuvaj")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(closed());
    EXPECT_TRUE(ZuvOperatorPreferences::detachedDocumentPreview(session));
    // Another operator of the same user keeps the choice of their own.
    EXPECT_FALSE(ZuvOperatorPreferences::detachedDocumentPreview(demoSession(QStringLiteral("02"))));
    dialog = open(demoSession(QStringLiteral("02")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewInside"))->isChecked());
    QTest::mouseClick(action(dialog, QStringLiteral("Odustani")), Qt::LeftButton);
    settle();
    // Opening again for the first operator must read back the saved choice, although the second
    // operator's dialog was shown in between.
    dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewSeparate"))->isChecked());
}

// Marking an option writes nothing by itself; only the save button does, so after cancelling the
// store still gives false.
TEST_F(DocumentPreviewSettingsTest, CancelLeavesTheStoredChoice)
{
    const ZuvDesktopSession session = demoSession();
    ZuvConfirmDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    choose(dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewSeparate")));
    QTest::mouseClick(action(dialog, QStringLiteral("Odustani")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(ZuvOperatorPreferences::detachedDocumentPreview(session));
}

TEST_F(DocumentPreviewSettingsTest, RefusedStoreKeepsTheDialogOpenWithTheReason)
{
    const ZuvDesktopSession session = demoSession();
    ZuvConfirmDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    // A file where the preferences folder should be makes every write fail.
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    // Opening for writing creates the file. It would fail if a folder of that name already
    // existed, so this also shows that nothing has created one so far.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    choose(dialog->findChild<QRadioButton*>(QStringLiteral("zuvPreviewSeparate")));
    QTest::mouseClick(action(dialog, QStringLiteral("Sačuvaj")), Qt::LeftButton);
    settle();
    // The refusal must leave the dialog unfinished, with the message visible and the stored value
    // still false.
    EXPECT_FALSE(closed());
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("zuvPreviewMessage"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Način pregleda dokumenta nije sačuvan."));
    EXPECT_FALSE(ZuvOperatorPreferences::detachedDocumentPreview(session));
}

TEST_F(DocumentPreviewSettingsTest, NothingOpensWhenTheCallerIsGone)
{
    // The opener is only hidden, not destroyed; that is enough for the coroutine to end before it
    // builds a dialog.
    opener->hide();
    EXPECT_EQ(open(demoSession()), nullptr);
}

} // namespace
} // namespace zuv
