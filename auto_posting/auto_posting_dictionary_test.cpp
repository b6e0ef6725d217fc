// The missing partners and accounts dialog as the operator meets it: rows chosen and completed by
// keys, checked, saved one by one and locked, against a stand-in save and against the real server.

#include "auto_posting/auto_posting_dictionary.h"
#include "auto_posting/auto_posting_editor_elements.h"

#include "auto_posting/auto_posting_window_test_support.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Milliseconds, the upper limit given to QTest::qWaitFor. A wait returns as soon as its condition
// holds, so the full 15 seconds are spent only by a check that is about to fail.
constexpr int kWait = 15000;

// Saves by remembering the row; a row whose key is failKey is refused.
QCoro::Task<void> rememberRow(QVariantMap row, QStringList* saved, QString failKey)
{
    const QString key = row.contains(QStringLiteral("sifra")) ? row.value(QStringLiteral("sifra")).toString()
                                                              : row.value(QStringLiteral("pib")).toString();
    // The refusal comes before the append, so the list holds only the keys of rows whose save
    // ended without an error. The tests rely on that when they compare it.
    if (key == failKey)
        throw AppError(QStringLiteral("Šifra je zauzeta."));
    saved->append(key);
    co_return;
}

class DictionaryDialog : public ::testing::Test
{
protected:
    // Runs while the fixture's members still exist, so the dialog goes before the list its save
    // writes into. A test that has already deleted its dialog leaves the QPointer null, and
    // nothing is deleted twice.
    void TearDown() override
    {
        if (dialog)
            delete dialog.data();
    }
    AutoPostingDictionaryDialog* open(bool accounts, bool canAdd, const QList<QVariantMap>& rows, const QString& failKey = {})
    {
        // The save gets a plain pointer to the fixture's list, while the row and failKey are
        // passed by value. rememberRow is a coroutine, so its value parameters live in its own
        // frame and do not depend on the lambda's call still being there.
        QStringList* into = &saved;
        AutoPostingDictionaryDialog::SaveRow onSave = [into, failKey](QVariantMap row) { return rememberRow(std::move(row), into, failKey); };
        dialog = new AutoPostingDictionaryDialog(nullptr, accounts, canAdd, rows, onSave);
        // The spy is connected before the dialog is shown, so that even an immediate finish is
        // recorded. It replaces the previous one, which makes result() speak of the dialog opened
        // last; the saved list, in contrast, is not emptied here.
        results = std::make_unique<QSignalSpy>(dialog.data(), &QDialog::finished);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    // Waits for the button, gives it the focus and presses Space, as an operator without a mouse
    // would. An ASSERT that fails in here leaves only this helper, not the test that called it, so
    // the caller's next wait reports the failure too.
    void press(QPushButton* button)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled() && button->isVisible(); }, kWait));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
    // Empty while the dialog is still open, which lets a test tell "not answered" from Rejected
    // (0). Otherwise it is the code carried by the first finished signal.
    std::optional<int> result() const
    {
        if (!results || results->isEmpty())
            return std::nullopt;
        return results->first().first().toInt();
    }
    // Looks the column up by key, so the tests do not depend on the order of columns. For an
    // unknown key it returns a text naming it, and the comparison in the test then fails with a
    // readable reason.
    QString cell(int row, const QString& key) const
    {
        ZuvTable* grid = dialog->grid();
        for (int c = 0; c < grid->config().columns.size(); ++c)
            if (grid->config().columns[c].key == key)
                return grid->cellText(row, c);
        return QStringLiteral("<no column %1>").arg(key);
    }

    // Turns null by itself when the dialog is destroyed, which is why tests may delete the dialog
    // in the middle of a loop and open another.
    QPointer<AutoPostingDictionaryDialog> dialog;
    std::unique_ptr<QSignalSpy> results;
    QStringList saved;
};

// An account row with the columns the dialog works on. The empty default for fax stands for an
// analytics kind nobody has chosen yet; the name goes through UTF-8 because it may have Serbian
// letters.
QVariantMap account(const char* code, const char* name, const char* fax = "")
{
    return {{"sifra", code}, {"parent", ""}, {"naziv", QString::fromUtf8(name)}, {"fax", fax}};
}

// A partner row. pdv can be "D", "N", empty for no value, or "?" for a status that was not
// confirmed; bank accounts are not part of it, and the tests that need them insert "bank_accounts"
// themselves.
QVariantMap partner(const char* pib, const char* name, const QVariant& pdv = QString())
{
    return {{"pib", pib}, {"id", ""}, {"naziv", QString::fromUtf8(name)}, {"pdv", pdv}};
}

