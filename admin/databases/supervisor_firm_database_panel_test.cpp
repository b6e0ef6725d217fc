// "Baza podataka" worked by keys on real widgets against the real zuv_server: a new year opened with
// its code lists, a copy into a year that has them refused with its tables, the goods and finance
// opening balances, the deletions, and a firm of another owner refused by the server.

#include "admin/console/supervisor_firm_dialog.h"
#include "admin/databases/supervisor_firm_database_panel.h"
#include "admin/data/zuv_database_dialog.h"
#include "admin/data/zuv_database_dialog_test_support.h"

#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_wait_state.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include "ui/widgets/zuv_elided_combo_box.h"
#include <QScrollBar>
#include <QScrollArea>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;
using zuv::admin::test::topmostButton;

namespace {

// The tests share one server and its data, so a year made by one test is still there for the next.
// Each test therefore prepares the rows it depends on. The window, the panel and the list of busy
// reports belong to the single test.
class DatabasePanel : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        // The window has to be active before any test sends keys: Qt gives a widget keyboard focus
        // only in the active window, and the helpers below wait for hasFocus(). A failed assertion
        // here keeps the test body from running.
        ZuvWidgetRules::ensureInstalled();
        m_window.resize(1400, 900);
        new QVBoxLayout(&m_window);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_token = login();
    }
    void TearDown() override
    {
        // Dialogs that a failed test left open are finished while the panel that opened them still
        // exists. The panel goes next, and processEvents() then runs what both of them queued,
        // before the window is destroyed.
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        delete m_panel;
        QCoreApplication::processEvents();
    }
    // `url`: the server's address as the panel is given it (a gate's in front of it), else its own.
    SupervisorFirmDatabasePanel* open(const QString& firmId = ZuvServerProcess::demoFirmId(), const QString& apl = QStringLiteral("orfRFC"),
                                      const QString& url = {})
    {
        // A test may open a second panel. Clearing here makes the list hold the reports made from
        // this opening on.
        m_busyReports.clear();
        const QString address = url.isEmpty() ? s_server->url() : url;
        m_panel = new SupervisorFirmDatabasePanel(server::ApiClient(address), address, m_token,
                                                  QJsonObject{{"firm_id", firmId}, {"naziv", "Demo firma d.o.o."}}, apl,
                                                  [this](bool busy) { m_busyReports.append(busy); }, &m_window);
        m_window.layout()->addWidget(m_panel);
        // A layout shows its new widget only on a later turn of the loop, and the load can end
        // before that: a key sent to a button not yet shown would press nothing.
        m_panel->show();
        // EXPECT instead of ASSERT, because the gtest ASSERT macros return without a value and
        // cannot stand in a function that returns a pointer. After a timeout the caller still gets
        // the panel, with the failure recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_panel->loading(); }, 60000));
        return m_panel;
    }
    // The year 2027 with the code lists of 2026, whatever ran before.
    void ensureNextYear()
    {
        const server::ApiClient api(s_server->url());
        // The years are asked of the server and not of a panel, so this can run before any panel
        // exists. A 2027 that is already listed is taken as it stands, with nothing copied into it
        // again.
        const QJsonArray years = api.firmDatabaseInfo(ZuvServerProcess::demoFirmId(), m_token).result().value("years").toArray();
        if (years.contains(QJsonValue("2027")))
            return;
        // Both calls are waited for in turn: the copy writes into the database that the first call
        // creates, so it must not start earlier.
        api.adminCreateFirmDatabase("2027", ZuvServerProcess::demoFirmId(), m_token).waitForFinished();
        api.adminCopyPreviousYearDictionaries(ZuvServerProcess::demoFirmId(), "2027", m_token).waitForFinished();
    }
    // Polls the window's descendants until a visible one has the given object name, and returns
    // null with a recorded failure after 60 seconds. Callers check the pointer before using it.
    template <typename T = ZuvConfirmDialog>
    T* waitFor(const char* name)
    {
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The visibility test passes over a closed dialog of the same name that is still a
            // child of the window. Without it, a second run of an operation could pick up the
            // dialog of the first.
            for (T* w : m_window.findChildren<T*>()) {
                if (w->isVisible() && w->objectName() == QLatin1String(name))
                    found = w;
            }
            return found != nullptr;
        }, 60000)) << name; // a transfer of a year's balances on a loaded machine
        return found;
    }
    // Searches the whole window by object name, hidden widgets included, and gives null when there
    // is no match. With two panels in the window, the name alone would not tell which one's button
    // comes back.
    template <typename T = QPushButton>
    T* child(const char* name)
    {
        return m_window.findChild<T*>(QString::fromLatin1(name));
    }
    // Enter on a button, as the user presses it.
    static void press(QWidget* button)
    {
        // The button must not be null. It is waited for because an operation that has just ended
        // may still have it disabled. An ASSERT that fails in this helper leaves the helper only,
        // and the test goes on with its next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 5000)) << button->objectName().toStdString();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000)) << button->objectName().toStdString();
        QTest::keyClick(button, Qt::Key_Return);
    }
    // Enter on the focused action of a dialog.
    static void enter(ZuvConfirmDialog* dialog)
    {
        // A dialog gets the keyboard on a later turn of the event loop, so the focus is first
        // awaited inside it, then on a push button. Return sent earlier would go to whatever had
        // the focus before, such as the button that opened the dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()); }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Collects the visible labels only, one after another with a line break between them. Texts of
    // buttons, check boxes and edit fields are not in the result and have to be checked on their
    // own widgets.
    static QString shownText(QWidget* dialog)
    {
        QStringList texts;
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (l->isVisible())
                texts.append(l->text());
        }
        return texts.join(u'\n');
    }
    // Reaches the year by arrow keys, so the drop-down's link to the panel is tested too. With the
    // entries 2025, 2026, 2027 and 2025 current, 2027 takes two presses of Down: index 0 is below
    // 2, then 1 is below 2.
    void chooseYear(const QString& year)
    {
        QComboBox* years = child<QComboBox>("databaseYear");
        years->setFocus();
        // The loop ends on the panel's selected year and not on the drop-down's index. A year
        // missing from the list gives findText() of -1, so Up is pressed until the bound of ten,
        // and the assertion below then fails instead of the loop running forever.
        for (int i = 0; i < 10 && m_panel->selectedYear() != year; ++i)
            QTest::keyClick(years, years->currentIndex() < years->findText(year) ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(m_panel->selectedYear(), year);
    }
    // "Prenos P.S. – Finansijsko" of 2026 opened by Enter, once it can be submitted; null when not.
    QFrame* openFinanceTransfer()
    {
        // 2027 has to exist before the panel opens, because the panel reads the years when it
        // loads, and the transfer out of 2026 needs a later year to go into.
        ensureNextYear();
        open();
        chooseYear("2026");
        press(child("databasePsFinance"));
        auto* dialog = waitFor<QFrame>("psTransferDialog");
        // waitFor() has already recorded the failure. The early return keeps the lookup of the
        // submit button from using a null dialog.
        if (!dialog)
            return nullptr;
        auto* submit = dialog->findChild<QPushButton*>("psSubmit");
        const bool ready = QTest::qWaitFor([&] { return submit->isEnabled(); }, 10000);
        EXPECT_TRUE(ready) << "the transfer cannot be submitted";
        return ready ? dialog : nullptr;
    }
    // The console's firm dialog of the demo firm, on its tab "Baza podataka" chosen by Enter.
    void openFirmDialogOnDatabaseTab(std::optional<QCoro::Task<bool>>& running, SupervisorFirmDialog*& dialog)
    {
        // The task is stored with the caller, who later learns from isReady() that the dialog has
        // ended. Results come back through reference parameters because the ASSERT macros need a
        // void function.
        running.emplace(showSupervisorFirmDialog(&m_window, server::ApiClient(s_server->url()), m_token, ZuvServerProcess::demoUserId(),
                                                 QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", "Demo"}}, {}, {},
                                                 QStringLiteral("orfRFC"), QStringLiteral("orfRFC"), {}));
        SupervisorFirmDialog* shown = waitFor<SupervisorFirmDialog>("supervisorFirmDialog");
        ASSERT_NE(shown, nullptr);
        press(shown->findChild<QPushButton*>("firmTabDatabase"));
        // The panel may not exist until its tab is first chosen, so the wait accepts a null
        // pointer and asks again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->databasePanel() && shown->databasePanel()->isVisible(); }, 10000));
        // Set last, so that `dialog` stays as the caller initialised it, null, when a check above
        // fails. Callers test it for that reason.
        dialog = shown;
    }
    // The firm keeps one database without business years until the guard ends.
    [[nodiscard]] static auto withoutYearDatabases(const QString& firm)
    {
        // The connection is shared with the returned guard, which runs after this function has
        // ended. For the same reason the guard captures by value.
        auto central = std::make_shared<sql::Database>(s_server->centralDatabase());
        // The years are kept as one text, such as "2025,2026", before their rows go. Only the rows
        // in the central database are removed; the files of the years are left alone.
        const QString kept = central->scalar(QStringLiteral("SELECT group_concat(year) FROM firm_years WHERE firm_id = ?"), {firm});
        central->execute(QStringLiteral("DELETE FROM firm_years WHERE firm_id = ?"), {firm});
        return qScopeGuard([central, kept, firm] {
            // SkipEmptyParts makes an empty text insert nothing, where a plain split would give
            // one empty year. INSERT OR IGNORE accepts a year that was registered again in the
            // meantime.
            for (const QString& year : kept.split(u',', Qt::SkipEmptyParts))
                central->execute(QStringLiteral("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES(?, ?)"), {firm, year});
        });
    }
    // Opens the demo firm's file for a year directly, for instance firms/00123/2027.db under the
    // server's data folder. Checks made through it see what was stored, independently of what the
    // panel reports.
    static sql::Database yearDb(const QString& year)
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + u'/' + year
                             + QStringLiteral(".db"));
    }

    QWidget m_window;
    QString m_token;
    // Becomes null when a test deletes the panel itself, so the delete in TearDown() then does
    // nothing.
    QPointer<SupervisorFirmDatabasePanel> m_panel;
    // The values the panel passed to its callback, in order of arrival, so a test can check the
    // number of reports as well as the last state.
    QList<bool> m_busyReports;
};

