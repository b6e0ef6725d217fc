// "Popis" as an operator meets it, over the real zuv_server and the demo firm's count of warehouse
// 1 at the year's end: the bar follows the rights, the count lists and the card open, and the
// four data-changing commands go through their options or pickers, the preview and the confirmed
// apply; a stale preview, a missing right and a repeated apply write nothing.

#include "goods/reports/rob_inventory_page.h"

#include "code_lists/code_list_test_support.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "goods/reports/rob_inventory_api.h"
#include "goods/reports/rob_inventory_report.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "app/desktop/zuv_native_preview.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_module_page.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

using namespace zuv;
using namespace zuv::test;

namespace {

// Works the page mostly through key events against one running server shared by the suite, and
// checks the outcome both on the screen and in the firm's SQLite file. The suite set-up adds one
// order and sets a copy of the counts aside; the set-up of a case puts that copy back and removes
// documents formed into the order. A case then opens the page, starts a command, answers the
// dialogs that appear and waits for the page to stop being busy. Status text and table contents
// are read after that wait, since a command runs as a coroutine beside the test.
class RobInventoryPageTest : public CodeListSuite
{
protected:
    // Runs once, after the base suite has its server and firm database. It leaves two things
    // behind for the cases: order KAL 967 in the firm and a second database file holding the
    // counts untouched.
    static void SetUpTestSuite()
    {
        CodeListSuite::SetUpTestSuite();
        // A fatal failure in the base set-up ends that function, not this one, so without this
        // check the statements below would run against a database that may not be there.
        if (HasFatalFailure())
            return;
        // An order of its own, not yet official, to take the documents of the differences.
        sql::Database db(dbPath());
        // The order number 967 is the key that written() and the clean-up in SetUp() search by. A
        // change here must be made in both, and in the cases that pick the order by its kind and
        // number.
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis) VALUES(9967, 'KAL', '967', '2026-12-31', 'Popis 2026')"));
        // The counts as the suite found them, for every case to start from.
        QFile::remove(countsCopyPath());
        // The copy is a separate file joined to this connection under the name start. A file left
        // from an earlier run has to be gone by now, because CREATE TABLE fails when the table
        // already exists.
        db.execute(QStringLiteral("ATTACH DATABASE ? AS start"), {countsCopyPath()});
        // CREATE TABLE AS takes over the column order and the rows but no keys or indexes. That is
        // enough for a store of rows, and the kept order is what lets SetUp() copy them back with
        // SELECT *.
        db.execute(QStringLiteral("CREATE TABLE start.popis AS SELECT * FROM main.popis"));
        db.execute(QStringLiteral("DETACH DATABASE start"));
    }