// Defaults are filled in as the dialog opens, before any save: an empty pdv is shown as "Da", an
// empty fax as kind 1, and with the right to add each row starts as chosen.
TEST_F(DictionaryDialog, EmptyValuesOpenAsVatPayerAndAnalyticsKindOne)
{
    open(false, true, {partner("101010104", "Partner A")});
    EXPECT_EQ(cell(0, "pdv"), "Da");
    EXPECT_EQ(cell(0, "add"), "Da");
    EXPECT_EQ(dialog->windowTitle(), "Dodavanje nepostojećih partnera");
    delete dialog.data();
    open(true, true, {account("5991", "Ostali rashodi")});
    EXPECT_EQ(cell(0, "fax"), "1 - Konto bez subanalitike (moguće OJ)");
    EXPECT_EQ(dialog->windowTitle(), "Dodavanje konta iz šema knjiženja");
}

// The keys start on the main button: Enter adds the chosen partners and goes on, it never cancels.
TEST_F(DictionaryDialog, EnterOnOpeningAddsTheChosenRowsAndGoesOn)
{
    // The row is complete, with name and VAT status, so Enter alone must be enough to save it.
    open(false, true, {partner("101010104", "Partner A", "D")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->mainButton(); }, kWait))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The key goes to whatever widget has the focus, not to the main button by name. Were the
    // focus on the cancel button, this would cancel and the checks below would fail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait)) << dialog->errorText().toStdString();
    EXPECT_EQ(result(), 1);
    EXPECT_EQ(saved.size(), 1);
}

// The first account has no name, which would be refused if it were chosen. Without the right to
// add, both rows open unchosen, so the main button goes on and no row is checked or saved.
TEST_F(DictionaryDialog, WithoutTheRightNothingIsChosenOrEditableAndTheMainButtonGoesOn)
{
    open(true, false, {account("5991", ""), account("5992", "Drugi")});
    EXPECT_EQ(cell(0, "add"), "Ne");
    EXPECT_EQ(cell(1, "add"), "Ne");
    // value_or(true) counts a missing answer as editable, so the check passes only when the grid's
    // configuration says no outright.
    EXPECT_FALSE(dialog->grid()->config().rowEditable(dialog->grid()->displayedRow(0)).value_or(true));
    // Space on a row does not tick it.
    dialog->grid()->setFocus();
    QTest::keyClick(dialog->grid(), Qt::Key_Space);
    // Lets a reaction queued by the Space key run first; otherwise an unchanged "Ne" could only
    // mean that nothing had been handled yet.
    QApplication::processEvents();
    EXPECT_EQ(cell(0, "add"), "Ne");
    QPushButton* main = test::buttonStarting(dialog, QStringLiteral("Nastavi bez dodavanja"));
    ASSERT_TRUE(main);
    press(main);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait));
    EXPECT_EQ(*result(), QDialog::Accepted);
    EXPECT_TRUE(saved.isEmpty());
}