// Walks the whole opening: the proposed year, a year that exists already, the confirmation, the
// result, the busy reports, and the content of the new database file. It ends with the transfer
// dialog as it stands on the newly opened year.
TEST_F(DatabasePanel, ANewYearIsOpenedWithTheCodeListsOfThePreviousOne)
{
    // Takes 2028 out of the firm's list of years, in case an earlier run opened it, so that 2028
    // is again the year after the last one. This goes before open(), which loads the list.
    sql::Database(s_server->centralDatabase()).execute("DELETE FROM firm_years WHERE firm_id = '00123' AND year = '2028'");
    ensureNextYear();
    SupervisorFirmDatabasePanel* panel = open();
    // The list has to end with 2027: the proposal of 2028 and the copy from 2027, both checked
    // below, build on it.
    EXPECT_EQ(panel->years(), (QStringList{"2025", "2026", "2027"}));
    saveScreenshot(panel, "firm_database_tab");
    chooseYear("2027");
    press(child("databaseNewYear"));
    ZuvConfirmDialog* input = waitFor("newBusinessYearDialog");
    ASSERT_NE(input, nullptr);
    auto* field = input->findChild<QLineEdit*>("newBusinessYearField");
    EXPECT_EQ(field->text(), "2028");
    auto* copy = input->findChild<QCheckBox*>("newBusinessYearCopy");
    EXPECT_EQ(copy->text(), "Kopiraj šifarnike i vrste naloga iz 2027.");
    EXPECT_TRUE(copy->isChecked());
    // An existing year is named in the error line and cannot go on.
    field->selectAll();
    // With the whole text selected, the typed digits replace the proposal instead of being added
    // to it.
    QTest::keyClicks(field, "2026");
    EXPECT_EQ(input->findChild<QLabel*>("newBusinessYearProblem")->text(),
              "Baza za izabranu poslovnu godinu 2026 već postoji na ovom serveru. Nova baza nije otvorena.");
    // The error line alone would not stop the user, so the button that leads on must be disabled
    // too. Typing 2028 again below has to lift this, or Return would not bring the confirmation.
    EXPECT_FALSE(input->findChild<QPushButton*>("newBusinessYearNext")->isEnabled());
    field->selectAll();
    QTest::keyClicks(field, "2028");
    QTest::keyClick(field, Qt::Key_Return);
    ZuvConfirmDialog* confirm = waitFor("newBusinessYearConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(shownText(confirm).contains("Po kreiranju baze biće iskopirani šifarnici i vrste naloga iz prethodne godine."));
    enter(confirm);
    ZuvConfirmDialog* done = waitFor("newBusinessYearDone");
    ASSERT_NE(done, nullptr);
    // The text is taken while the dialog is visible, since shownText() skips the labels of a
    // closed one.
    const QString text = shownText(done);
    EXPECT_TRUE(text.contains("Kreirana je baza arvenrs_00123_2028.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Formirano tabela: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Iskopirano tabela: ")) << text.toStdString();
    enter(done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 10000));
    EXPECT_EQ(panel->selectedYear(), "2028");
    // Waits for the second report on its own, so the comparison below does not depend on whether
    // the callback or busy() changes first. A report for each of the three dialogs would make the
    // list longer than two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_busyReports.size() == 2; }, 5000));
    EXPECT_EQ(m_busyReports, (QList<bool>{true, false})) << "one report when the opening starts, one when it ends";

    sql::Database db = yearDb("2028");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_NE(db.scalar("SELECT count(*) FROM s_pp"), "0");
    EXPECT_NE(db.scalar("SELECT count(*) FROM r_vnal"), "0");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM fglobal WHERE id = '*'"), "1") << "the firm's parameters came along";

    // Standing on the year just opened, the finance opening balance goes into it from the year
    // before, under the firm's kind of the opening balance.
    press(child("databasePsFinance"));
    auto* transfer = waitFor<QFrame>("psTransferDialog");
    ASSERT_NE(transfer, nullptr);
    auto* submit = transfer->findChild<QPushButton*>("psSubmit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }, 10000));
    // 2028 is selected and no later year exists, so it becomes the target and 2027 the source. In
    // the tests that select 2026, the selected year is the source and 2027 the target.
    EXPECT_TRUE(shownText(transfer).contains("Firma: 00123    Izvorna godina: 2027")) << shownText(transfer).toStdString();
    EXPECT_EQ(transfer->findChild<QComboBox*>("psTargetYear")->currentText(), "2028");
    EXPECT_EQ(transfer->findChild<QComboBox*>("psOrderKind")->currentText(), "90 – Početno stanje");
    // The dialog is left without submitting, so 2028 receives no opening balance from this test.
    QTest::keyClick(transfer, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transfer->isVisible(); }, 5000));
}

// The keys stand in the year field when the dialog opens; Esc there closes the dialog, as
// "Odustani" does, and nothing is opened.
TEST_F(DatabasePanel, EscInTheNewYearsFieldClosesItsDialog)
{
    SupervisorFirmDatabasePanel* panel = open();
    // A copy of the list, since years() returns a reference to the panel's own list and comparing
    // that with itself would prove nothing.
    const QStringList before = panel->years();
    chooseYear(before.last());
    press(child("databaseNewYear"));
    ZuvConfirmDialog* input = waitFor("newBusinessYearDialog");
    ASSERT_NE(input, nullptr);
    auto* field = input->findChild<QLineEdit*>("newBusinessYearField");
    // Escape must be tested from inside the field, so the key is held back until the field really
    // has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    saveScreenshot(input, "firm_database_new_year_input");
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input->isVisible(); }, 5000));
    EXPECT_FALSE(panel->busy());
    EXPECT_EQ(panel->years(), before);
}

// 2027 already has the code lists, so the server refuses the copy. The test checks that the
// refusal is shown as a headline with a list of table names, and that the button can be used again
// afterwards.
TEST_F(DatabasePanel, ACopyIntoAYearWithCodeListsIsRefusedWithItsTables)
{
    ensureNextYear();
    SupervisorFirmDatabasePanel* panel = open();
    chooseYear("2027");
    press(child("databaseCopyPrevious"));
    ZuvConfirmDialog* stopped = waitFor("copyStopped");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->findChild<QLabel*>("copyStoppedHeadline")->text(), "Poslovna godina 2027 sadrzi podatke");
    const QString tables = stopped->findChild<QLabel*>("copyStoppedText")->text();
    EXPECT_TRUE(tables.startsWith("s_pp, ")) << tables.toStdString();
    // The text below the headline must consist of the table names, without words of the refusal
    // such as these.
    EXPECT_FALSE(tables.contains("nisu prazne")) << tables.toStdString();
    // Splitting the first line at ", " must give exactly six parts. A line ending in a comma and a
    // space would give a seventh, empty part and fail.
    EXPECT_EQ(tables.split(u'\n').first().split(", ").size(), 6) << "six tables a line";
    enter(stopped);
    // Both conditions are awaited, because the button's state is refreshed by the panel and could
    // follow the end of the operation by a turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && child("databaseCopyPrevious")->isEnabled(); }, 10000));
}

