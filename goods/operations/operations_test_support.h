#pragma once

// The fixture of the goods operations' tests: the real zuv_server with its demo firm, a session of
// operator 00 on it, and a shown window whose dialogs the tests read.

#include "goods/operations/zuv_business_operations.h"
#include "goods/robno_services.h"
#include "reports/screens/zuv_report_parameters.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>

namespace zuv::test {

class OperationsTest : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        folders = std::make_unique<TempFolders>();
        window = shownWindow();
        button = new QPushButton(QStringLiteral("Meni"), window.get());
        button->show();
        button->setFocus();
        settle();
    }

    static AppSession session() { return demoSession(); }
    // Gives the window the document page's item operations, as the program gives every window.
    void giveItemOperations() { (new ZuvServices(window.get()))->provide(RobnoServices{.items = zuvRobItemOperations()}); }
    // Lets the event loop and the server's replies run until done() holds, for at most 60 s (a loaded
    // machine runs many such servers side by side).
    template <typename Done>
    static bool waitFor(Done done)
    {
        return QTest::qWaitFor(done, 60000);
    }
    // The topmost dialog of the window once it shows a Widget, else null. The dialogs place their
    // first focus after their first frame: a key sent before it goes to the window below.
    template <typename Widget>
    Widget* shownDialog() const
    {
        Widget* d = nullptr;
        waitFor([&] { return (d = dialogContent<Widget>(window.get())) != nullptr; });
        if (d)
            waitFor([&] { return d->isAncestorOf(QApplication::focusWidget()) || d == QApplication::focusWidget(); });
        return d;
    }
    // The text of the button that has the focus, or a note that none has it.
    static QString focusedButtonText()
    {
        const auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QStringLiteral("(no button has the focus)");
    }

    // The operation form on top of the window once its resolver has answered and it may be accepted.
    ZuvReportParameters* readyForm() const
    {
        ZuvReportParameters* form = nullptr;
        const auto ready = [&] {
            form = dialogContent<ZuvReportParameters>(window.get());
            return form && form->acceptButton()->isEnabled();
        };
        // The form starts its opening resolve from the event loop once it is made: the first look
        // may come before that, so the queued start runs before the look that counts.
        waitFor([&] { return dialogContent<ZuvReportParameters>(window.get()) != nullptr; });
        runQueuedWork();
        waitFor(ready);
        return form;
    }
    // Replaces a text field's value the way the operator does: focus, select all, type.
    static void typeInto(ZuvReportParameters* form, const QString& name, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(form->input(name));
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        test::settle();
    }

    static QString textOf(ZuvConfirmDialog* d) { return d->findChild<QLabel*>(QStringLiteral("zuvDialogText"))->text(); }

    // Preferences and local databases of this test alone: test programs run side by side.
    std::unique_ptr<TempFolders> folders;
    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
};

} // namespace zuv::test