// Each case opens its own dialog and presses the main button on rows that break one rule. The
// message must appear both in errorText() and on the visible label, nothing may reach the save,
// and the dialog must stay open.
TEST_F(DictionaryDialog, RefusalsComeBeforeAnythingIsSaved)
{
    struct Case
    {
        bool accounts;
        QList<QVariantMap> rows;
        QString message;
    };
    // Four accounts are one more than a partner row may carry. This row stands second in its case,
    // after a good one, so the empty saved list proves that all rows are checked before the first
    // is sent.
    QVariantMap fourBanks = partner("101010104", "Sa računima", "D");
    fourBanks.insert("bank_accounts", QStringList{"160-1-11", "160-2-22", "160-3-33", "160-4-44"});
    // Unlike an empty pdv, "?" is not replaced by "Da" on opening: the operator has to choose, and
    // until then the row is refused.
    QVariantMap unconfirmed = partner("101010105", "Bez statusa", "?");
    unconfirmed.insert("bank_accounts", QStringList{"160-5-55"});
    // A name of three spaces counts as no name. For accounts, the empty fax of the first case has
    // already become kind 1, so the missing name alone is refused there; the next two fail on a
    // kind outside 1 to 4 and on a name of 61 letters.
    const QList<Case> cases{
        {false, {partner("101010101", "Dobar"), fourBanks},
         "Partner 101010104 ima više od tri računa. Dopunite partnera u šifarniku i ponovite proveru; računi se ne odbacuju."},
        {false, {unconfirmed}, "NBS ne potvrđuje status PDV-a. Za partnera 101010105 izaberite Da ili Ne pre dodavanja."},
        {false, {partner("101010106", "   ")}, "Za svaki izabrani red unesite naziv."},
        {true, {account("5991", "")}, "Za svaki izabrani red unesite naziv i izaberite analitiku 1, 2, 3 ili 4."},
        {true, {account("5991", "Naziv", "7")}, "Za svaki izabrani red unesite naziv i izaberite analitiku 1, 2, 3 ili 4."},
        {true, {account("5991", QString(61, u'a').toUtf8().constData())},
         "Za svaki izabrani red unesite naziv i izaberite analitiku 1, 2, 3 ili 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        open(c.accounts, true, c.rows);
        press(dialog->mainButton());
        // Waits for the text and not for the dialog's answer, because a refusal gives no answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty(); }, kWait));
        EXPECT_EQ(dialog->errorText(), c.message);
        EXPECT_EQ(dialog->findChild<QLabel*>("autoPostingDictionaryError")->text(), c.message);
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_FALSE(result().has_value()) << "the dialog stays open";
        // Has to come before the next open(), which overwrites the pointer without deleting the
        // dialog it held.
        delete dialog.data();
    }
}

// A partner whose document gave no name: the name typed over its row is the one saved, and the
// dialog fits a 1366 × 768 screen, its buttons inside.
TEST_F(DictionaryDialog, ATypedPartnerNameIsTheOneSavedAndTheDialogFitsTheScreen)
{
    QStringList names;
    // This save is itself a coroutine and reaches names through its closure, so both the closure
    // and the list must live until the save has ended.
    AutoPostingDictionaryDialog::SaveRow onSave = [&names](QVariantMap row) -> QCoro::Task<void> {
        names.append(row.value(QStringLiteral("naziv")).toString());
        co_return;
    };
    // A plain window of the size of the small screen; the dialog is shown over it and measured
    // against it.
    QWidget screen;
    screen.resize(1366, 768);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    dialog = new AutoPostingDictionaryDialog(nullptr, false, true, {partner("108200006", "")}, onSave);
    std::optional<int> answer;
    // Has no captures: all it needs comes as parameters and is kept in the coroutine's frame, so
    // it can go on after the call below has returned. The answer is written through the pointer
    // once the dialog closes.
    const auto shown = [](QDialog* d, QWidget* over, std::optional<int>* into) -> QCoro::Task<void> { *into = co_await zuvExecDialog(d, over); };
    shown(dialog, &screen, &answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isVisible(); }, kWait));
    // mapTo needs the screen to be an ancestor of the dialog. The dialog was created without a
    // parent, so this relies on zuvExecDialog having placed it inside the screen.
    const QRect box(dialog->mapTo(&screen, QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(box)) << box.x() << ' ' << box.width();
    for (QPushButton* b : {dialog->mainButton(), test::buttonStarting(dialog, QStringLiteral("Otkaži"))})
        EXPECT_TRUE(QRect(QPoint(), dialog->size()).contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size()))) << b->text().toStdString();

    ZuvTable* grid = dialog->grid();
    // The dialog opens with the keys on its main button, so the table has to take them before
    // anything is typed.
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, kWait));
    // Typed over the row, no Enter first: the name's cell opens with what was typed.
    for (const QChar c : QStringLiteral("Agro Backa d.o.o."))
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    // The focus widget was asked for again at each letter, because the first one is typed into the
    // table and opens the cell's editor, which receives the rest.
    ASSERT_TRUE(grid->isRowEditing());
    EXPECT_EQ(grid->config().columns[grid->editColumn()].key, "naziv");
    test::saveScreenshot(&screen, QStringLiteral("auto_posting_dictionary_partner_named"));
    // Tab by Tab to the main button, and Enter there.
    for (int i = 0; i < 8 && QApplication::focusWidget() != dialog->mainButton(); ++i) {
        // At most eight steps, so a wrong tab order ends in a failed assertion and not in an
        // endless loop. Events are handled after each Tab so that leaving the open cell is done
        // before the next one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), dialog->mainButton());
    QTest::keyClick(dialog->mainButton(), Qt::Key_Return);
    // The dialog may be gone once it has answered, so its error text is read only if the pointer
    // still holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait)) << (dialog ? dialog->errorText().toStdString() : "");
    EXPECT_EQ(*answer, QDialog::Accepted);
    // Exactly one save, with the full text, although the row's editing was never ended with Enter.
    EXPECT_EQ(names, QStringList{QStringLiteral("Agro Backa d.o.o.")});
}