// Runs the goods transfer from 2026 to 2027 twice with the same order. The first run is compared
// with the documents in the target database; the second must be refused and leave the dialog open
// and usable.
TEST_F(DatabasePanel, TheGoodsOpeningBalanceFormsOneDocumentPerWarehouseAndIsNotRepeated)
{
    ensureNextYear();
    // The gate stands between the panel and the server and lets the traffic through until hold()
    // is called. It is used in the second run, to stop time between the request and its answer.
    ZuvReplyGate gate(quint16(QUrl(s_server->url()).port()));
    SupervisorFirmDatabasePanel* panel = open(ZuvServerProcess::demoFirmId(), QStringLiteral("orfRFC"), gate.url());
    chooseYear("2026");
    press(child("databasePsGoods"));
    auto* dialog = waitFor<QFrame>("psTransferDialog");
    ASSERT_NE(dialog, nullptr);
    auto* submit = dialog->findChild<QPushButton*>("psSubmit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }, 10000));
    // The target is proposed without any choice by the user. The loop below then checks the whole
    // list, so neither 2026 itself nor an earlier year can be picked.
    EXPECT_EQ(dialog->findChild<QComboBox*>("psTargetYear")->currentText(), "2027");
    auto* targets = dialog->findChild<QComboBox*>("psTargetYear");
    for (int i = 0; i < targets->count(); ++i)
        EXPECT_GT(targets->itemText(i).toInt(), 2026) << "only the years after the source";
    // Without the kind "R " the first of the target year's kinds stands.
    EXPECT_TRUE(dialog->findChild<QComboBox*>("psOrderKind")->currentText().startsWith("KAL – "));
    saveScreenshot(dialog, "firm_database_ps_dialog");

    // A range of numbers: 10 to 9 is refused here, 9 to 10 goes to the server.
    auto* from = dialog->findChild<QLineEdit*>("psWarehouseFrom");
    auto* to = dialog->findChild<QLineEdit*>("psWarehouseTo");
    QTest::keyClicks(from, "10");
    QTest::keyClicks(to, "9");
    press(submit);
    // The ends are compared as numbers. As text, "10" sorts before "9" and the range would pass.
    // The message has to be there right after the key press, as there is no wait for it.
    EXPECT_EQ(dialog->findChild<QLabel*>("psSubmitError")->text(), "Pocetak opsega je veci od kraja.");
    // With both ends empty the transfer is not limited to a range of warehouses, which the check
    // for at least two documents below depends on.
    from->clear();
    to->clear();

    press(submit);
    ZuvConfirmDialog* confirm = waitFor("psConfirm");
    ASSERT_NE(confirm, nullptr);
    // The proposed order number is 1 and stands directly before the question. The same number is
    // used in the query below and in the refusal of the second run.
    EXPECT_TRUE(shownText(confirm).contains("-    1\nPokrenuti prenos?")) << shownText(confirm).toStdString();
    enter(confirm);
    ZuvConfirmDialog* done = waitFor("psDone");
    ASSERT_NE(done, nullptr);
    sql::Database db = yearDb("2027");
    // The documents are counted in the target year's file and the dialog must name the same
    // number. TRIM lets the comparison hold for codes stored with padding.
    const QString documents = db.scalar("SELECT count(*) FROM rob_dokumenti WHERE TRIM(vnal) = 'KAL' AND TRIM(nalog) = '1'");
    EXPECT_GE(documents.toInt(), 2) << "stock in two warehouses";
    EXPECT_TRUE(shownText(done).contains("Formirano dokumenata: " + documents)) << shownText(done).toStdString();
    enter(done);

    // The same order again: refused by the server, the dialog stays with its entries.
    press(child("databasePsGoods"));
    // This is a new dialog, so the dialog and its submit button are looked up again; the pointers
    // from the first run must not be used any more.
    dialog = waitFor<QFrame>("psTransferDialog");
    submit = dialog->findChild<QPushButton*>("psSubmit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }, 10000));
    press(submit);
    confirm = waitFor("psConfirm");
    // While the server works the button shows the spinning circle in place of its label.
    gate.hold();
    enter(confirm);
    // Once an answer is held at the gate, the request has certainly been sent and the panel is
    // still waiting. The busy state can then be examined without racing the server.
    ASSERT_TRUE(gate.waitForKeptAnswer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvButtonBusy::of(submit)->isBusy() && ZuvButtonBusy::of(submit)->isAnimating(); }, 5000))
        << "no spinner on " << submit->text().toStdString();
    EXPECT_TRUE(submit->text().isEmpty()) << submit->text().toStdString();
    EXPECT_FALSE(submit->isEnabled());
    saveScreenshot(dialog, "firm_database_ps_submitting");
    gate.release();
    auto* error = dialog->findChild<QLabel*>("psSubmitError");
    // The refusal arrives after the release, so the error line is awaited. The label and the
    // enabled state checked next show that the button came back from its busy state after a
    // failure too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 10000));
    EXPECT_EQ(error->text(), "Nalog KAL/1 već postoji u godini 2027.");
    EXPECT_EQ(submit->text(), "Prenesi P.S.");
    EXPECT_TRUE(submit->isEnabled()) << "the entries stay for another try";
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    EXPECT_FALSE(panel->busy());
}

// Each range stands on one row, its end beside its start: goods two rows (warehouses, then goods
// codes), finance one (accounts), in a wide window as in a narrow one; Tab walks each start to its end.
TEST_F(DatabasePanel, TheTransferRangesStandOnePerRow)
{
    // The checks below compare positions, so the dialog is opened anew for each width and each
    // kind of transfer, four times in all.
    ensureNextYear();
    open();
    chooseYear("2026");
    // Each case names the button that opens the dialog and its ranges as pairs of start and end
    // field. The pairs are listed from top to bottom, an order the loop relies on when it compares
    // the rows.
    const struct
    {
        const char* button;
        QList<std::pair<const char*, const char*>> ranges;
    } cases[] = {{"databasePsGoods", {{"psWarehouseFrom", "psWarehouseTo"}, {"psGoodsFrom", "psGoodsTo"}}},
                 {"databasePsFinance", {{"psAccountFrom", "psAccountTo"}}}};
    for (const int width : {1400, 640}) {
        m_window.resize(width, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.width() == width; }, 5000));
        for (const auto& c : cases) {
            // Adds the button and the width to every failure message inside the loop, since the
            // same checks run for all four combinations.
            SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(width));
            press(child(c.button));
            auto* dialog = waitFor<QFrame>("psTransferDialog");
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QPushButton*>("psSubmit")->isEnabled(); }, 10000));
            // Delivers layout requests that are still queued, so the geometry read below is the
            // final one.
            QCoreApplication::sendPostedEvents();
            // Starts below zero so that a first row at the very top, with y of 0, would also count
            // as lower than the previous one.
            int previousTop = -1;
            for (const auto& [fromName, toName] : c.ranges) {
                auto* from = dialog->findChild<QLineEdit*>(fromName);
                auto* to = dialog->findChild<QLineEdit*>(toName);
                ASSERT_TRUE(from && to && from->isVisible() && to->isVisible());
                // Both fields are measured in the dialog's coordinates, because their own
                // positions are relative to parents that may differ.
                const QRect a(from->mapTo(dialog, QPoint()), from->size());
                const QRect b(to->mapTo(dialog, QPoint()), to->size());
                EXPECT_EQ(a.top(), b.top()) << fromName << " and " << toName << " on different rows";
                // QRect::right() is the last pixel inside the rectangle. A field at 10 with a
                // width of 100 has right() of 109, so an end field starting at 110 passes and one
                // at 109 would overlap.
                EXPECT_GT(b.left(), a.right()) << toName << " not beside " << fromName;
                EXPECT_LE(b.right(), dialog->width()) << toName << " cut at the dialog's edge";
                EXPECT_GT(a.top(), previousTop) << fromName;
                previousTop = a.top();
                from->setFocus(Qt::TabFocusReason);
                QTest::keyClick(from, Qt::Key_Tab);
                EXPECT_TRUE(to->hasFocus()) << "Tab from " << fromName;
            }
            saveScreenshot(dialog, QStringLiteral("firm_database_ps_ranges_%1_%2").arg(QLatin1String(c.button)).arg(width));
            // Each dialog is closed and awaited before the next is opened; otherwise waitFor()
            // could return the old one, which has the same object name.
            QTest::keyClick(dialog, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
        }
    }
}