    // Restores the data before a case rather than after it, so a case that stopped halfway still
    // leaves a sound start for the next. The order row itself stays; what is removed is the
    // documents and lines formed into it.
    void SetUp() override
    {
        CodeListSuite::SetUp();
        ZuvWidgetRules::ensureInstalled();
        // The cases share one server: each starts from the counts and the order as the suite found
        // them, not from what the case before it generated, copied or formed.
        sql::Database db(dbPath());
        db.execute(QStringLiteral("ATTACH DATABASE ? AS start"), {countsCopyPath()});
        // One transaction keeps the emptied state from being seen by the server, which has the
        // same file in use: other connections read either the old counts or the restored ones.
        db.execute(QStringLiteral("BEGIN"));
        // The lines go before their documents, because a line carries no order number and is
        // traced to order 967 through its document's kind, sifoj and number. With the documents
        // deleted first, the subquery would match nothing and the lines would stay.
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE EXISTS(SELECT 1 FROM rob_dokumenti d WHERE d.vrsta = rob_stavke.vrsta "
                                  "AND d.sifoj = rob_stavke.sifoj AND d.broj = rob_stavke.broj AND TRIM(d.nalog) = '967')"));
        db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE TRIM(nalog) = '967'"));
        db.execute(QStringLiteral("DELETE FROM popis"));
        // Matches columns by position, so popis must still have the same columns in the same order
        // as when the suite made the copy.
        db.execute(QStringLiteral("INSERT INTO popis SELECT * FROM start.popis"));
        db.execute(QStringLiteral("COMMIT"));
        // Comes after COMMIT because SQLite refuses to detach a database while a transaction is
        // open.
        db.execute(QStringLiteral("DETACH DATABASE start"));
    }

    static QString countsCopyPath() { return s_server->dataDir() + QStringLiteral("/inventory-start.db"); }

    // The path of the demo firm's data for 2026. The cases open it beside the server, to change a
    // count behind the page's back or to read what an apply really stored.
    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    // The lines written into the order: kind, article, quantity and price.
    static QList<QStringList> written()
    {
        // A new connection for each call, so the query reads what has been committed by then. An
        // empty list means that nothing was formed into the order, which is how the cases prove a
        // refused apply.
        sql::Database db(dbPath());
        return db.query(QStringLiteral("SELECT s.vrsta, TRIM(s.sifra), s.kolicina, s.cena FROM rob_stavke s JOIN rob_dokumenti d "
                                       "ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj "
                                       "WHERE TRIM(d.nalog) = '967' ORDER BY s.vrsta, s.rbr"));
    }

    // A snapshot of the book quantity and price of the items counted on 31 December, in line
    // order. Comparing one taken before a command with one taken after shows whether an update got
    // through.
    static QList<QStringList> bookQuantities()
    {
        return sql::Database(dbPath()).query(
            QStringLiteral("SELECT TRIM(sifra), k_kol, k_cena FROM popis WHERE status = 'P' AND datum = '2026-12-31' ORDER BY rbr"));
    }

    // Counts the stored items of warehouse 1 on a date given as yyyy-MM-dd, the form in which
    // datum is compared. The warehouse is trimmed because its code can be stored padded, as in the
    // parameters with three spaces before the 1.
    static int items(const QString& date)
    {
        return sql::Database(dbPath())
            .scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE status = 'P' AND TRIM(mag) = '1' AND datum = ?"), {date})
            .toInt();
    }

    // Returns a page ready for commands: the editor has finished loading and has a warehouse
    // selected. Level 0 of the editor is the dates, 1 the warehouses and 2 the items, so a
    // selected row on level 1 means a date was settled before it. The window is the parent, but
    // the cases delete the page themselves before opening another, which keeps searches below the
    // window from finding the old one.
    RobInventoryPage* open(const AppSession& session)
    {
        auto* page = new RobInventoryPage(session, m_window.get());
        page->resize(1250, 760);
        page->show();
        // Reports with ADD_FAILURE because the ASSERT macros need a function returning void. The
        // page is returned even then, so the case goes on and fails at its own checks; the first
        // panel's message is given as the reason.
        if (!waitUntil([page] { return !page->editor()->isLoading() && page->editor()->selectedRow(1).has_value(); }, 30000))
            ADD_FAILURE() << page->editor()->panel(0).message.toStdString();
        settle();
        return page;
    }

    // The focused button takes Enter, as everywhere in the program.
    void pressByKey(QAbstractButton* button)
    {
        // A failed ASSERT here leaves this helper but not the calling case, unless the call is
        // wrapped in ASSERT_NO_FATAL_FAILURE. The null check also covers a button that a search by
        // text or name did not find.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        // Focus has to land before the key is sent: the cases check where the keys return after a
        // command, and that is the widget that held them when it began.
        button->setFocus();
        settle();
        QTest::keyClick(button, Qt::Key_Return);
        settle();
    }

    // Starts a command as the operator does and returns without waiting for its end. The caller
    // then works the dialogs and closes with finishCommand().
    void pressCommand(RobInventoryPage* page, const char* id)
    {
        // The button is looked up again on each try, and once more for the press, because the bar
        // can be redrawn meanwhile and a pointer kept from before would then point to a dead
        // button.
        ASSERT_TRUE(waitUntil([&] { return page->commandButton(QLatin1StringView(id)) && page->commandButton(QLatin1StringView(id))->isEnabled(); }))
            << id;
        pressByKey(page->commandButton(QLatin1StringView(id)));
    }

    // Waits for a visible widget of type T below the test window. An empty name matches any name,
    // so waitFor<RobInventoryOptions>() finds the options by type alone, while common types such
    // as QPushButton are asked for by object name.
    template <typename T>
    T* waitFor(const QString& name = {}, int ms = 30000)
    {
        T* found = nullptr;
        waitUntil([&] { return (found = m_window->findChild<T*>(name)) != nullptr && found->isVisible(); }, ms);
        return found;
    }

    // In a picker of goods orders: the row whose first column reads `key`, chosen with Enter.
    void choosePickerRow(const QString& key)
    {
        QWidget* picker = nullptr;
        // Looks in the topmost dialog alone, since other dialogs may lie beneath it. Forming
        // documents needs two picks in a row, first the kind KAL and then the number 967, and both
        // pickers carry the same object name.
        ASSERT_TRUE(waitUntil([&] { return (picker = ZuvDialogSurface::topmost(m_window.get())
                                                         ? ZuvDialogSurface::topmost(m_window.get())->findChild<QWidget*>("finPeriodicPicker")
                                                         : nullptr) != nullptr; }, 30000));
        auto* table = picker->findChild<ZuvTable*>();
        ASSERT_NE(table, nullptr);
        table->setFocus();
        settle();
        // Steps down until the first column matches. The displayed row count limits the steps, so
        // a missing key ends the loop instead of hanging, and the assertion below then reports the
        // row it stopped on.
        for (int i = 0; i < table->displayedCount() && table->cellText(table->selectedIndex(), 0).trimmed() != key; ++i) {
            QTest::keyClick(table, Qt::Key_Down);
            settle();
        }
        ASSERT_EQ(table->cellText(table->selectedIndex(), 0).trimmed(), key);
        QTest::keyClick(table, Qt::Key_Return);
        settle();
    }

    // Searches all widgets of the application rather than the children of the test window, so it
    // finds the picker whatever its parent is. Returns null when none became visible in time.
    static ZuvDatePickerDialog* shownDatePicker()
    {
        ZuvDatePickerDialog* picker = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<ZuvDatePickerDialog*>(w); d && d->isVisible())
                    picker = d;
            return picker != nullptr;
        });
        return picker;
    }

    // The open preview: its table once it shows.
    ZuvTable* previewTable() { return waitFor<ZuvTable>(QStringLiteral("robInventoryPreviewTable")); }

    // The end of a command is the moment busy() turns false, whether it was confirmed, refused or
    // left. The status line is final only then, so cases call this before reading it or the
    // database. On a timeout the status is printed as the likeliest clue.
    static void finishCommand(RobInventoryPage* page)
    {
        ASSERT_TRUE(waitUntil([page] { return !page->busy(); }, 60000)) << page->statusText().toStdString();
    }
};

