// The payment options dialog by keys: its help, its fields per target, its defaults, and its fit in
// a narrow window.
#include "fiscal/sales_import/fiscal_payment_settings.h"

#include "fiscal/sales_import/fiscal_sales_import_dialog.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "goods/rob_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/help/zuv_help.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::waitUntil;

// The dialog on the import's default options, shown over a window of its own.
struct ShownSettings
{
    ShownSettings()
    {
        window.resize(900, 700);
        window.show();
        dialog = new FiscalPaymentSettings(FiscalSalesOptions().values(), &window);
        dialog->show();
    }
    // Declared first, so the folders exist before the constructor's body reads the options and go
    // only after the window has been destroyed.
    test::TempFolders folders;
    QWidget window;
    // A child of window, so a test that leaves early at a failed ASSERT still frees it. Deleting
    // it in a test also takes it off the window's children, so it is not deleted twice.
    FiscalPaymentSettings* dialog = nullptr;
};

// Goes from the look of the dialog to its help: the order of the actions, the fit of the lists,
// the topic found from a widget inside, and last the F1 key.
TEST(FiscalPaymentSettings, StandsInItsOwnHelpScopeWithThePaymentsText)
{
    ShownSettings shown;
    FiscalPaymentSettings* dialog = shown.dialog;
    test::settle();
    test::saveScreenshot(dialog, QStringLiteral("fiscal_payment_settings"));
    // The actions read "Podrazumevano", "Odustani", "Sačuvaj" from left to right.
    QList<QPushButton*> actions;
    // findChildren() also returns buttons that are not on screen; only visible ones count as
    // actions.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible())
            actions.append(b);
    // Sorted by where the buttons really stand, since the order of creation proves nothing about
    // the layout. mapTo() brings each position into the dialog's coordinates, so buttons with
    // different parents can be compared.
    std::sort(actions.begin(), actions.end(),
              [&](QPushButton* a, QPushButton* b) { return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x(); });
    QStringList order;
    for (QPushButton* b : actions)
        order.append(b->text());
    EXPECT_EQ(order, (QStringList{"Podrazumevano", "Odustani", "Sačuvaj"}));
    // The choices stand in a scrolling box 620 wide, whole on this screen: no bar, every list in sight.
    auto* choices = dialog->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(choices, nullptr);
    EXPECT_TRUE(choices->isAncestorOf(dialog->targetList()));
    // 620 is set as a minimum, so the layout may make the body wider.
    EXPECT_GE(choices->widget()->width(), 620);
    EXPECT_FALSE(choices->verticalScrollBar()->isVisible());
    for (QComboBox* list : dialog->findChildren<QComboBox*>()) {
        // A list can lie within the dialog's frame and still be scrolled out of sight, so it is
        // checked against the viewport as well as the dialog.
        EXPECT_TRUE(choices->viewport()->rect().contains(QRect(list->mapTo(choices->viewport(), QPoint()), list->size())));
        EXPECT_TRUE(dialog->rect().contains(QRect(list->mapTo(dialog, QPoint()), list->size())));
    }
    // Looked up from a child widget, which shows that the scope set on the dialog covers what
    // stands inside it.
    const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(dialog->targetList());
    ASSERT_TRUE(topic.has_value());
    EXPECT_EQ(topic->id(), "eknjizenje.fiscal_sales.payments");
    EXPECT_EQ(topic->title(), "RI-ZUZ — Prenos opcija plaćanja");
    EXPECT_EQ(ZuvHelp::text(topic->id()), fiscalPaymentSettingsHelpText());
    // F1 stays the dialog's own: its help comes, the shared window does not.
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog->targetList(), Qt::Key_F1);
    ASSERT_TRUE(waitUntil([&] {
        QDialog* own = dialog->findChild<QDialog*>(QStringLiteral("fiscalPaymentSettingsHelp"));
        return own && own->isVisible();
    }));
    // Checked only once the dialog's own help is up: the key has been handled by then, so a
    // missing shared window is not just a matter of timing.
    EXPECT_EQ(dialog->findChild<QDialog*>(QStringLiteral("zuvHelpWindow")), nullptr);
    delete dialog;
}