// The refused row is the middle one, so the third key in the saved list shows that a failure does
// not stop the rows after it.
TEST_F(DictionaryDialog, ASecondRowThatFailsLeavesTheOthersSavedAndLockedAndCancelThenGoesOn)
{
    open(false, true, {partner("101010101", "Prvi"), partner("101010102", "Drugi"), partner("101010103", "Treći")}, "101010102");
    press(dialog->mainButton());
    // Waits for the end of saving as well as for the text, so that the rows are not examined while
    // a save is still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty() && !dialog->isSaving(); }, kWait));
    EXPECT_EQ(saved, (QStringList{"101010101", "101010103"}));
    EXPECT_EQ(dialog->errorText(), "Neki redovi nisu sačuvani. Uspešni redovi su zaključani; možete ponoviti preostale.\n"
                                   "101010102:: Šifra je zauzeta.");
    EXPECT_FALSE(result().has_value());
    // The saved rows are locked and no longer chosen; the failed one stays chosen.
    const auto& rows = dialog->workingRows();
    EXPECT_TRUE(rows[0].value("saved").toBool());
    EXPECT_FALSE(rows[0].value("add").toBool());
    EXPECT_FALSE(rows[1].value("saved").toBool());
    EXPECT_TRUE(rows[1].value("add").toBool());
    // The two defaults are opposite on purpose: the saved row must be reported as locked and the
    // failed one as editable, and a missing answer fails either check.
    EXPECT_FALSE(dialog->grid()->config().rowEditable(dialog->grid()->displayedRow(0)).value_or(true));
    EXPECT_TRUE(dialog->grid()->config().rowEditable(dialog->grid()->displayedRow(1)).value_or(false));
    press(test::buttonStarting(dialog, QStringLiteral("Otkaži / zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait));
    EXPECT_EQ(*result(), QDialog::Accepted) << "rows were saved";
}

// The counterpart of closing after a partial save: the same button, with no row saved, gives
// Rejected. Esc on a chosen and complete account must do the same.
TEST_F(DictionaryDialog, CancelOrEscWithNothingSavedStops)
{
    open(false, true, {partner("101010101", "Prvi")});
    press(test::buttonStarting(dialog, QStringLiteral("Otkaži / zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait));
    EXPECT_EQ(*result(), QDialog::Rejected);
    // Drops the first dialog's answer, so the Rejected checked below can come only from the Esc.
    results.reset();
    open(true, true, {account("5991", "Naziv")});
    dialog->mainButton()->setFocus();
    // A push button that is not held down ignores Esc, so the key passes on to the dialog, which
    // treats it as reject().
    QTest::keyClick(dialog->mainButton(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait));
    EXPECT_EQ(*result(), QDialog::Rejected);
    EXPECT_TRUE(saved.isEmpty());
}

// The account has no name and would be refused if chosen. Accepted with nothing saved therefore
// shows that rows without a tick are neither checked nor sent.
TEST_F(DictionaryDialog, SpaceClearsARowsChoiceAndNothingChosenGoesOnWithoutSaving)
{
    open(true, true, {account("5991", "")});
    dialog->grid()->setFocus();
    QTest::keyClick(dialog->grid(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(0, "add") == u"Ne"; }, kWait));
    press(dialog->mainButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result().has_value(); }, kWait));
    EXPECT_EQ(*result(), QDialog::Accepted);
    EXPECT_TRUE(saved.isEmpty());
}

// Each case gives the field to click, the object name its menu must have, the position of the item
// to take, and then both forms of the result: the code kept in the row and the label shown in the
// cell.
TEST_F(DictionaryDialog, AClickOnAChoiceCellOpensItsMenuAndTheChosenCodeIsWrittenIntoTheRow)
{
    struct Case
    {
        bool accounts;
        QVariantMap row;
        QString field;
        QString menuName;
        bool wide;
        int item;
        QString code;
        QString label;
    };
    // Menu positions count from 0 and analytics codes from 1, so item 2 writes "3". In the VAT
    // menu "Da" comes first, so item 1 writes "N". Both differ from the values the rows open with,
    // "1" and "Da".
    const QList<Case> cases{
        {true, account("5991", "Naziv"), "fax", "analytics:5991", true, 2, "3", "3 - Konto bez subanalitike (isključene OJ)"},
        {false, partner("101010101", "Prvi"), "pdv", "partner-pdv:101010101:", false, 1, "N", "Ne"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        open(c.accounts, true, {c.row});
        ZuvTable* grid = dialog->grid();
        // Stays -1 when the column is missing, and the assertion then stops the test before a cell
        // is asked for at a wrong position.
        int column = -1;
        for (int i = 0; i < grid->config().columns.size(); ++i)
            if (grid->config().columns[i].key == c.field)
                column = i;
        ASSERT_GE(column, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, column).center());
        // Assigned inside the wait: the choice object has to exist and also have its menu open
        // before the menu is used.
        AutoPostingChoiceMenu* choice = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (choice = grid->findChild<AutoPostingChoiceMenu*>(c.menuName)) != nullptr && choice->openMenu(); }, kWait));
        QMenu* menu = choice->openMenu();
        // Checks both directions: the menu with the long analytics labels must be at least 400
        // pixels wide, the one with "Da" and "Ne" narrower than that.
        EXPECT_EQ(menu->width() >= 400, c.wide) << menu->width();
        // Triggering an action from code does not close its menu as a click would, hence the
        // close() that follows.
        menu->actions().at(c.item)->trigger();
        menu->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->workingRows()[0].value(c.field).toString() == c.code; }, kWait));
        EXPECT_EQ(cell(0, c.field), c.label);
        delete dialog.data();
    }
}

} // namespace