TEST_F(RobInventoryPageTest, TheBarFollowsTheRightsAndTheCountListsAndTheCardOpen)
{
    RobInventoryPage* page = open(m_session);
    // The demo count has three items in the selected warehouse. The count list further down must
    // show the same number.
    ASSERT_EQ(page->editor()->panel(2).rows.size(), 3);
    QStringList labels;
    for (const char* id : {"generate", "update", "copy", "documents", "full", "blank", "prices", "goods", "card"}) {
        ASSERT_NE(page->commandButton(QLatin1StringView(id)), nullptr) << id;
        EXPECT_TRUE(page->commandButton(QLatin1StringView(id))->isEnabled()) << id;
        labels << page->commandButton(QLatin1StringView(id))->text();
    }
    EXPECT_EQ(labels.first(), QStringLiteral("Preuzmi lager"));
    EXPECT_FALSE(page->progress()->isVisible());
    saveScreenshot(page, QStringLiteral("rob_inventory_page"));

    // The full count list of the warehouse, in its dialog; Esc closes it.
    pressCommand(page, "full");
    // The list opens from a coroutine, so it is waited for. While it is open the command has not
    // ended, which is why the page is expected to be busy and its other buttons disabled.
    auto* report = waitFor<RobInventoryReport>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(page->busy()) << "the page waits for the list";
    EXPECT_TRUE(page->progress()->isVisible());
    EXPECT_FALSE(page->commandButton(QStringLiteral("blank"))->isEnabled());
    ASSERT_EQ(report->table()->displayedCount(), 3);
    EXPECT_EQ(report->table()->cellText(1, 1).trimmed(), QStringLiteral("1002"));
    // Article 1002 is 8 in the books and 7 by the count, so the difference is 8 - 7 = 1. The
    // documents case forms its one line from this same difference, also at 210.00.
    EXPECT_EQ(report->table()->cellText(1, 10), QStringLiteral("1")) << "counted 7 of 8";
    EXPECT_EQ(report->table()->cellText(1, 12), QStringLiteral("210.00"));
    // Closing may delete the report or merely hide it. The QPointer turns null on deletion, so the
    // wait below accepts either without touching freed memory.
    QPointer<RobInventoryReport> shown(report);
    report->table()->setFocus();
    QTest::keyClick(report->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    finishCommand(page);
    EXPECT_TRUE(page->statusText().isEmpty());

    // The card of the selected item runs at once for the warehouse up to the count's date.
    pressCommand(page, "card");
    auto* card = waitFor<RobKarticaRobePage>();
    ASSERT_NE(card, nullptr);
    // The first item is selected when the page opens, so the card starts with article 1001
    // although nothing was picked by hand.
    EXPECT_EQ(card->articleField()->text().trimmed(), QStringLiteral("1001"));
    EXPECT_EQ(card->toField()->text(), QStringLiteral("31.12.2026"));
    // The card loads its rows by itself after it appears. Escape is sent once that is done, so the
    // case also shows that the load ends.
    ASSERT_TRUE(waitUntil([card] { return !card->loading(); }, 30000)) << card->message().toStdString();
    QPointer<RobKarticaRobePage> cardShown(card);
    card->table()->setFocus();
    QTest::keyClick(card->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !cardShown || !cardShown->isVisible(); }));
    finishCommand(page);

    // "Roba" shows the article code list over the page; leaving it ends the command.
    pressCommand(page, "goods");
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) != nullptr; }, 30000));
    EXPECT_TRUE(page->busy());
    // An open dialog does not yet mean that the keys are in it. Escape goes to the focused widget,
    // so without this wait it could reach the page behind and leave the list open.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && ZuvDialogSurface::of(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    finishCommand(page);
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr);
    EXPECT_TRUE(page->statusText().isEmpty());
    delete page;

    // A reader of the counts may print and look, not change.
    RobInventoryPage* reader = open(sessionFor(QStringLiteral("01"), s_token01));
    for (const char* id : {"generate", "update", "copy", "documents"})
        EXPECT_FALSE(reader->commandButton(QLatin1StringView(id))->isEnabled()) << id;
    for (const char* id : {"full", "blank", "prices", "goods", "card"})
        EXPECT_TRUE(reader->commandButton(QLatin1StringView(id))->isEnabled()) << id;
    delete reader;
}