// Submits the finance transfer with open items switched on and reads the order back from 2027. Its
// debit and credit must agree, its line count must be the one reported, and the orders left out
// must be named.
TEST_F(DatabasePanel, TheFinanceOpeningBalanceIsOneBalancedOrder)
{
    QFrame* dialog = openFinanceTransfer();
    ASSERT_NE(dialog, nullptr);
    auto* submit = dialog->findChild<QPushButton*>("psSubmit");
    // Without the kind "PS" the firm's kind of the opening balance is proposed, whatever its code.
    auto* kind = dialog->findChild<QComboBox*>("psOrderKind");
    EXPECT_EQ(kind->currentText(), "90 – Početno stanje");
    auto* number = dialog->findChild<QLineEdit*>("psOrderNumber");
    // The order gets number 7 in place of the proposed one, and the query below finds its lines by
    // that number. The next test uses 8, so each of the two reads its own order.
    number->selectAll();
    QTest::keyClicks(number, "7");
    auto* openItems = dialog->findChild<QCheckBox*>("psOpenItems");
    openItems->setFocus();
    QTest::keyClick(openItems, Qt::Key_Space);
    // The option for automatic closing belongs to the open items and has to appear once Space has
    // ticked them.
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("psAutoClose")->isVisible());
    press(submit);
    enter(waitFor("psConfirm"));
    ZuvConfirmDialog* done = waitFor("psDone");
    ASSERT_NE(done, nullptr);
    sql::Database db = yearDb("2027");
    // The sums are kept as ZuvNumber and compared as text with two decimals, so no binary rounding
    // of amounts enters the check.
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = ZuvNumber::fromInt(0);
    const auto lines = db.query("SELECT dug, pot FROM fin_glk WHERE TRIM(vnal) = '90' AND TRIM(nalog) = '7'");
    for (const QStringList& r : lines) {
        debit = debit + ZuvNumber::parse(r[0]);
        credit = credit + ZuvNumber::parse(r[1]);
    }
    // An order without lines would pass the balance check, as 0.00 equals 0.00, so the lines must
    // be there.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(debit.fixed(2), credit.fixed(2));
    EXPECT_TRUE(shownText(done).contains("Preneto stavki: " + QString::number(lines.size()))) << shownText(done).toStdString();
    // What was left out is said: the orders of 2026 not yet officialised, by kind and number.
    QStringList drafts;
    // The grouping gives each order once, however many lines it has. The number is sorted as an
    // integer, so 2 comes before 10. The order matters because the joined list must match the
    // dialog's text exactly.
    for (const QStringList& r : yearDb("2026").query("SELECT TRIM(vnal), TRIM(nalog) FROM fin_glk WHERE status <> '*' "
                                                     "GROUP BY 1, 2 ORDER BY 1, CAST(TRIM(nalog) AS INTEGER)"))
        drafts.append(r.join(u'/'));
    // Without such orders the dialog would have nothing to name, and the check below would not
    // test the list.
    ASSERT_FALSE(drafts.isEmpty()) << "the demo keeps orders still being entered";
    EXPECT_TRUE(shownText(done).contains("Nisu preneti neozvaničeni nalozi godine 2026: " + drafts.join(", ")
                                         + ". Njihove stavke nisu u početnom stanju."))
        << shownText(done).toStdString();
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_opening_balance_left_out"));
    enter(done);
}

// At 1366 x 768, what the result says is what the figures show: every account's balance at the
// close of 2026, less the items of the orders the result names as left out, is the balance it
// opens 2027 with; and where those orders touch an account, its two figures differ by just them.
TEST_F(DatabasePanel, TheOpeningBalanceIsTheClosingLessTheOrdersItNames)
{
    // The size is set before the dialog opens, so the dialogs and the screenshot are laid out for
    // it from the start.
    m_window.resize(1366, 768);
    QFrame* dialog = openFinanceTransfer();
    ASSERT_NE(dialog, nullptr);
    auto* submit = dialog->findChild<QPushButton*>("psSubmit");
    auto* number = dialog->findChild<QLineEdit*>("psOrderNumber");
    number->selectAll();
    // Number 8 keeps this order apart from the one with number 7 that the previous test may have
    // stored in the same year.
    QTest::keyClicks(number, "8");
    press(submit);
    enter(waitFor("psConfirm"));
    ZuvConfirmDialog* done = waitFor("psDone");
    ASSERT_NE(done, nullptr);
    const QString said = shownText(done);
    const QString lead = QStringLiteral("Nisu preneti neozvaničeni nalozi godine 2026: ");
    const QString tail = QStringLiteral(". Njihove stavke nisu u početnom stanju.");
    // The names are cut out from between two fixed phrases. The end is searched from the start
    // onwards, and both positions are asserted, because indexOf() gives -1 for a missing phrase
    // and mid() would then return unrelated text.
    const qsizetype from = said.indexOf(lead);
    ASSERT_GE(from, 0) << said.toStdString();
    const qsizetype to = said.indexOf(tail, from);
    ASSERT_GT(to, from) << said.toStdString();
    // The names begin after the lead and take what remains up to the tail. With the lead of 46
    // characters found at 10 and the tail at 70, that is 14 characters from position 56.
    const QStringList named = said.mid(from + lead.size(), to - from - lead.size()).split(QStringLiteral(", "));
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_opening_balance_1366"));

    // Balance-sheet accounts only: expenses and revenues close into the year's result.
    const auto balances = [](sql::Database db, const QString& where) {
        // Sums debit minus credit per account and sub-account. Lines of 100 debit and 30 credit
        // under one key give 70; a credit balance comes out negative. QMap::value() with a zero
        // default starts a key that has not been seen yet.
        QMap<QString, ZuvNumber> out;
        for (const QStringList& r : db.query("SELECT TRIM(konto), TRIM(subanal), dug, pot, TRIM(vnal) || '/' || TRIM(nalog) FROM fin_glk WHERE " + where)) {
            // Accounts beginning with 5, 6, 34 or 35 are skipped. The loop that sums the left-out
            // orders uses the same four prefixes, and the two must stay alike or the difference
            // below would not come out.
            if (r[0].startsWith(u'5') || r[0].startsWith(u'6') || r[0].startsWith(QStringLiteral("34")) || r[0].startsWith(QStringLiteral("35")))
                continue;
            const QString key = r[0] + u'/' + r[1];
            out[key] = out.value(key, ZuvNumber::fromInt(0)) + ZuvNumber::parse(r[2]) - ZuvNumber::parse(r[3]);
        }
        return out;
    };
    // The condition is true for every line, so this is the closing balance with the orders still
    // being entered included.
    const QMap<QString, ZuvNumber> closing = balances(yearDb("2026"), "1 = 1");
    // Summed from the names read out of the dialog, and not from the status in the database. An
    // order that was left out but not named therefore shows up as a difference.
    QMap<QString, ZuvNumber> leftOut;
    for (const QStringList& r : yearDb("2026").query("SELECT TRIM(konto), TRIM(subanal), dug, pot, TRIM(vnal) || '/' || TRIM(nalog) FROM fin_glk")) {
        if (!named.contains(r[4]) || r[0].startsWith(u'5') || r[0].startsWith(u'6') || r[0].startsWith(QStringLiteral("34"))
            || r[0].startsWith(QStringLiteral("35")))
            continue;
        const QString key = r[0] + u'/' + r[1];
        leftOut[key] = leftOut.value(key, ZuvNumber::fromInt(0)) + ZuvNumber::parse(r[2]) - ZuvNumber::parse(r[3]);
    }
    // Restricted to the order just made, since 2027 may hold other orders of the kind 90, such as
    // number 7 from the test before.
    const QMap<QString, ZuvNumber> opening = balances(yearDb("2027"), "TRIM(vnal) = '90' AND TRIM(nalog) = '8'");
    ASSERT_FALSE(opening.isEmpty());
    int touched = 0;
    // The keys of both years are joined, so an account found on one side only is still compared,
    // with zero standing for the other side.
    QStringList keys = closing.keys() + opening.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        const ZuvNumber drafts = leftOut.value(key, ZuvNumber::fromInt(0));
        // For example, a closing balance of 1000 of which 200 comes from named orders must open
        // with 800. Without named orders on the account the two figures are equal.
        const ZuvNumber expected = closing.value(key, ZuvNumber::fromInt(0)) - drafts;
        EXPECT_EQ(opening.value(key, ZuvNumber::fromInt(0)).fixed(2), expected.fixed(2)) << key.toStdString();
        if (!drafts.isZero())
            ++touched;
    }
    // If no compared account were touched, the subtraction would change nothing and the test would
    // pass without having tested it.
    EXPECT_GT(touched, 0) << "the named orders touch no balance-sheet account";
    enter(done);
}