namespace {

// The same dialog reached through provisionAutoPostingDictionaryRows, with the server and the
// window of the base suite, so that a confirmed row really goes through the code-list service.
class DictionaryDialogServer : public test::AutoPostingServerSuite
{
};

// Started without being awaited, so it hands its outcome over through pointers, which must outlive
// it. done is set last, after either the answer or the error text, so a test that sees it true can
// read the other two.
QCoro::Task<void> provision(QWidget* context, AppSession session, QList<QVariantMap> rows, bool* done, bool* confirmed, QString* failure)
{
    try {
        *confirmed = co_await provisionAutoPostingDictionaryRows(context, session, rows, true);
    } catch (const AppError& e) {
        *failure = e.message();
    }
    *done = true;
}

// An account whose parents give no name could never be added: the operator types the name,
// chooses the analytics kind by its code, confirms, and the chart holds it.
TEST_F(DictionaryDialogServer, AnAccountWithoutANameFromItsParentIsNamedChosenAndAddedToTheChart)
{
    const AppSession s = session(QStringLiteral("RFx"));
    const auto closeLocal = test::openLocalDatabase(s);
    // The server's own year database, read directly. The account must be missing from it at first,
    // or finding it at the end would prove nothing.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    ASSERT_TRUE(year.query(QStringLiteral("SELECT sifra FROM s_kp WHERE sifra = '5991'")).isEmpty());

    bool done = false;
    bool confirmed = false;
    QString failure;
    // The returned task is dropped and the coroutine goes on as the waits below run the event
    // loop.
    provision(m_window.get(), s, {{{"sifra", "5991"}, {"parent", ""}, {"naziv", ""}, {"fax", ""}}}, &done, &confirmed, &failure);
    QPointer<AutoPostingDictionaryDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = qobject_cast<AutoPostingDictionaryDialog*>(test::shownDialogNamed("autoPostingDictionaryDialog"))) != nullptr; },
        kWait))
        << failure.toStdString();
    QPushButton* main = dialog->mainButton();
    EXPECT_EQ(main->text(), "Dodaj izabrane i nastavi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isEnabled() && main->isVisible(); }, kWait));

    // Confirmed as it came, it is refused and the dialog stays.
    main->setFocus();
    // The empty fax has opened as kind 1, so it is the missing name that is refused here.
    QTest::keyClick(main, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty(); }, kWait));
    EXPECT_EQ(dialog->errorText(), "Za svaki izabrani red unesite naziv i izaberite analitiku 1, 2, 3 ili 4.");

    // Enter opens the row at its name; the name, then "2" on the analytics kind ends the row.
    ZuvTable* grid = dialog->grid();
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, kWait));
    QTest::keyClick(grid, Qt::Key_Return);
    // The editor must be visible, not merely created, because the next keys go to whichever widget
    // has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isRowEditing() && grid->cellEditor() && grid->cellEditor()->isVisible(); }, kWait));
    EXPECT_EQ(grid->config().columns[grid->editColumn()].key, "naziv");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ostali poslovni rashodi"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter on the name does not end the row: it moves the editing on to the analytics kind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isRowEditing() && grid->config().columns[grid->editColumn()].key == u"fax"; }, kWait));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    // A single "2" both picks the kind and ends the row. The wait also covers the table's own work
    // after the edit, before the working rows are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isRowEditing() && !grid->isBusy(); }, kWait)) << grid->errorText().toStdString();
    ASSERT_EQ(dialog->workingRows().size(), 1);
    EXPECT_EQ(dialog->workingRows()[0].value("naziv").toString(), "Ostali poslovni rashodi");
    EXPECT_EQ(dialog->workingRows()[0].value("fax").toString(), "2");
    EXPECT_EQ(grid->cellText(0, 4), "2 - Konto sa subanalitikom (moguće OJ)");
    test::saveScreenshot(dialog, QStringLiteral("auto_posting_dictionary_accounts"));

    main->setFocus();
    QTest::keyClick(main, Qt::Key_Space);
    // Waits for the whole provisioning and not just for the dialog to close, since the local copy
    // read at the end is brought up to date outside the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait))
        << (dialog ? (dialog->errorText() + QString::fromLatin1(dialog->isSaving() ? " saving" : " idle")).toStdString() : std::string("closed"));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(confirmed);
    const QList<QStringList> stored = year.query(QStringLiteral("SELECT naziv, fax FROM s_kp WHERE sifra = '5991'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].trimmed(), "Ostali poslovni rashodi");
    EXPECT_EQ(stored[0][1].trimmed(), "2");
    // The workstation's copy of the chart has it too.
    const QList<QVariantMap> local =
        SifarnikRepository(s).loadRows(QStringLiteral("s_kp"), QStringLiteral("sifra = ?"), {QStringLiteral("5991")}).result();
    // Read from the local copy, not from the server: a row here shows that synchronising had
    // finished by the time provisioning answered.
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(local[0].value(QStringLiteral("naziv")).toString().trimmed(), "Ostali poslovni rashodi");
}

// The partner form of provision above: it differs only in passing false for accounts, and the same
// order of writing the outcome holds.
QCoro::Task<void> provisionPartners(QWidget* context, AppSession session, QList<QVariantMap> rows, bool* done, bool* confirmed,
                                    QString* failure)
{
    try {
        *confirmed = co_await provisionAutoPostingDictionaryRows(context, session, rows, false);
    } catch (const AppError& e) {
        *failure = e.message();
    }
    *done = true;
}

// The missing partners of a posting, as the posting asks for them: once the dialog has settled the
// keys are on "Dodaj izabrane i nastavi", never on "Otkaži / zatvori", so Enter adds the partner and
// the posting goes on.
TEST_F(DictionaryDialogServer, TheMissingPartnersDialogStartsOnItsMainButtonAndEnterGoesOn)
{
    const AppSession s = session(QStringLiteral("RFx"));
    const auto closeLocal = test::openLocalDatabase(s);
    bool done = false;
    bool confirmed = false;
    QString failure;
    // The partner comes with a name and a VAT status, so nothing has to be completed and the first
    // Enter can be accepted.
    provisionPartners(m_window.get(), s, {partner("108200013", "Novi dobavljač", "D")}, &done, &confirmed, &failure);
    QPointer<AutoPostingDictionaryDialog> dialog;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = qobject_cast<AutoPostingDictionaryDialog*>(test::shownDialogNamed("autoPostingDictionaryDialog"))) != nullptr; },
        kWait))
        << failure.toStdString();
    EXPECT_EQ(dialog->windowTitle(), "Dodavanje nepostojećih partnera");
    QPushButton* main = dialog->mainButton();
    EXPECT_EQ(main->text(), "Dodaj izabrane i nastavi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == main; }, kWait))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Whatever the dialog's first frames do, the keys stay there.
    test::settle();
    // Checked a second time after settling, because a focus that is right once can still be moved
    // by later layout or activation events.
    ASSERT_EQ(QApplication::focusWidget(), main) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    test::saveScreenshot(dialog, QStringLiteral("auto_posting_missing_partners_opening"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWait)) << (dialog ? dialog->errorText().toStdString() : std::string("closed"));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(confirmed) << "the posting goes on";
}

} // namespace