// Opened from the goods reports as the classic selector opens it, in a module dialog: the outcome
// line of a command ("Obrada završena…" or why nothing was written) stands inside the dialog's
// content, in from its edges as the editor's title is, not on the dialog's edge.
TEST_F(RobInventoryPageTest, TheOutcomeLineStandsInsideTheModuleDialog)
{
    ZuvModulePageOptions options;
    options.title = QStringLiteral("Popis");
    const ZuvDesktopSession desktop = zuvDesktopSession(m_session);
    showZuvModulePage(
        m_window.get(), [desktop](QWidget* parent) { return ZuvNavigationRegistry::report(QStringLiteral("rob.popis")).page(desktop, parent); },
        QStringLiteral("rob.popis.list"), desktop, options);
    RobInventoryPage* page = nullptr;
    // The same readiness test as in open(): without a selected warehouse there is no count for the
    // command to work on.
    ASSERT_TRUE(waitUntil([&] {
        return (page = m_window->findChild<RobInventoryPage*>()) && !page->editor()->isLoading() && page->editor()->selectedRow(1).has_value();
    }, 30000));
    settle();
    pressCommand(page, "documents");
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("KAL")));
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("967")));
    ASSERT_NE(previewTable(), nullptr);
    // A count changed after the preview: the apply is refused and writes nothing, so the firm stays
    // as the other tests find it, and the line says why.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '6.000' WHERE status = 'P' AND TRIM(sifra) = '1002'"));
    // Puts the counted quantity back on whichever path the case ends, including a failed ASSERT
    // that returns early.
    const auto restore = qScopeGuard(
        [] { sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '7.000' WHERE status = 'P' AND TRIM(sifra) = '1002'")); });
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Formiraj dokumente")));
    finishCommand(page);
    ASSERT_FALSE(page->statusText().isEmpty());
    EXPECT_TRUE(written().isEmpty());
    settle();
    auto* status = page->findChild<QLabel*>(QStringLiteral("robInventoryStatus"));
    ASSERT_TRUE(status && status->isVisible());
    // The label's text area in the page's coordinates. contentsRect() leaves out the label's own
    // margins, so the comparison is about where the text may stand, not about the label's outer
    // edge, which may touch the page's.
    const QRect text = status->contentsRect().translated(status->mapTo(page, QPoint(0, 0)));
    const QMargins inner = page->editor()->layout()->contentsMargins();
    EXPECT_GE(text.left(), inner.left()) << "the line starts on the page's edge";
    EXPECT_LE(text.right(), page->width() - inner.right());
    EXPECT_GE(text.top(), inner.top());
    saveScreenshot(m_window.get(), QStringLiteral("rob_inventory_done_in_dialog"));
}

// Covers three applies in turn: one overtaken by a change in the count, one that goes through, and
// a repeat sent straight to the server with a fingerprint taken before the page was opened.
TEST_F(RobInventoryPageTest, TheDifferencesBecomeDocumentsOnceAndAStalePreviewWritesNothing)
{
    const RobInventoryApi api(m_session);
    const QJsonObject parameters{{"action", "documents"}, {"date", "2026-12-31"}, {"warehouse", "   1"}, {"vnal", "KAL"}, {"nalog", "967"}};
    // The fingerprint ties an apply to the data its preview was made from. This one is taken while
    // 1002 stands at 7.000, the same state in which the page's second round applies, so it can
    // serve for the repeat at the end.
    const QJsonObject earlier = runTask(api.request(QStringLiteral("preview"), {{"parameters", parameters}}));

    RobInventoryPage* page = open(m_session);
    // First a preview that the count overtakes: its apply is refused and writes nothing.
    pressCommand(page, "documents");
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("KAL")));
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("967")));
    ZuvTable* table = previewTable();
    ASSERT_NE(table, nullptr) << page->statusText().toStdString();
    ASSERT_EQ(table->displayedCount(), 1);
    // One piece short is shown as a minus sign in the first column and a quantity without a sign,
    // here - and 1, not as -1.
    EXPECT_EQ(table->cellText(0, 0), QStringLiteral("-"));
    EXPECT_EQ(table->cellText(0, 1).trimmed(), QStringLiteral("1002"));
    EXPECT_EQ(table->cellText(0, 3), QStringLiteral("1"));
    EXPECT_EQ(table->cellText(0, 4), QStringLiteral("210.00"));
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Stavki: 1"))) << dialogText(m_window.get()).toStdString();
    saveScreenshot(m_window.get(), QStringLiteral("rob_inventory_preview"));
    // Changes the count while the preview is open. With 6 counted of 8 the difference would be 2,
    // while the preview shows 1, so confirming it must not write the old figure.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '6.000' WHERE status = 'P' AND TRIM(sifra) = '1002'"));
    pressByKey(waitFor<QPushButton>(QStringLiteral("robInventoryPreviewConfirm")));
    finishCommand(page);
    EXPECT_EQ(page->statusText(), QStringLiteral("Popis ili nalog su promenjeni posle pregleda. Pripremite pregled ponovo."));
    EXPECT_TRUE(written().isEmpty());
    // Back to 7.000, so the next preview shows a difference of 1 again and the state matches the
    // one the earlier fingerprint was taken from.
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '7.000' WHERE status = 'P' AND TRIM(sifra) = '1002'"));

    // The same again over the count as it was: the documents are formed and stay unofficial.
    pressCommand(page, "documents");
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("KAL")));
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("967")));
    ASSERT_NE(previewTable(), nullptr);
    QAbstractButton* form = dialogButton(m_window.get(), QStringLiteral("Formiraj dokumente"));
    pressByKey(form);
    finishCommand(page);
    EXPECT_EQ(page->statusText(), QStringLiteral("Obrada završena. Stavki: 1. Dokumenti ostaju neozvaničeni."));
    // The difference of 1 became one line of kind MAN for article 1002. Quantity and price are
    // compared as the database returns them, with three and two decimals.
    EXPECT_EQ(written(), (QList<QStringList>{{"MAN", "1002", "1.000", "210.00"}}));

    // The apply of the first preview, repeated, answers what was written and writes nothing more.
    const QJsonObject again = runTask(api.request(
        QStringLiteral("apply"), {{"parameters", parameters}, {"fingerprint", earlier.value("fingerprint")}, {"confirmed", true}}));
    EXPECT_EQ(again.value("count").toInt(), 1);
    EXPECT_EQ(written().size(), 1);
    delete page;
}

