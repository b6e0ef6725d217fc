// The calculation's question by keys: its two buttons in order, the first focus on the default's
// button, Enter answering the focused one and Escape answering no.
#include "vat/pdv_question_dialog.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "vat/pdv_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Each case opens the dialog, checks the button order and the first focus, then sends one key to
// the focused button. The third and fifth cases differ only in the key: with "Da" focused, Return
// gives true and Escape false, so Escape does not follow the focus.
TEST(PdvQuestionDialogTest, TheConfigurationQuestionOffersItsOwnPairAndEachAnswersByKeys)
{
    const std::unique_ptr<QWidget> window = test::shownWindow();
    const struct
    {
        const char* question;
        bool defaultYes;
        Qt::Key key;
        const char* first;
        const char* second;
        const char* focused;
        bool answer;
    } cases[] = {
        {"PDV konfiguracija PDV07.INI nije pronađena. Koristiti podrazumevane parametre?", false, Qt::Key_Return, "Odustani",
         "Koristi podrazumevane parametre", "Odustani", false},
        {"PDV konfiguracija PDV07.INI nije pronađena. Koristiti podrazumevane parametre?", false, Qt::Key_Escape, "Odustani",
         "Koristi podrazumevane parametre", "Odustani", false},
        {"Izrada izvestaja ?", true, Qt::Key_Return, "Ne", "Da", "Da", true},
        {"Izrada izvestaja ?", false, Qt::Key_Return, "Ne", "Da", "Ne", false},
        {"Izrada izvestaja ?", true, Qt::Key_Escape, "Ne", "Da", "Da", false},
    };
    for (const auto& c : cases) {
        std::optional<bool> answered;
        // The lambda captures nothing and takes its data as parameters, which are copied into the
        // coroutine frame; captures would be gone with the temporary lambda once the coroutine
        // suspends. The answer arrives through out, so answered stays empty while the dialog is
        // open.
        [](QWidget* parent, QString question, bool yes, std::optional<bool>* out) -> QCoro::Task<void> {
            QCoro::Task<bool> asking = showPdvQuestionDialog(parent, question, yes);
            *out = co_await std::move(asking);
        }(window.get(), s(c.question), c.defaultYes, &answered);
        ZuvConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(pdv_test::waitUntil([&] {
            // Reset on each poll, so a dialog found earlier does not linger. Hidden dialogs are
            // passed over, and the focus must already be on a button inside the dialog, because
            // the key goes to the focus widget.
            dialog = nullptr;
            for (ZuvConfirmDialog* d : window->findChildren<ZuvConfirmDialog*>(s("pdv-question")))
                if (d->isVisible())
                    dialog = d;
            return dialog && qobject_cast<QAbstractButton*>(QApplication::focusWidget())
                   && dialog->isAncestorOf(QApplication::focusWidget());
        })) << c.question;
        const QList<QAbstractButton*> buttons = dialog->actions();
        ASSERT_EQ(buttons.size(), 2) << c.question;
        EXPECT_EQ(buttons[0]->text(), s(c.first));
        EXPECT_EQ(buttons[1]->text(), s(c.second));
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << c.question;
        EXPECT_EQ(focused->text(), s(c.focused)) << c.question;
        // The dialog may be deleted as it closes, and QPointer then turns null.
        QPointer<ZuvConfirmDialog> held(dialog);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        ASSERT_TRUE(pdv_test::waitUntil([&] { return answered.has_value(); })) << c.question;
        EXPECT_EQ(*answered, c.answer) << c.question << " / key " << int(c.key);
        // Waiting for the dialog to go keeps the next case from finding this one by the same
        // object name.
        ASSERT_TRUE(pdv_test::waitUntil([&] { return !held || !held->isVisible(); }));
    }
}

} // namespace
