/*
 * Drives a guarded edit dialog through several ways of leaving it (Esc, a press beside it, the
 * window's close, the close of an inner desktop window) and checks when it asks before dropping
 * edits. The tests change a field, send the request, let pending events run with settle() and look
 * at which dialog surfaces are left. The fixtures differ in where the dialog sits: over a window,
 * as the page of an inner window, or over such a page. Closing an inner window is a task that
 * stays pending while a question is open, so those tests press the answer first and then read the
 * result.
 */
#include "ui/desktop/zuv_sifarnik_exit_guard.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <qcoro/qcorotimer.h>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// An edit dialog with two fields and the exit guard, as the code-list editors are built.
class GuardedDialog : public QWidget, public ZuvSifarnikExitGuard
{
public:
    // The fields go into a separate body widget, and the layout receives what guardSifarnikExit()
    // returns for it, so the guard stands between this dialog and its content.
    explicit GuardedDialog(QWidget* parent = nullptr)
        : QWidget(parent)
        , ZuvSifarnikExitGuard(this)
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        name = new QLineEdit(QStringLiteral("Prvi"), body);
        city = new QLineEdit(QStringLiteral("Beograd"), body);
        column->addWidget(name);
        column->addWidget(city);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(guardSifarnikExit(body));
        setMinimumSize(300, 200);
    }

    // Reads the fields afresh on each call. The starting state is naziv "Prvi" and mesto
    // "Beograd", and a test makes the dialog count as changed by giving either field another text.
    QVariantMap sifarnikValues() const override { return {{"naziv", name->text()}, {"mesto", city->text()}}; }
    // Takes one Esc for the dialog itself while secondTab is set: it clears the flag and returns
    // true, so the next Esc gets false and goes on to the exit check.
    bool sifarnikEscapeFirst() override
    {
        if (secondTab) {
            secondTab = false;
            return true;
        }
        return false;
    }

    QLineEdit* name = nullptr;
    QLineEdit* city = nullptr;
    bool secondTab = false;
};

class ExitGuardTest : public ::testing::Test
{
protected:
    // The builder stores the dialog while the surface is being made. Focus is set only after the
    // first settle(), once the dialog is shown, so that key presses start from the name field.
    void SetUp() override
    {
        surface = showZuvDialog(anchor, [this](ZuvDialogSurface*) {
            dialog = new GuardedDialog;
            return dialog;
        });
        settle();
        dialog->name->setFocus();
        settle();
    }

    // A closed surface may already be deleted, which clears the QPointer, or be finished and still
    // exist. Both count as closed.
    bool open() const { return !surface.isNull() && !surface->isFinished(); }
    // Text of the question lying over the guarded dialog. When the topmost surface is the guarded
    // dialog itself, or there is none, the result is an empty string, which the tests read as
    // "nothing was asked".
    QString question() const
    {
        ZuvDialogSurface* top = ZuvDialogSurface::topmost(window.get());
        auto* text = top && top != surface ? top->findChild<QLabel*>(QStringLiteral("zuvDialogText")) : nullptr;
        return text ? text->text() : QString();
    }
    // Counts the guarded dialog too: 1 means it stands alone, 2 means one more surface, such as
    // the question, is open with it.
    int openDialogs() const { return int(ZuvDialogSurface::openOn(window.get()).size()); }

    // Declared before window and anchor because those two are references into it, and members are
    // initialised in the order of declaration.
    DialogAnchor at;
    std::unique_ptr<QWidget>& window = at.window;
    QLineEdit*& anchor = at.anchor;
    QPointer<ZuvDialogSurface> surface;
    QPointer<GuardedDialog> dialog;
};

} // namespace

TEST_F(ExitGuardTest, UnchangedDialogClosesOnEscWithoutAQuestion)
{
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
}