// Two ways in which a command must leave the data alone: the server refuses the operator, or the
// operator leaves before there is anything to confirm.
TEST_F(RobInventoryPageTest, AMissingRightOrALeftPickerWritesNothing)
{
    // Operator 01 reads the counts only; a bar drawn as if it could change them meets the server's
    // refusal at the apply.
    RobInventoryPage* reader = open(sessionFor(QStringLiteral("01"), s_token01));
    ZuvDictionaryActions actions = reader->editor()->actions();
    // The rights are changed in a copy of the editor's state and handed to command() directly,
    // because the real bar keeps this button disabled for the operator. It shows that the server
    // checks the right by itself and does not rely on the bar.
    actions.permissions = {QJsonObject{{"add", true}}, QJsonObject{{"add", true}}, QJsonObject{{"edit", true}}};
    const QList<QStringList> before = bookQuantities();
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle, so the test can go on and answer the dialogs it opens.
    reader->command(QStringLiteral("update"), actions);
    auto* options = waitFor<RobInventoryOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->title(), QStringLiteral("Podaci iz lager liste"));
    // The period's two dates share one wrapping row: side by side at 650, one under the other when narrow.
    EXPECT_EQ(options->width(), 650);
    auto* from = options->findChild<QPushButton*>(QStringLiteral("robInventoryOption_date_from"));
    auto* to = options->findChild<QPushButton*>(QStringLiteral("robInventoryOption_date_to"));
    ASSERT_TRUE(from && to);
    // Equal heights inside the options mean that the two buttons share a row. The wait gives the
    // layout time to settle after the dialog appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return to->isVisible() && to->mapTo(options, QPoint()).y() == from->mapTo(options, QPoint()).y(); }, 5000));
    QLayout* period = options->findChild<QLayout*>(QStringLiteral("robInventoryPeriod"));
    ASSERT_NE(period, nullptr);
    // Checks the wrapping without resizing the dialog. A width of one button plus 5 has no room
    // for the second, so the layout must ask for more height there than at 650.
    EXPECT_GT(period->heightForWidth(from->width() + 5), period->heightForWidth(650));
    options->flagBox(QStringLiteral("book_quantity"))->setFocus();
    QTest::keyClick(options->flagBox(QStringLiteral("book_quantity")), Qt::Key_Space);
    settle();
    EXPECT_EQ(options->options().value("book_quantity"), QJsonValue(true));
    EXPECT_FALSE(options->options().contains("book_price")) << "a flag never touched stays out";
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Pripremi pregled")));
    ASSERT_NE(previewTable(), nullptr) << reader->statusText().toStdString();
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Potvrdi upis")));
    finishCommand(reader);
    // The exact wording of the refusal is left open. What matters is that the line says something,
    // does not claim success, and that the book quantities equal the snapshot.
    EXPECT_FALSE(reader->statusText().isEmpty());
    EXPECT_FALSE(reader->statusText().startsWith(QStringLiteral("Obrada završena")));
    EXPECT_EQ(bookQuantities(), before);
    delete reader;

    // Leaving the order picker ends the command without a word.
    RobInventoryPage* page = open(m_session);
    pressCommand(page, "documents");
    QWidget* picker = waitFor<QWidget>(QStringLiteral("finPeriodicPicker"));
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->findChild<ZuvTable*>(), Qt::Key_Escape);
    finishCommand(page);
    EXPECT_TRUE(page->statusText().isEmpty());
    delete page;
}