// In a low window the transfer's fields scroll between its title and its buttons, which stay in
// sight; a long kind of order is cut in its field, the dialog keeping its 510 px.
TEST_F(DatabasePanel, TheTransferScrollsItsFieldsInALowWindowAndCutsALongKind)
{
    ensureNextYear();
    open();
    chooseYear("2026");
    // The window is made low before the dialog opens. The year is chosen beforehand, while the
    // panel still has its full height.
    m_window.resize(820, 420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.size() == QSize(820, 420); }, 5000));
    press(child("databasePsFinance"));
    auto* dialog = waitFor<QFrame>("psTransferDialog");
    ASSERT_NE(dialog, nullptr);
    auto* submit = dialog->findChild<QPushButton*>("psSubmit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }, 10000));
    auto* kind = dialog->findChild<QComboBox*>("psOrderKind");
    // Appending the phrase three times makes the current entry far wider than the field, whatever
    // kind the firm has. The text is changed in place, so the selection stays the same.
    kind->setItemText(kind->currentIndex(), kind->currentText() + QStringLiteral(" i prenos salda svih konta iz prethodne godine").repeated(3));
    QCoreApplication::sendPostedEvents();
    // Qt sets this attribute while a resize event is still owed to a widget. Waiting until it is
    // clear makes the sizes read below the final ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->testAttribute(Qt::WA_PendingResizeEvent) && dialog->isVisible(); }, 5000));
    const QRect inWindow(dialog->mapTo(&m_window, QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(m_window.rect().contains(inWindow)) << inWindow.y() << " " << inWindow.height();
    EXPECT_EQ(dialog->width(), 510);
    EXPECT_TRUE(qobject_cast<ZuvElidedComboBox*>(kind));
    // The right edge of the drop-down, in the dialog's coordinates, must not pass the dialog's
    // width. The fixed width alone would not show a field that is cut off at the edge.
    EXPECT_LE(kind->mapTo(dialog, QPoint(kind->width(), 0)).x(), dialog->width());
    // A widget's visible region shrinks when a parent clips it, so a button half outside the
    // dialog would be smaller here than its size(). The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(submit), static_cast<QWidget*>(dialog->findChild<QPushButton*>("psCancel"))})
        EXPECT_EQ(w->visibleRegion().boundingRect().size(), w->size()) << w->objectName().toStdString();
    auto* fields = dialog->findChild<QScrollArea*>("psFields");
    ASSERT_TRUE(fields);
    // A scroll bar's maximum is above zero when the content is taller than the area showing it, so
    // this proves that the fields really scroll at this height.
    EXPECT_GT(fields->verticalScrollBar()->maximum(), 0);
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_transfer_low_window"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
}

// Uses one throwaway year for three runs: the code lists alone, then the whole year, then a run
// with nothing chosen. The order matters, because the second run removes the year that the first
// one needs.
TEST_F(DatabasePanel, PartsOfAYearAndThenTheYearAreDeletedAfterTheConfirmation)
{
    sql::Database central(s_server->centralDatabase());
    // Removes the entry an interrupted earlier run may have left, then has the server create 2029
    // and fill its code lists, so there is something to delete.
    central.execute("DELETE FROM firm_years WHERE firm_id = '00123' AND year = '2029'");
    const server::ApiClient api(s_server->url());
    api.adminCreateFirmDatabase("2029", ZuvServerProcess::demoFirmId(), m_token).waitForFinished();
    api.adminCopyPreviousYearDictionaries(ZuvServerProcess::demoFirmId(), "2029", m_token).waitForFinished();
    SupervisorFirmDatabasePanel* panel = open();
    chooseYear("2029");
    press(child("databaseDeleteToggle"));
    auto* codeLists = child<QCheckBox>("deleteDictionaries");
    ASSERT_TRUE(codeLists->isVisible());
    codeLists->setFocus();
    QTest::keyClick(codeLists, Qt::Key_Space);
    // The choice is checked in the panel's state as well as on the check box, since the state is
    // what the getter gives to other code.
    EXPECT_TRUE(panel->deleteChoices().dictionaries);
    saveScreenshot(panel, "firm_database_delete_section");
    press(child("databaseDeleteRun"));
    ZuvConfirmDialog* confirm = waitFor("deleteConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->findChildren<QLabel*>().size() > 0, true);
    const QString question = shownText(confirm);
    EXPECT_TRUE(question.contains("Potvrda trajnog brisanja"));
    EXPECT_TRUE(question.contains("Poslovna godina: 2029\nIzabrano: Šifarnici")) << question.toStdString();
    EXPECT_TRUE(question.contains("Struktura baze i tabela ostaje sačuvana. Ova operacija se ne može opozvati."));
    enter(confirm);
    ZuvConfirmDialog* done = waitFor("deleteDone");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(shownText(done).contains("Poslovna godina 2029: obrisano tabela ")) << shownText(done).toStdString();
    enter(done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 10000));
    // The choices stay after a run, ticked as the user left them.
    EXPECT_TRUE(panel->deleteChoices().dictionaries);
    EXPECT_TRUE(codeLists->isChecked());
    // The table must still exist for this count to work, so "0" shows both that the rows are gone
    // and that the structure was kept, as the confirmation promised.
    EXPECT_EQ(yearDb("2029").scalar("SELECT count(*) FROM s_pp"), "0");

    auto* whole = child<QCheckBox>("deleteWholeYear");
    whole->setFocus();
    QTest::keyClick(whole, Qt::Key_Space);
    // Deleting the whole year covers the single parts, so their boxes are disabled while it is
    // ticked.
    EXPECT_FALSE(child<QCheckBox>("deleteGoods")->isEnabled());
    press(child("databaseDeleteRun"));
    confirm = waitFor("deleteConfirm");
    EXPECT_TRUE(shownText(confirm).contains("Kompletna baza poslovne godine biće trajno obrisana sa WEB servera."));
    enter(confirm);
    done = waitFor("deleteDone");
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(shownText(done).contains("Poslovna godina 2029 je obrisana sa WEB servera."));
    enter(done);
    // The panel loads the years again after the deletion, so the end of the loading is awaited
    // too; otherwise the old list could be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && !panel->loading(); }, 10000));
    EXPECT_FALSE(panel->years().contains("2029"));
    EXPECT_TRUE(whole->isChecked()) << "the choice stays after the year went";

    // Nothing chosen: said in the section, nothing sent.
    QTest::keyClick(whole, Qt::Key_Space);
    // any() must be false although the code lists were ticked before the whole year was. Unticking
    // the whole year therefore must not bring that earlier choice back.
    EXPECT_FALSE(panel->deleteChoices().any());
    // The message is read straight after the key press, with no wait and no confirmation dialog in
    // between.
    press(child("databaseDeleteRun"));
    EXPECT_EQ(child<QLabel>("databaseDeleteError")->text(), "Nije izabrana nijedna opcija za brisanje.");
}

// The firm's web data go only after the year's data went. The year's database refuses to give up
// a goods table, so the server fails the year-data deletion and keeps everything of it; an eRačuni
// table that the web-data deletion would empty keeps its row, so that deletion was never sent. The
// refusal stands in the section, no result is shown and the choices stay for another run.
TEST_F(DatabasePanel, AFailedYearDeletionSendsNoWebDataDeletion)
{
    sql::Database(s_server->centralDatabase()).execute("DELETE FROM firm_years WHERE firm_id = '00123' AND year = '2030'");
    const server::ApiClient api(s_server->url());
    api.adminCreateFirmDatabase("2030", ZuvServerProcess::demoFirmId(), m_token).waitForFinished();
    // Runs twice: now, to clear what an interrupted run left behind, and through the guard at the
    // end, also when an assertion leaves the test early. IF EXISTS lets it work in both
    // situations.
    const auto dropProbes = [] {
        sql::Database db = yearDb("2030");
        db.execute("DROP TRIGGER IF EXISTS rob_probe_kept");
        db.execute("DROP TABLE IF EXISTS rob_probe");
        db.execute("DROP TABLE IF EXISTS _zuv_erac_probe");
    };
    dropProbes();
    const auto dropped = qScopeGuard(dropProbes);
    {
        // The block closes this connection before the panel asks the server to change the same
        // file.
        sql::Database db = yearDb("2030");
        db.execute("CREATE TABLE rob_probe(x)");
        // SQLite runs a delete trigger once for each row, so the table needs a row for the trigger
        // to stop anything. With an empty table the deletion would succeed.
        db.execute("INSERT INTO rob_probe VALUES(1)");
        db.execute("CREATE TRIGGER rob_probe_kept BEFORE DELETE ON rob_probe BEGIN SELECT RAISE(ABORT, 'rob_probe se ne briše'); END");
        db.execute("CREATE TABLE _zuv_erac_probe(x)");
        db.execute("INSERT INTO _zuv_erac_probe VALUES(1)");
    }
    SupervisorFirmDatabasePanel* panel = open();
    chooseYear("2030");
    press(child("databaseDeleteToggle"));
    for (const char* name : {"deleteGoods", "deleteErac"}) {
        auto* box = child<QCheckBox>(name);
        ASSERT_TRUE(box->isVisible() && box->isEnabled()) << name;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }
    press(child("databaseDeleteRun"));
    ZuvConfirmDialog* confirm = waitFor("deleteConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(shownText(confirm).contains("Izabrano: Robno, eRačuni")) << shownText(confirm).toStdString();
    enter(confirm);
    auto* error = child<QLabel>("databaseDeleteError");
    // Returns the visible result dialog or null. It does not use waitFor(), which would wait the
    // full time and record a failure in the expected case, where no dialog appears. The cast gives
    // both returns the same type.
    const auto resultShown = [&] {
        for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>())
            if (d->isVisible() && d->objectName() == u"deleteDone")
                return d;
        return static_cast<ZuvConfirmDialog*>(nullptr);
    };
    // Ends on either outcome, the wrong one included, so a result dialog that should not appear
    // fails the test at once instead of after 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultShown() || (!panel->busy() && error->isVisible() && !error->text().isEmpty()); }, 60000));
    // Gives work that is still queued a chance to run, so a result dialog that would open a moment
    // later is also caught.
    runQueuedWork();
    // gtest builds the message only when the check fails, so shownText() is not called with the
    // null pointer of the expected case.
    EXPECT_EQ(resultShown(), nullptr) << shownText(resultShown()).toStdString();
    EXPECT_EQ(error->text(), "/admin/delete-business-year-data HTTP 500: Greška servera.");
    sql::Database db = yearDb("2030");
    EXPECT_EQ(db.scalar("SELECT count(*) FROM rob_probe"), "1");
    // The row would be gone if the second request had been sent. Checking it in the database does
    // not depend on what the panel says about its requests.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM _zuv_erac_probe"), "1") << "the web-data deletion was sent";
    EXPECT_TRUE(panel->deleteChoices().goods && panel->deleteChoices().erac);
    EXPECT_TRUE(child<QCheckBox>("deleteGoods")->isChecked() && child<QCheckBox>("deleteErac")->isChecked());
    EXPECT_TRUE(child("databaseDeleteRun")->isEnabled());
    saveScreenshot(panel, "firm_database_delete_refused");
    // In a window 640 wide the refusal wraps whole above the button.
    m_window.resize(640, 900);
    // After the resize the label gets its new height on a later layout pass. heightForWidth()
    // tells how much the wrapped text needs at the present width, so the wait ends once the whole
    // text fits.
    ASSERT_TRUE(waitForState([&] { return panel->width() <= 640 && error->height() >= error->heightForWidth(error->width()); }));
    // Measures the wrapped text itself. Word wrap does not break inside a word, so a part too long
    // for the line would make the rectangle wider than the label and be cut off.
    EXPECT_LE(error->fontMetrics().boundingRect(QRect(0, 0, error->width(), 10000), Qt::TextWordWrap, error->text()).width(), error->width());
    EXPECT_LT(error->mapTo(panel, QPoint(0, error->height())).y(), child("databaseDeleteRun")->mapTo(panel, QPoint()).y());
    saveScreenshot(panel, "firm_database_delete_refused_640");
}

// The demo user has access to the firm but does not own it. The panel can therefore load and show
// its years, and the refusal comes from the server when a year is to be opened.
TEST_F(DatabasePanel, AFirmOfAnotherOwnerIsRefusedByTheServer)
{
    {
        // Registers a second owner, a firm and its one year, and gives both that owner and the
        // demo user access. INSERT OR IGNORE lets the test run again on the same data.
        sql::Database c(s_server->centralDatabase());
        c.execute("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('20004', 'cetvrti', 'Četvrti Vlasnik d.o.o.', '')");
        c.execute("INSERT OR IGNORE INTO firms(firm_id, naziv, pib) VALUES('00129', 'Tuđa Firma d.o.o.', '')");
        c.execute("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES('00129', '2026')");
        c.execute("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl) VALUES('20004', '00', '00129', 'RF')");
        c.execute("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl) VALUES(?, '00', '00129', 'RF')",
                  {ZuvServerProcess::demoUserId()});
    }
    SupervisorFirmDatabasePanel* panel = open("00129");
    EXPECT_EQ(panel->years(), QStringList{"2026"});
    press(child("databaseNewYear"));
    ZuvConfirmDialog* input = waitFor("newBusinessYearDialog");
    ASSERT_NE(input, nullptr);
    // The proposed year is accepted as it stands, so the confirmation comes up and the request
    // really reaches the server.
    QTest::keyClick(input->findChild<QLineEdit*>("newBusinessYearField"), Qt::Key_Return);
    enter(waitFor("newBusinessYearConfirm"));
    ZuvConfirmDialog* failed = waitFor("newBusinessYearFailed");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(shownText(failed).contains("Bazama firme upravlja samo glavni operater vlasnika firme.")) << shownText(failed).toStdString();
    enter(failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 10000));
    // The list must be unchanged after the refusal: the year that was asked for must not appear in
    // it.
    EXPECT_EQ(panel->years(), QStringList{"2026"});
}

// Covers two reasons for not transferring. Without the capital letters of "orfRFC" the buttons are
// hidden; with them but with a single year, the button is shown and a press explains what is
// needed first.
TEST_F(DatabasePanel, WithoutTheLettersNoTransferIsOfferedAndWithoutANeighbourYearItIsExplained)
{
    SupervisorFirmDatabasePanel* panel = open(ZuvServerProcess::demoFirmId(), "orf");
    EXPECT_FALSE(child("databasePsGoods")->isVisible());
    EXPECT_FALSE(child("databasePsFinance")->isVisible());
    // The first panel must go before the second is opened, because child() searches the whole
    // window and could return the hidden button of the first. Deleting it also resets m_panel.
    delete panel;
    // The user's second firm with its one year: nothing to transfer from or into.
    sql::Database central(s_server->centralDatabase());
    central.execute("DELETE FROM firm_years WHERE firm_id = '00125' AND year = '2025'");
    // The guard uses `central` by reference, which works because it is declared after it and so is
    // destroyed first. It puts the year back for the tests that follow.
    const auto restore = qScopeGuard([&] { central.execute("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES('00125', '2025')"); });
    panel = open(QStringLiteral("00125"));
    ASSERT_EQ(panel->years(), QStringList{"2026"});
    // The button takes a press once the panel is idle again, as the user sees it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading() && child("databasePsGoods")->isEnabled(); }, 60000));
    press(child("databasePsGoods"));
    ZuvConfirmDialog* message = waitFor("psNotPossible");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(shownText(message).contains("Najpre otvorite narednu poslovnu godinu."));
    enter(message);
}

// Checks the arrangement at two window widths, on either side of the 760 pixels at which the
// transfer button moves to a line of its own.
TEST_F(DatabasePanel, TheTransferStandsAtTheRightEndOfTheArchiveRowAndOnItsOwnLineUnder760Px)
{
    open();
    QWidget* archive = child("databaseArchive");
    QWidget* restore = child("databaseRestore");
    QWidget* transfer = child("databaseTransfer");
    QWidget* row = transfer->parentWidget();
    // The wide arrangement applies from 760 pixels, so the row must really be that wide or the
    // checks below would test the wrong case.
    ASSERT_GE(row->width(), 760);
    EXPECT_EQ(transfer->y(), archive->y());
    // geometry().right() is the last pixel inside the button, so a button flush with the end of a
    // row 1000 wide has 999.
    EXPECT_EQ(transfer->geometry().right(), row->width() - 1);
    EXPECT_LT(restore->geometry().right(), transfer->x());
    // "Arhiviranje baza podataka" is the section's main button, painted in the highlight colour.
    const auto fill = [](QWidget* b) {
        // The point lies near the left edge at half height, away from the label. The grabbed image
        // is in device pixels, so the point is scaled: at a ratio of 2, a button 40 high is read
        // at (8, 40) instead of (4, 20).
        const QImage picture = b->grab().toImage();
        return picture.pixelColor(QPoint(4, b->height() / 2) * picture.devicePixelRatio());
    };
    const QColor highlight = archive->palette().color(QPalette::Highlight);
    EXPECT_EQ(fill(archive).rgb(), highlight.rgb()) << fill(archive).name().toStdString();
    EXPECT_NE(fill(restore).rgb(), highlight.rgb());
    // The year buttons carry icons, for the busy circle to stand in their place.
    EXPECT_FALSE(static_cast<QPushButton*>(child("databaseNewYear"))->icon().isNull());
    EXPECT_FALSE(static_cast<QPushButton*>(child("databaseCopyPrevious"))->icon().isNull());
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_wide"));

    m_window.resize(700, 900);
    // The button's move is awaited along with the width, because the row is laid out again some
    // time after the window has changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() < 760 && transfer->y() > archive->y(); }, 30000));
    EXPECT_EQ(restore->y(), archive->y());
    EXPECT_EQ(transfer->geometry().right(), row->width() - 1);
    // The year-opening buttons wrap as well.
    QWidget* finance = child("databasePsFinance");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finance->y() > child("databaseNewYear")->y() && finance->isVisible(); }, 30000));
    QWidget* box = finance->parentWidget();
    // Once its buttons wrap, the box must have grown to the height they need at this width; a box
    // that kept its old height would cut off the lower line.
    EXPECT_EQ(box->height(), box->heightForWidth(box->width()));
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_narrow"));
}