TEST(FiscalPaymentSettings, F1OpensTheHelpAndEnterClosesIt)
{
    ShownSettings shown;
    FiscalPaymentSettings* dialog = shown.dialog;
    // Shortcuts fire only in the active window, so the dialog is made active before F1 is sent.
    QApplication::setActiveWindow(dialog);
    EXPECT_EQ(dialog->helpButton()->toolTip(), "Help (F1)");
    QTest::keyClick(dialog->targetList(), Qt::Key_F1);
    QDialog* help = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        help = dialog->findChild<QDialog*>(QStringLiteral("fiscalPaymentSettingsHelp"));
        return help && help->isVisible();
    }));
    EXPECT_EQ(help->windowTitle(), "Help — Prenos opcija plaćanja");
    const QString text = help->findChild<QPlainTextEdit*>()->toPlainText();
    // The blank line after the title comes from two breaks, the entry's own and the one join()
    // adds. The ODREDIŠTE heading below has a single break after it, because heading and text
    // share one entry.
    EXPECT_TRUE(text.startsWith(u"PRENOS OPCIJA PLAĆANJA\n\nUključite „Prenesi opcije plaćanja“")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"iznosa.\n\nMAPIRANJE\nZa svaki način plaćanja")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"ODREDIŠTE\n„Na nivou dokumenta - zaglavlja“ upisuje iznose na dokument prodaje, u UNOS.NKP_1 do NKP_7.\n„Na nivou"));
    EXPECT_TRUE(text.endsWith(u"struktura baze se ne menja.\n"));
    test::saveScreenshot(help, QStringLiteral("fiscal_payment_settings_help"));
    // Enter presses its one button, "Zatvori".
    QTest::keyClick(help, Qt::Key_Return);
    // The help is looked up afresh on each turn, as the help pointer must not be used once the
    // closed dialog has deleted itself.
    EXPECT_TRUE(waitUntil([&] { return !dialog->findChild<QDialog*>(QStringLiteral("fiscalPaymentSettingsHelp")); }));
    // The Enter that closed the help must not also press the default button of the settings.
    EXPECT_TRUE(dialog->isVisible());
    delete dialog;
}

// Works on the state alone, with no window shown: the dialog has no parent and the setters are
// called directly.
TEST(FiscalPaymentSettings, TheItemsTakeThreeFieldsAndTheDefaultsComeBack)
{
    test::TempFolders folders;
    FiscalSalesOptions options;
    options.set("payment_target", "UNOS");
    options.set("payment_mapping", ZuvJsonMap().set("Card", 5).set("Cash", 2));
    FiscalPaymentSettings dialog(options.values());
    // Seven fields and "Ne prenosi".
    EXPECT_EQ(dialog.optionList("Card")->count(), 8);
    EXPECT_EQ(dialog.optionList("Card")->currentText(), "NKP_5");
    dialog.setTarget("UNOS_S");
    // Card had field 5, which the items do not have, so it falls to 0; Cash keeps its 2.
    EXPECT_EQ(dialog.field("Card"), 0);
    EXPECT_EQ(dialog.field("Cash"), 2);
    EXPECT_EQ(dialog.optionList("Card")->count(), 4);
    EXPECT_EQ(dialog.optionList("Card")->currentText(), "Ne prenosi");
    dialog.setDefaults();
    // The compact text also fixes the order of the keys. Cash is gone from it, which shows that
    // the defaults replace the mapping and are not laid over it.
    EXPECT_EQ(zuvCompactJson(dialog.result()), QByteArray(R"({"payment_target":"UNOS_S","payment_mapping":{"Check":1,"Card":2}})"));
}