// Stays within the options dialog: its starting values, the limits of the date picker, the article
// list on F2 and the check of typed codes. Nothing gets as far as a preview.
TEST_F(RobInventoryPageTest, TheOptionsCheckTheTypedArticlesAndStayInTheCountsYear)
{
    RobInventoryPage* page = open(m_session);
    pressCommand(page, "generate");
    auto* options = waitFor<RobInventoryOptions>();
    ASSERT_NE(options, nullptr);
    // The count is dated 31.12.2026, so the period starts out as that whole year, from 01.01. to
    // 31.12.
    EXPECT_EQ(options->dateButton(QStringLiteral("date_from"))->text(), QStringLiteral("Period od: 01.01.2026"));
    EXPECT_EQ(options->dateButton(QStringLiteral("date_to"))->text(), QStringLiteral("Period do: 31.12.2026"));
    // Filling has no target date, so no such button is built; dateButton() answers null for a key
    // it does not hold.
    EXPECT_EQ(options->dateButton(QStringLiteral("copy_date")), nullptr);
    EXPECT_EQ(options->filterBox(QStringLiteral("quantity_filter"))->currentText(), QStringLiteral("Sva roba"));
    saveScreenshot(options, QStringLiteral("rob_inventory_options"));

    // The date picker offers the count's year only.
    pressByKey(options->dateButton(QStringLiteral("date_from")));
    ZuvDatePickerDialog* picker = shownDatePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2026, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2026, 12, 31));
    // Escape must close the picker alone. The button's text is read afterwards to show that the
    // date did not change.
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !picker->isVisible(); }));
    EXPECT_EQ(options->dateButton(QStringLiteral("date_from"))->text(), QStringLiteral("Period od: 01.01.2026"));

    // F2 in "Roba od" opens the article list over the options; leaving it keeps the field.
    ZuvDialogSurface* optionsSurface = ZuvDialogSurface::topmost(m_window.get());
    options->codeField(QStringLiteral("goods_from"))->edit()->setFocus();
    QTest::keyClick(options->codeField(QStringLiteral("goods_from"))->edit(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) != optionsSurface; }, 30000));
    // Until the keys have moved into the article list, Escape would go to the options field and
    // could close the options instead.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && ZuvDialogSurface::of(QApplication::focusWidget()) != optionsSurface; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == optionsSurface; }));
    EXPECT_TRUE(options->codeField(QStringLiteral("goods_from"))->text().isEmpty());
    // Makes the test window active again after the list has closed. In an inactive window
    // setFocus() is merely remembered, and the typing below relies on the fields really having the
    // focus.
    QApplication::setActiveWindow(m_window.get());
    settle();

    // A wrong "Roba od" stops the confirmation; a wrong "Roba do" waits until it is right.
    options->codeField(QStringLiteral("goods_from"))->edit()->setFocus();
    QTest::keyClicks(options->codeField(QStringLiteral("goods_from"))->edit(), QStringLiteral("NEMA-9"));
    options->codeField(QStringLiteral("goods_to"))->edit()->setFocus();
    QTest::keyClicks(options->codeField(QStringLiteral("goods_to"))->edit(), QStringLiteral("NEMA-8"));
    // Confirming checks the codes before it answers. With a code that is not in the list, the
    // error appears in the dialog and no preview follows, so the command is still waiting.
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Pripremi pregled")));
    ASSERT_TRUE(waitUntil([&] { return !options->error().isEmpty(); }));
    EXPECT_EQ(options->error(), QStringLiteral("Šifra robe ne postoji. Koristite izbor F2."));
    EXPECT_TRUE(page->busy()) << "the dialog stays open";
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Odustani")));
    finishCommand(page);
    EXPECT_TRUE(page->statusText().isEmpty());
    delete page;
}

// Runs update, generate and copy one after another on the same page, each building on the result
// of the one before. The order matters: the copy is expected to hold the items that generate
// added.
TEST_F(RobInventoryPageTest, TheStockListUpdatesAndFillsTheCountAndTheCountIsCopied)
{
    RobInventoryPage* page = open(m_session);
    const int before = items(QStringLiteral("2026-12-31"));

    // Update: the book quantities from the stock list.
    pressCommand(page, "update");
    auto* options = waitFor<RobInventoryOptions>();
    ASSERT_NE(options, nullptr);
    options->flagBox(QStringLiteral("book_quantity"))->setFocus();
    QTest::keyClick(options->flagBox(QStringLiteral("book_quantity")), Qt::Key_Space);
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Pripremi pregled")));
    ZuvTable* table = previewTable();
    ASSERT_NE(table, nullptr) << page->statusText().toStdString();
    EXPECT_GT(table->displayedCount(), 0);
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Potvrdi upis")));
    finishCommand(page);
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("Obrada završena. Stavki: "))) << page->statusText().toStdString();
    // Updating changes values in existing items and adds none, so the number of items must be the
    // same as before.
    EXPECT_EQ(items(QStringLiteral("2026-12-31")), before);

    // Generate: the articles of the stock list the count lacks, with the options untouched.
    pressCommand(page, "generate");
    ASSERT_NE(waitFor<RobInventoryOptions>(), nullptr);
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Pripremi pregled")));
    table = previewTable();
    ASSERT_NE(table, nullptr) << page->statusText().toStdString();
    // The number of preview rows is the measure for what follows. With 3 items before and 2 rows
    // in the preview, the status must say 2 and the count must hold 5 items.
    const int added = table->displayedCount();
    ASSERT_GT(added, 0);
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Stavki: %1").arg(added)));
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Potvrdi upis")));
    finishCommand(page);
    EXPECT_EQ(page->statusText(), QStringLiteral("Obrada završena. Stavki: %1.").arg(added));
    EXPECT_EQ(items(QStringLiteral("2026-12-31")), before + added);
    // The editor reloads asynchronously, so its item list is waited for. It also makes sure that
    // the copy below starts from a page showing the filled count.
    ASSERT_TRUE(waitUntil([&] { return !page->editor()->isLoading() && page->editor()->panel(2).rows.size() == before + added; }, 30000))
        << "the editor shows the filled count";

    // Copy to 30 December, chosen in the picker by keys.
    pressCommand(page, "copy");
    options = waitFor<RobInventoryOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->title(), QStringLiteral("Kopiranje popisa"));
    EXPECT_EQ(options->dateButton(QStringLiteral("copy_date"))->text(), QStringLiteral("Novi datum: 31.12.2026"));
    pressByKey(options->dateButton(QStringLiteral("copy_date")));
    ZuvDatePickerDialog* picker = shownDatePicker();
    ASSERT_NE(picker, nullptr);
    picker->calendar()->setFocus();
    settle();
    // One step left from 31 December is the 30th. The key goes to the focused widget because
    // QCalendarWidget shows its days in an inner view, which is what takes the keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    settle();
    QPushButton* ok = nullptr;
    // Finds the confirming button by its text. If there is none, ok stays null and pressByKey()
    // fails on it with a clear message.
    for (QPushButton* b : picker->findChildren<QPushButton*>())
        ok = b->text() == u"U redu" ? b : ok;
    pressByKey(ok);
    ASSERT_TRUE(waitUntil([&] { return options->dateButton(QStringLiteral("copy_date"))->text() == u"Novi datum: 30.12.2026"; }))
        << options->dateButton(QStringLiteral("copy_date"))->text().toStdString();
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Pripremi pregled")));
    ASSERT_NE(previewTable(), nullptr) << page->statusText().toStdString();
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Potvrdi upis")));
    finishCommand(page);
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("Obrada završena. Stavki: "))) << page->statusText().toStdString();
    EXPECT_EQ(items(QStringLiteral("2026-12-30")), before + added);
    // Two dates now: the original 31 December and the copy on the 30th.
    ASSERT_TRUE(waitUntil([&] { return !page->editor()->isLoading() && page->editor()->panel(0).rows.size() == 2; }, 30000));
    delete page;
}

} // namespace