// The console's firm dialog keeps its tab while the panel works.
TEST_F(DatabasePanel, TheFirmDialogShowsThePanelOnItsTab)
{
    std::optional<QCoro::Task<bool>> running;
    SupervisorFirmDialog* dialog = nullptr;
    openFirmDialogOnDatabaseTab(running, dialog);
    ASSERT_NE(dialog, nullptr);
    SupervisorFirmDatabasePanel* panel = dialog->databasePanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 10000));
    EXPECT_FALSE(panel->years().isEmpty());
    press(dialog->findChild<QPushButton*>("firmTabOperators"));
    press(dialog->findChild<QPushButton*>("firmTabDatabase"));
    // The same object must come back after the change of tabs, so its loaded years, selection and
    // choices are kept and nothing is loaded again.
    EXPECT_EQ(dialog->databasePanel(), panel) << "the panel is kept while other tabs show";
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The dialog's coroutine has to finish after Escape, and the wait for it ends the test with no
    // dialog left running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->isReady(); }, 5000));
}

} // namespace

namespace {

// The widget named `name` as Tab presses from `from` reach it; null when `steps` presses do not.
QWidget* tabTo(QWidget* from, const char* name, int steps = 12)
{
    from->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return from->hasFocus(); }, 5000));
    // The focus is examined before each press, so a start widget that already has the name is
    // returned without a key. The check after the loop covers the last press.
    for (int i = 0; i < steps; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (now && now->objectName() == QLatin1String(name))
            return now;
        // Tab goes to the widget that has the focus now, which makes the walk follow the real tab
        // order. If nothing has the focus, the key goes to the start again.
        QTest::keyClick(now ? now : from, Qt::Key_Tab);
    }
    QWidget* now = QApplication::focusWidget();
    return now && now->objectName() == QLatin1String(name) ? now : nullptr;
}

} // namespace