// The settings as the import opens them: a field changed by keys and saved with Enter is the call's
// answer; Esc answers nothing.
// At 640 the dialog stands whole in the window, every list and button whole inside it.
TEST(FiscalPaymentSettings, StandsWholeInANarrowWindow)
{
    test::TempFolders folders;
    QWidget window;
    // Takes the narrow branch of the width rule: 640 - 80 is 560 before margins and bar are taken
    // off, already less than 620.
    window.resize(640, 600);
    window.show();
    // The test is no coroutine, so it keeps the task and lets the event loop run until the task is
    // ready.
    QCoro::Task<std::optional<ZuvJsonMap>> choosing = showFiscalPaymentSettings(&window, FiscalSalesOptions().values());
    FiscalPaymentSettings* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<FiscalPaymentSettings*>()) && dialog->isVisible(); }));
    QApplication::processEvents();
    const QRect inWindow(dialog->mapTo(&window, QPoint()), dialog->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // Only visible buttons and lists are measured, the controls the user has to reach.
        if (!w->isVisible() || !(qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w)))
            continue;
        const QRect shown(w->mapTo(dialog, QPoint()), w->size());
        EXPECT_TRUE(dialog->rect().contains(shown)) << w->metaObject()->className() << " " << shown.right() << " > " << dialog->width();
    }
    test::saveScreenshot(&window, QStringLiteral("fiscal_payment_settings_640"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(choosing.isReady()); }));
    EXPECT_FALSE(test::runTask(std::move(choosing)).has_value());
}

// Saves one change with Enter, then makes the same change twice more and leaves by Escape and by
// the cancel button.
TEST(FiscalPaymentSettings, EnterSavesAChoiceMadeByKeysAndEscapeAnswersNothing)
{
    test::TempFolders folders;
    QWidget window;
    window.resize(900, 700);
    window.show();
    FiscalSalesOptions options;
    options.set("payment_target", "UNOS");
    options.set("payment_mapping", ZuvJsonMap().set("Card", 5));
    // Only a visible dialog counts: one from an earlier round may be closed and still waiting for
    // its deletion.
    const auto shown = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<FiscalPaymentSettings*>(w); d && d->isVisible())
                return d;
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<FiscalPaymentSettings*>(nullptr);
    };

    QCoro::Task<std::optional<ZuvJsonMap>> saving = showFiscalPaymentSettings(&window, options.values());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != nullptr; }));
    FiscalPaymentSettings* dialog = shown();
    QApplication::setActiveWindow(dialog);
    QComboBox* card = dialog->optionList("Card");
    card->setFocus();
    // On a closed combo box, Down goes to the next entry and emits activated just as a click does,
    // so m_mapping takes 6.
    QTest::keyClick(card, Qt::Key_Down);
    EXPECT_EQ(card->currentText(), "NKP_6");
    // The list has no use for Return, so it goes on to the dialog, whose default button saves.
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(saving.isReady()); }));
    const std::optional<ZuvJsonMap> saved = test::runTask(std::move(saving));
    ASSERT_TRUE(saved.has_value());
    // Options that were neither given nor picked get no entry, so Card stands alone.
    EXPECT_EQ(zuvCompactJson(*saved), QByteArray(R"({"payment_target":"UNOS","payment_mapping":{"Card":6}})"));

    // Esc, and Enter on "Odustani" when it has the focus, answer nothing.
    for (const bool byButton : {false, true}) {
        QCoro::Task<std::optional<ZuvJsonMap>> leaving = showFiscalPaymentSettings(&window, options.values());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != nullptr; }));
        dialog = shown();
        QApplication::setActiveWindow(dialog);
        QComboBox* list = dialog->optionList("Card");
        list->setFocus();
        // A change is made first, so the empty answer shows that it was dropped and not that there
        // was nothing to save.
        QTest::keyClick(list, Qt::Key_Down);
        if (byButton) {
            QPushButton* cancel = nullptr;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                cancel = b->text() == u"Odustani" ? b : cancel;
            ASSERT_NE(cancel, nullptr);
            cancel->setFocus();
            // The focused button takes Enter ahead of the default "Sačuvaj".
            QTest::keyClick(cancel, Qt::Key_Return);
        } else {
            QTest::keyClick(list, Qt::Key_Escape);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(leaving.isReady()); }));
        EXPECT_FALSE(test::runTask(std::move(leaving)).has_value()) << byButton;
    }
}

} // namespace
} // namespace zuv