namespace {

// The books say 8 for article 1002, so a counted 8.000 removes the one difference there was. The
// order is still asked for, since the differences are looked up after the picks.
TEST_F(RobInventoryPageTest, ACountThatAgreesWithTheBooksHasNoDocumentsToForm)
{
    sql::Database(dbPath()).execute(QStringLiteral("UPDATE popis SET kol = '8.000' WHERE status = 'P' AND TRIM(sifra) = '1002'"));
    RobInventoryPage* page = open(m_session);
    pressCommand(page, "documents");
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("KAL")));
    ASSERT_NO_FATAL_FAILURE(choosePickerRow(QStringLiteral("967")));
    // The command ends by itself here, with no preview to answer. If one did open, the page would
    // stay busy and this wait would fail.
    finishCommand(page);
    EXPECT_EQ(page->statusText(), QStringLiteral("Nema stavki za izabranu obradu."));
    EXPECT_EQ(m_window->findChild<ZuvTable*>(QStringLiteral("robInventoryPreviewTable")), nullptr) << "no preview";
    EXPECT_TRUE(written().isEmpty());
    delete page;
}

// Leaving an options dialog gives the keys back where they were: the command's button, or the
// item row a command was started from, never the search.
TEST_F(RobInventoryPageTest, LeavingTheOptionsGivesTheKeysBackWhereTheyWere)
{
    RobInventoryPage* page = open(m_session);
    // The three commands that open the options. For each, the keys start on its own button in the
    // bar and must come back to that button.
    for (const char* id : {"generate", "update", "copy"}) {
        pressCommand(page, id);
        ASSERT_NE(waitFor<RobInventoryOptions>(), nullptr) << id;
        ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() && ZuvDialogSurface::of(QApplication::focusWidget()); })) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        finishCommand(page);
        // A disabled button cannot hold the focus, so the button has to be enabled again before it
        // is fair to ask where the keys are. It is fetched anew because the bar may have been
        // redrawn.
        ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr && page->commandButton(QLatin1StringView(id))->isEnabled(); })) << id;
        settle();
        EXPECT_EQ(QApplication::focusWidget(), page->commandButton(QLatin1StringView(id)))
            << id << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
    }

    // A command started while the item row holds the keys.
    ZuvTable* items = page->editor()->grid(2);
    items->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), items);
    // Called directly because pressing the bar's button would first move the keys to that button,
    // and the case is about a command begun while the item table has them.
    page->command(QStringLiteral("generate"), page->editor()->actions());
    ASSERT_NE(waitFor<RobInventoryOptions>(), nullptr);
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Odustani")));
    finishCommand(page);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == nullptr; }));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), items)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
    delete page;
}