// From the firm dialog's tab to a finished backup and back, and on to the transfer, by keys alone:
// Tab reaches the tools, Enter opens them, Enter runs, Escape closes the dialog on top and no more.
TEST_F(DatabasePanel, TheArchiveAndTheTransferAreWorkedByKeysFromTheFirmDialog)
{
    TempFolders preferences; // the dialog keeps its chosen files there
    QTemporaryDir files;
    QList<admin::ZuvDatabaseFileRequest> requests;
    QString nextFile = files.filePath(QStringLiteral("arhiva.zip"));
    (new ZuvServices(&m_window))->provide(admin::ZuvDatabaseFileChooser{[&](QWidget*, const admin::ZuvDatabaseFileRequest& request) {
        requests.append(request);
        return nextFile;
    }});
    std::optional<QCoro::Task<bool>> running;
    SupervisorFirmDialog* dialog = nullptr;
    openFirmDialogOnDatabaseTab(running, dialog);
    ASSERT_NE(dialog, nullptr);
    SupervisorFirmDatabasePanel* panel = dialog->databasePanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading() && !panel->selectedYear().isEmpty(); }, 60000));
    // The year is remembered because the dialog's heading and the suggested file name are compared
    // with it further down.
    const QString year = panel->selectedYear();

    // Tab from the year goes on to "Arhiviranje baza podataka"; Enter opens the archive dialog.
    QWidget* archiveButton = tabTo(panel->findChild<QComboBox*>("databaseYear"), "databaseArchive");
    ASSERT_NE(archiveButton, nullptr) << "Tab does not reach the archive button";
    QTest::keyClick(archiveButton, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(&m_window, QStringLiteral("Pokreni"))); }, 10000));
    // The pointer is kept to tell later whether the archive dialog is again, or no longer, the one
    // on top.
    ZuvDialogSurface* archiveSurface = ZuvDialogSurface::topmost(&m_window);
    EXPECT_TRUE(shownText(archiveSurface).contains(QStringLiteral("Firma: ") + ZuvServerProcess::demoFirmId() + QStringLiteral("    Godina: ") + year));
    QWidget* otherTab = dialog->findChild<QPushButton*>("firmTabOperators");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherTab->isEnabled(); }, 5000)) << "the host keeps its tab while the tool is open";
    EXPECT_FALSE(archiveButton->isEnabled());
    // The keyboard is in the dialog, on its main button: Enter runs the backup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return archiveSurface->isAncestorOf(QApplication::focusWidget()); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("no focus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return topmostButton(&m_window, QStringLiteral("Pokreni"))->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(ZuvDialogSurface::topmost(&m_window)).contains(QStringLiteral("Proces je završen")); }, 60000));
    ASSERT_EQ(requests.size(), 1);
    // The suggested name is built from the firm and the year, for instance 00123_2027_backup.zip.
    // Only the last part is compared, so the folder does not matter.
    EXPECT_EQ(QFileInfo(requests[0].suggested).fileName(), ZuvServerProcess::demoFirmId() + u'_' + year + QStringLiteral("_backup.zip"));
    EXPECT_TRUE(QFile::exists(nextFile));
    settle();
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_keys_summary"));
    // The summary is a further dialog on top. Return is sent once its button has the focus; sent
    // earlier, it could reach the archive dialog and start a second backup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && qobject_cast<QPushButton*>(QApplication::focusWidget())
                                             && static_cast<QPushButton*>(QApplication::focusWidget())->text() == u"U redu"; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The archive dialog stays for a further run; Escape closes it and only it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvDialogSurface::topmost(&m_window) == archiveSurface; }, 10000));
    // The keyboard is back on "Pokreni", for Enter to run again.
    ASSERT_TRUE(QTest::qWaitFor([&] { QPushButton* again = topmostButton(&m_window, QStringLiteral("Pokreni"));
                                      return again->isEnabled() && again->hasFocus(); }, 5000))
        << QApplication::focusWidget()->metaObject()->className() << " " << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvDialogSurface::topmost(&m_window) != archiveSurface; }, 10000))
        << "Escape leaves the archive dialog open; focus on " << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    // The panel counts an open tool as busy, so closing the archive dialog must first end that
    // state; the host's other tab and the archive button then become usable again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherTab->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog->isVisible()) << "Escape closed the firm dialog too";
    ASSERT_TRUE(QTest::qWaitFor([&] { return archiveButton->isEnabled(); }, 5000));

    // "Prenos baza podataka" is reached by Tab as well; Enter on its main button checks the sides.
    QWidget* transferButton = tabTo(archiveButton, "databaseTransfer");
    ASSERT_NE(transferButton, nullptr) << "Tab does not reach the transfer button";
    QTest::keyClick(transferButton, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(&m_window, QStringLiteral("Pokreni prenos"))); }, 10000));
    ZuvDialogSurface* transferSurface = ZuvDialogSurface::topmost(&m_window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transferSurface->isAncestorOf(QApplication::focusWidget()); }, 5000));
    settle();
    zuv::test::saveScreenshot(&m_window, QStringLiteral("database_panel_keys_transfer"));
    QPushButton* start = topmostButton(&m_window, QStringLiteral("Pokreni prenos"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 5000)) << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(start, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(transferSurface).contains(QStringLiteral("Izaberite MDB fajl za izvor.")); }, 10000));
    // The count is still the one from the backup. The missing source was found before the file
    // chooser was called.
    EXPECT_EQ(requests.size(), 1) << "a check failed before any file was asked for";
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled() && start->hasFocus(); }, 5000));
    // Escape with Ctrl, Alt or Meta held leaves the dialog open.
    for (const Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, held);
        // Lets a close that was set off by the key take effect, so the check below would notice
        // it.
        settle();
        EXPECT_EQ(ZuvDialogSurface::topmost(&m_window), transferSurface) << "Escape with " << int(held) << " closed it";
    }
    // Escape without a modifier does close the tool, which shows that the presses above were
    // ignored because of the held key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && otherTab->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->isReady(); }, 5000));
}