TEST_F(ExitGuardTest, ChangedDialogAsksAndNeKeepsItOpenWithTheFocusBack)
{
    // SetUp left the focus in name. Moving it to city lets the later check tell a restored focus
    // from one that merely went to the first field.
    dialog->city->setFocus();
    dialog->city->setText(QStringLiteral("Niš"));
    press(Qt::Key_Escape);
    EXPECT_EQ(question(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    // "Ne" is the default answer.
    press(Qt::Key_Return);
    EXPECT_TRUE(open());
    EXPECT_EQ(QApplication::focusWidget(), dialog->city);
    // Esc on the question is a "Ne" too.
    press(Qt::Key_Escape);
    // The first Esc opened the question and this one answers it. The count of 1 below shows that
    // the question is gone and that no second one was stacked on it.
    press(Qt::Key_Escape);
    EXPECT_TRUE(open());
    EXPECT_EQ(openDialogs(), 1);
    // "Da" discards.
    press(Qt::Key_Escape);
    press(Qt::Key_D);
    EXPECT_FALSE(open());
}

TEST_F(ExitGuardTest, ChangingAFieldAndBackClosesWithoutAQuestion)
{
    // The texts go "Prvi", "Drugi", "Prvi", so the values end where they began. This pins the rule
    // that a difference in values matters, not the fact that something was typed.
    dialog->name->setText(QStringLiteral("Drugi"));
    dialog->name->setText(QStringLiteral("Prvi"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
}

TEST_F(ExitGuardTest, TwoQuickEscapesAskOnce)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Both presses are sent straight to the name field with no settle() between them, so the
    // second one arrives while the first exit request is still open.
    QApplication::sendEvent(dialog->name, &esc);
    QApplication::sendEvent(dialog->name, &esc);
    settle();
    // The guarded dialog and one question make 2; a question for each Esc would make 3.
    EXPECT_EQ(openDialogs(), 2);
    EXPECT_TRUE(dialog->sifarnikAsking());
}

TEST_F(ExitGuardTest, EscDuringAWriteDoesNothingAndTheContentTakesNoInput)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    bool release = false;
    // A write that lasts as long as the test wants: it looks at release every 5 ms and ends once
    // that is true. The flag is captured by reference, so it has to outlive the task.
    auto write = dialog->runSifarnikWrite([&release]() -> QCoro::Task<void> {
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    });
    settle();
    EXPECT_TRUE(dialog->sifarnikWriting());
    EXPECT_FALSE(dialog->name->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_TRUE(open());
    // Only the guarded dialog is there. The name was changed, so without the running write this
    // Esc would have brought up the question as a second surface.
    EXPECT_EQ(openDialogs(), 1);
    // Must be set before runTask(), since the write's loop has no other way to end.
    release = true;
    runTask(std::move(write));
    EXPECT_TRUE(dialog->name->isEnabled());
    // "Drugi" still differs from the "Prvi" the dialog opened with. Marking the values as saved is
    // what lets the next Esc close without a question.
    dialog->markSifarnikSaved();
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
}

TEST_F(ExitGuardTest, FailedWriteLeavesTheDialogUsable)
{
    auto write = dialog->runSifarnikWrite([]() -> QCoro::Task<void> {
        // Suspending first makes the exception come out of a write already under way, not out of
        // the call that starts it. The content must be enabled again on this path as well as after
        // a success.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("Snimanje nije uspelo.");
    });
    EXPECT_THROW(runTask(std::move(write)), std::runtime_error);
    EXPECT_FALSE(dialog->sifarnikWriting());
    EXPECT_TRUE(dialog->name->isEnabled());
    EXPECT_TRUE(open());
}

TEST_F(ExitGuardTest, EscWithAnotherDialogOnTopLeavesTheLowerOne)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    QPointer<ZuvDialogSurface> upper = showZuvDialog(dialog->name, [](ZuvDialogSurface*) {
        auto* plain = new QLineEdit;
        return plain;
    });
    settle();
    // Called directly because a pressed Esc would go to the upper dialog, which has the keyboard.
    // The request must be dropped while another surface covers the guarded one.
    dialog->requestSifarnikExit();
    settle();
    // These are the guarded dialog and the plain one; a question would be the third.
    EXPECT_EQ(openDialogs(), 2);
    EXPECT_FALSE(dialog->sifarnikAsking());
    upper->finish();
    settle();
}

TEST_F(ExitGuardTest, TheWindowsCloseRequestAsksLikeEsc)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    // close() returns false because the close is refused while the question is put. "Da" then
    // closes just the dialog, and the window itself stays visible.
    EXPECT_FALSE(window->close());
    settle();
    EXPECT_EQ(question(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    press(Qt::Key_D);
    EXPECT_FALSE(open());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ExitGuardTest, APressBesideTheDialogIsAnExitRequest)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    // The point (2, 2) is in the surface's own coordinates, near its corner and outside the
    // dialog's content.
    mouseTo(surface, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(question(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    press(Qt::Key_N);
    EXPECT_TRUE(open());
}

TEST_F(ExitGuardTest, APressBesideADialogThatAPressMayNotCloseAsksNothing)
{
    // The same guarded dialog, opened as one that a press beside it does not close.
    surface->finish(QVariant());
    // Lets the dialog from SetUp go before the next one opens, so that the final count of 1 speaks
    // of the new dialog alone.
    settle();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    surface = showZuvDialog(
        anchor,
        [this](ZuvDialogSurface*) {
            dialog = new GuardedDialog;
            return dialog;
        },
        options);
    settle();
    dialog->name->setFocus();
    settle();
    dialog->name->setText(QStringLiteral("Drugi"));
    mouseTo(surface, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
    settle();
    // The edit is pending here, so an exit request would have asked. An empty question and a
    // single open surface together show that the press was not taken as a request at all.
    EXPECT_EQ(question(), QString());
    EXPECT_TRUE(open());
    EXPECT_EQ(openDialogs(), 1);
}

TEST_F(ExitGuardTest, EscapeFirstTakesTheFirstEsc)
{
    // Nothing was edited, so one Esc would normally close the dialog. The first is used up by
    // sifarnikEscapeFirst(), which clears the flag, and the second closes without a question.
    dialog->secondTab = true;
    press(Qt::Key_Escape);
    EXPECT_TRUE(open());
    press(Qt::Key_Escape);
    EXPECT_FALSE(open());
}

TEST(SifarnikExitWrapper, PlainWrapperClosesItsDialogOnEsc)
{
    auto window = shownWindow();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(window.get(), [](ZuvDialogSurface*) {
        return new ZuvSifarnikExit(new QLabel(QStringLiteral("Sadržaj")));
    });
    settle();
    // Nothing inside takes the focus: the wrapper does, so Esc works at once.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("zuvSifarnikExit"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(surface.isNull() || surface->isFinished());
}

namespace {

// The guarded dialog as the page of an inner window of the desktop.
class SifarnikExitGuardPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = shownWindow();
        ZuvDesktopConfig config;
        config.session = demoSession();
        config.title = QStringLiteral("Demo firma");
        desktop = new ZuvDesktopWorkspace(std::move(config), window.get());
        desktop->setGeometry(0, 0, 1100, 760);
        desktop->show();
        settle();
    }

    // Declared before window, so it is destroyed after the window and the workspace inside it.
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    // Owned by window as its child, so it is not deleted here.
    ZuvDesktopWorkspace* desktop = nullptr;
};

} // namespace

// The window's close asks first, like Esc.
TEST_F(SifarnikExitGuardPage, InnerWindowCloseAsksAndDaClosesTheWindow)
{
    QPointer<GuardedDialog> page;
    desktop->openPage(QStringLiteral("dictionary:test"), QStringLiteral("Test"), [&page](QWidget* parent) {
        page = new GuardedDialog(parent);
        return page;
    });
    settle();
    ASSERT_TRUE(page);
    page->name->setText(QStringLiteral("Drugi"));
    // The close task is kept, not waited for: it cannot finish until the question is answered, and
    // the answer is the key press further down.
    auto closing = desktop->requestClose(QStringLiteral("dictionary:test"));
    settle();
    QString asked;
    // Searches the whole widget tree, so the question is found whichever part of the window it
    // opened on. Finished surfaces are skipped because they can still be in the tree until they
    // are deleted.
    for (ZuvDialogSurface* surface : window->findChildren<ZuvDialogSurface*>()) {
        if (auto* text = surface->isFinished() ? nullptr : surface->findChild<QLabel*>(QStringLiteral("zuvDialogText")))
            asked = text->text();
    }
    EXPECT_EQ(asked, QStringLiteral("Odbaciti nezapamćene izmene?"));
    // The inner window must still be listed while the question is open; it goes only after "Da".
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("dictionary:test")});
    press(Qt::Key_D);
    EXPECT_TRUE(runTask(std::move(closing)));
    EXPECT_TRUE(desktop->windowIds().isEmpty());
}

TEST_F(SifarnikExitGuardPage, UnchangedPageLetsTheWindowCloseAtOnceAndNeKeepsIt)
{
    const auto openPage = [&](const QString& id, QPointer<GuardedDialog>& page) {
        desktop->openPage(id, QStringLiteral("Test"), [&page](QWidget* parent) {
            page = new GuardedDialog(parent);
            return page;
        });
        settle();
    };
    QPointer<GuardedDialog> plain;
    openPage(QStringLiteral("dictionary:a"), plain);
    // Can be waited for at once, with no key pressed, because unchanged values bring up no
    // question to hold the task.
    EXPECT_TRUE(runTask(desktop->requestClose(QStringLiteral("dictionary:a"))));
    QPointer<GuardedDialog> edited;
    openPage(QStringLiteral("dictionary:b"), edited);
    edited->city->setText(QStringLiteral("Niš"));
    auto closing = desktop->requestClose(QStringLiteral("dictionary:b"));
    settle();
    press(Qt::Key_N);
    EXPECT_FALSE(runTask(std::move(closing)));
    // One comparison covers both windows: "dictionary:a" has gone and "dictionary:b" was kept by
    // "Ne", for which the task gave false.
    EXPECT_EQ(desktop->windowIds(), QStringList{QStringLiteral("dictionary:b")});
}

namespace {

// The guarded dialog opened over an inner window whose page is a plain one.
class SifarnikExitGuardOverWindow : public SifarnikExitGuardPage
{
protected:
    // The base SetUp comes first because it creates the desktop that the page is opened on. The
    // guarded dialog is then anchored at that page. A failed ASSERT here keeps the test body from
    // running, so the tests use page and dialog without checking them again.
    void SetUp() override
    {
        SifarnikExitGuardPage::SetUp();
        desktop->openPage(kId, QStringLiteral("Test"), [this](QWidget* parent) {
            page = new QLineEdit(parent);
            return page;
        });
        settle();
        ASSERT_TRUE(page);
        surface = showZuvDialog(page, [this](ZuvDialogSurface*) {
            dialog = new GuardedDialog;
            return dialog;
        });
        settle();
        ASSERT_TRUE(dialog);
        dialog->name->setFocus();
        settle();
    }

    // Text of an unfinished question anywhere in the window, or an empty string when there is
    // none.
    QString asked() const
    {
        QString text;
        for (ZuvDialogSurface* open : window->findChildren<ZuvDialogSurface*>()) {
            if (auto* label = open->isFinished() ? nullptr : open->findChild<QLabel*>(QStringLiteral("zuvDialogText")))
                text = label->text();
        }
        return text;
    }
    bool dialogOpen() const { return !surface.isNull() && !surface->isFinished(); }

    const QString kId = QStringLiteral("dictionary:over");
    QPointer<QLineEdit> page;
    QPointer<ZuvDialogSurface> surface;
    QPointer<GuardedDialog> dialog;
};

} // namespace

TEST_F(SifarnikExitGuardOverWindow, TheWindowsCloseAsksTheDialogAndNeKeepsBothWithTheEdit)
{
    // The dialog lies over the window, not as its page.
    ASSERT_EQ(ZuvWindowNavigator::of(surface)->currentWidget(), page.data());
    dialog->name->setText(QStringLiteral("Drugi"));
    // One answer settles both: "Ne" makes this task give false and leaves the window, the dialog
    // and its edited text as they were.
    auto closing = desktop->requestClose(kId);
    settle();
    EXPECT_EQ(asked(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    EXPECT_EQ(desktop->windowIds(), QStringList{kId});
    press(Qt::Key_N);
    EXPECT_FALSE(runTask(std::move(closing)));
    EXPECT_EQ(desktop->windowIds(), QStringList{kId});
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(dialog->name->text(), QStringLiteral("Drugi"));
    EXPECT_TRUE(asked().isEmpty());
    // The keyboard still reaches the dialog: Esc asks again.
    press(Qt::Key_Escape);
    EXPECT_EQ(asked(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    press(Qt::Key_N);
    EXPECT_TRUE(dialogOpen());
}

TEST_F(SifarnikExitGuardOverWindow, DaClosesTheDialogAndTheWindow)
{
    dialog->city->setText(QStringLiteral("Niš"));
    auto closing = desktop->requestClose(kId);
    settle();
    EXPECT_EQ(asked(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    press(Qt::Key_D);
    EXPECT_TRUE(runTask(std::move(closing)));
    EXPECT_TRUE(desktop->windowIds().isEmpty());
    // The dialog goes together with the window under it, so its surface may be deleted by now;
    // dialogOpen() allows for that.
    EXPECT_FALSE(dialogOpen());
}

TEST_F(SifarnikExitGuardOverWindow, WithoutAnEditTheWindowClosesAtOnce)
{
    // No key is pressed, so the task can end only if the unchanged dialog lets the close through
    // by itself.
    EXPECT_TRUE(runTask(desktop->requestClose(kId)));
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_TRUE(desktop->windowIds().isEmpty());
    EXPECT_FALSE(dialogOpen());
}

// A plain dialog on top of the guarded one closes without a question; the guarded one still asks.
TEST_F(SifarnikExitGuardOverWindow, APlainDialogOnTopClosesFirstAndTheGuardedOneStillAsks)
{
    dialog->name->setText(QStringLiteral("Drugi"));
    QPointer<ZuvDialogSurface> plain = showZuvDialog(dialog->city, [](ZuvDialogSurface*) { return new QLabel(QStringLiteral("Pomoć")); });
    settle();
    // Makes sure the plain dialog really is above the guarded one; otherwise the order of closing
    // would not be tested.
    ASSERT_EQ(ZuvDialogSurface::topmost(ZuvWindowNavigator::of(page)), plain.data());
    auto closing = desktop->requestClose(kId);
    settle();
    EXPECT_TRUE(plain.isNull() || plain->isFinished());
    EXPECT_EQ(asked(), QStringLiteral("Odbaciti nezapamćene izmene?"));
    press(Qt::Key_N);
    EXPECT_FALSE(runTask(std::move(closing)));
    EXPECT_TRUE(dialogOpen());
    // "Ne" stops the close at the guarded dialog. The plain one above it was already closed by
    // then and does not come back.
    EXPECT_EQ(desktop->windowIds(), QStringList{kId});
}