// In a window 640 wide the options stay inside it, their texts whole, the dates on outlined buttons.
TEST_F(RobInventoryPageTest, InANarrowWindowTheOptionsStayInsideItUncut)
{
    m_window->resize(640, 720);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 640; }));
    RobInventoryPage* page = open(m_session);
    page->resize(640, 720);
    settle();
    pressCommand(page, "generate");
    auto* options = waitFor<RobInventoryOptions>();
    ASSERT_NE(options, nullptr);
    QWidget* card = waitFor<QWidget>(QStringLiteral("robInventoryOptionsDialog"));
    ASSERT_NE(card, nullptr);
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("rob_inventory_options_640"));
    const QRect inWindow(card->mapTo(m_window.get(), QPoint(0, 0)), card->size());
    // The dialog's rectangle is first moved into the window's coordinates; contains() then demands
    // that all four of its edges lie within the window.
    EXPECT_TRUE(m_window->rect().contains(inWindow)) << inWindow.x() << ',' << inWindow.width();
    for (const char* key : {"date_from", "date_to"}) {
        QPushButton* date = options->dateButton(QString::fromLatin1(key));
        ASSERT_NE(date, nullptr) << key;
        // A button narrower than its size hint would cut its text, so this comparison stands for
        // the text being whole.
        EXPECT_GE(date->width(), date->sizeHint().width()) << key << ": " << date->text().toStdString();
        // Recognises the outline by counting pixels of its exact colour in the drawn button. The
        // top and bottom edges alone give about twice the width, and the sides must lift it above
        // that: at 200 by 30, 2 × 200 + 2 × 28 = 456, which is more than 400.
        const QImage drawn = date->grab().toImage();
        int frame = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                frame += drawn.pixelColor(x, y) == QColor(0x1f, 0x5f, 0xa8);
        EXPECT_GT(frame, 2 * date->width()) << key << " is an outlined button";
    }
    // The point one past the widget's right edge is measured, so 640 is still allowed: such a
    // widget ends on the window's last column, 639.
    for (QWidget* w : options->findChildren<QWidget*>())
        if (w->isVisible())
            EXPECT_LE(w->mapTo(m_window.get(), QPoint(w->width(), 0)).x(), 640) << w->metaObject()->className();
    pressByKey(dialogButton(m_window.get(), QStringLiteral("Odustani")));
    finishCommand(page);
    delete page;
}

// Every heading of the count's lists shows whole over its column, also with the mark of the sort.
TEST_F(RobInventoryPageTest, TheCountsHeadingsFitTheirColumns)
{
    RobInventoryPage* page = open(m_session);
    const auto expectWhole = [page](const char* when) {
        for (int level = 0; level < 3; ++level) {
            ZuvTable* grid = page->editor()->grid(level);
            ASSERT_NE(grid, nullptr);
            // Headings are the buttons whose object name begins with heading-, followed by the
            // column's key. isVisibleTo() leaves out those hidden within the table itself.
            for (QPushButton* heading : grid->findChildren<QPushButton*>()) {
                if (heading->objectName().startsWith(u"heading-") && heading->isVisibleTo(grid))
                    EXPECT_GE(heading->width(), heading->sizeHint().width()) << when << ": " << heading->text().toStdString();
            }
        }
    };
    expectWhole("as opened");
    for (const char* key : {"heading-rbr", "heading-tip_cen"}) {
        QPushButton* heading = page->editor()->grid(2)->findChild<QPushButton*>(QLatin1StringView(key));
        ASSERT_NE(heading, nullptr) << key;
        // A click sorts by the column and puts the mark in its heading. All headings are measured
        // again, not just this one, as a column that grows could squeeze its neighbours.
        heading->click();
        settle();
        expectWhole(key);
    }
    delete page;
}

// Checks the registration under the key rob.popis: its title, that it has a builder, and that the
// builder really makes this page. The data is not waited for.
TEST_F(RobInventoryPageTest, TheGoodsReportsOpenTheCountAsPopis)
{
    const ZuvReportDestination popis = ZuvNavigationRegistry::report(QStringLiteral("rob.popis"));
    EXPECT_EQ(popis.title, QStringLiteral("Popis"));
    ASSERT_TRUE(popis.builder);
    QWidget* page = popis.page(zuvDesktopSession(m_session), m_window.get());
    ASSERT_NE(qobject_cast<RobInventoryPage*>(page), nullptr);
    delete page;
}

// Follows a request that is given up by the operator: the button appears during the wait, is
// reached with Tab, and ends the command with a message and no further dialog.
TEST_F(RobInventoryPageTest, AWaitForTheServerIsGivenUpByKeys)
{
    RobInventoryPage* page = open(m_session);
    EXPECT_FALSE(page->cancelButton()->isVisible());
    // The order kinds come late: "Prekini čekanje" ends the wait at once.
    server::test::setFault(s_server->url(), "GET", "/rob/nalozi/vrste", 200, R"({"ok":true,"rows":[]})", "application/json", 20000);
    pressCommand(page, "documents");
    ASSERT_TRUE(waitUntil([&] { return page->cancelButton()->isVisible(); }));
    EXPECT_EQ(page->cancelButton()->text(), QStringLiteral("Prekini čekanje"));
    // The keys are held while the page waits, and Tab reaches the button.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget()));
    // The focus is on something inside the page while it is busy, and one Tab from there must lead
    // to the button, so that the wait can be ended without a mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->cancelButton())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
    pressByKey(page->cancelButton());
    finishCommand(page);
    // This text is the proof that the wait was given up. finishCommand() allows 60 seconds and
    // would also pass if the late answer had simply arrived.
    EXPECT_EQ(page->statusText(), QStringLiteral("Zahtev je prekinut."));
    EXPECT_FALSE(page->cancelButton()->isVisible());
    EXPECT_EQ(ZuvDialogSurface::topmost(m_window.get()), nullptr) << "no picker after a given-up wait";
    delete page;
}

} // namespace