// While the years load, the year line is the busy circle and nothing else; then the drop-down.
TEST_F(DatabasePanel, WhileTheYearsLoadTheYearLineIsTheBusyMarkAlone)
{
    ZuvReplyGate gate(quint16(QUrl(s_server->url()).port()));
    // The gate is held before the panel is created, so the answer to its very first request is
    // already kept back. A hold after the creation could come too late.
    gate.hold();
    // The panel is built here and not by open(), because open() waits for the end of the loading
    // that this test wants to look at. The callback is left empty, so nobody is told of the busy
    // state.
    m_panel = new SupervisorFirmDatabasePanel(server::ApiClient(gate.url()), gate.url(), m_token,
                                              QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}}, QStringLiteral("orfRFC"), {}, &m_window);
    m_window.layout()->addWidget(m_panel);
    m_panel->show();
    ASSERT_TRUE(gate.waitForKeptAnswer());
    ASSERT_TRUE(m_panel->loading());
    auto* mark = m_panel->findChild<ZuvBusyIndicator*>(QStringLiteral("databaseLoading"));
    ASSERT_NE(mark, nullptr) << "no busy mark while the years load";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mark->isVisible() && mark->isAnimating(); }, 5000));
    EXPECT_FALSE(m_panel->findChild<QComboBox*>("databaseYear")->isVisible());
    // Goes through all labels instead of one by name, so a loading text is found wherever in the
    // panel it stands.
    for (QLabel* l : m_panel->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible() && l->text().startsWith(u"Učitavanje")) << "a text beside the busy mark";
    saveScreenshot(&m_window, "firm_database_loading");
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_panel->loading(); }, 60000));
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(m_panel->findChild<QComboBox*>("databaseYear")->isVisible());
}

// Each deletion choice is a card: its box at the start, a bold title, a detailed group's mark at
// the end; a firm without year databases shows neither the whole-year card nor its explanation.
TEST_F(DatabasePanel, TheDeletionChoicesAreCardsWithTheBoxFirstAndTheMarkLast)
{
    open();
    press(child("databaseDeleteToggle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QCheckBox>("deleteFinancial")->isVisible(); }, 5000));
    // Pairs each box with the icon its card must show. The loop looks the icon up inside the box's
    // own card, so two icons in each other's place would be noticed.
    const struct
    {
        const char* name;
        ZuvIcon mark;
    } groups[] = {{"deleteFinancial", ZuvIcon::Payments}, {"deleteGoods", ZuvIcon::Inventory},   {"deletePcCash", ZuvIcon::PointOfSale},
                  {"deleteErac", ZuvIcon::Receipt},        {"deleteZeva", ZuvIcon::Lorry},         {"deleteFisk", ZuvIcon::ReceiptLong},
                  {"deleteDictionaries", ZuvIcon::MenuBook}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.name);
        QCheckBox* box = child<QCheckBox>(g.name);
        // The box's direct parent must be the framed card, because the positions below are
        // relative to it.
        auto* cardFrame = qobject_cast<QFrame*>(box->parentWidget());
        ASSERT_TRUE(cardFrame && cardFrame->frameShape() == QFrame::StyledPanel) << "the choice is not in a card of its own";
        EXPECT_TRUE(box->font().bold());
        auto* mark = cardFrame->findChild<QLabel*>(QStringLiteral("deleteChoiceIcon"));
        ASSERT_NE(mark, nullptr);
        // The pictures themselves are compared, at 20 by 20, as a label holds only the finished
        // pixmap and not the icon it was made from.
        EXPECT_EQ(mark->pixmap().toImage(), zuvIcon(g.mark).pixmap(QSize(20, 20)).toImage());
        EXPECT_LT(box->geometry().left(), 20);
        EXPECT_GT(mark->geometry().left(), cardFrame->width() / 2) << "the mark stands at the card's end";
    }
    auto* run = child("databaseDeleteRun");
    EXPECT_TRUE(showsIcon(run, ZuvIcon::Delete));
    settle();
    saveScreenshot(&m_window, "firm_database_delete_cards");
    // Removes the first panel before the second firm's is opened, so the lookups by name below
    // find the new boxes.
    delete m_panel;

    // The user's second firm without any year database.
    const auto restore = withoutYearDatabases(QStringLiteral("00125"));
    open(QStringLiteral("00125"));
    ASSERT_FALSE(m_panel->hasYearDatabase());
    press(child("databaseDeleteToggle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QCheckBox>("deleteErac")->isVisible(); }, 5000));
    for (QLabel* l : m_panel->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible() && l->text().startsWith(u"Briše kompletnu bazu")) << "the whole-year line without its box";
    // Without a year there is no year to delete, so these two cards are hidden and the choice for
    // all data is offered instead.
    EXPECT_FALSE(child<QCheckBox>("deleteWholeYear")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("deleteFinancial")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("deleteAllData")->isVisible());
    settle();
    saveScreenshot(&m_window, "firm_database_delete_single");
}

// A firm without year databases: its one database named in "Baza firme", no year-opening card, and
// the archive dialog, opened by Enter, works on the common database.
TEST_F(DatabasePanel, AFirmWithoutYearDatabasesShowsItsOneDatabaseAndHandsOnNoYear)
{
    // The guard has to stand before open(), because the panel decides between the year list and
    // the single database from what it loads. It also has to be kept in a variable: destroyed at
    // once, it would put the years back immediately.
    const auto restore = withoutYearDatabases(QStringLiteral("00125"));
    open(QStringLiteral("00125"));
    ASSERT_FALSE(m_panel->hasYearDatabase());
    auto* base = child<QLineEdit>("databaseSingle");
    ASSERT_TRUE(base->isVisible());
    EXPECT_EQ(base->text(), QStringLiteral("arvenrs_00125 (bez poslovne godine)"));
    EXPECT_FALSE(child<QComboBox>("databaseYear")->isVisible());
    EXPECT_FALSE(child<QWidget>("databaseOpeningCard")->isVisible());
    press(child("databaseArchive"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostButton(&m_window, QStringLiteral("Pokreni"))); }, 10000));
    // The archive dialog names the common database where it would otherwise show the year, so the
    // panel must have handed on no year instead of one left over.
    EXPECT_TRUE(shownText(ZuvDialogSurface::topmost(&m_window)).contains(QStringLiteral("Firma: 00125    Godina: Zajednička baza")));
    settle();
    saveScreenshot(&m_window, "firm_database_single_archive");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_panel->busy(); }, 10000));
}
