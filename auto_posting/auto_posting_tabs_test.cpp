// The schemas and exceptions tabs and the deletion of documents, as an operator meets them: the
// real window offscreen over the real zuv_server, keys and clicks sent, texts read back.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_document_columns.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_single_document.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "app/server/server_test_support.h"
#include "app/desktop/zuv_native_preview.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/zuv_on_event.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Each test acts through the window's widgets and then reads the result from the window's state,
// from dialogs found by object name, or from the server through a separate repository. The work
// runs asynchronously, so a test acts, waits for a condition that describes the finished state,
// and then asserts. "Not busy" is also true before work has begun, so it is paired with something
// that changes, such as a load count taken beforehand, a row count or an error text. Tests that
// must catch the window in the middle of its work hold the server's answers at a reply gate.
class AutoPostingTabs : public test::AutoPostingServerSuite
{
protected:
    // The predicate is polled while events are processed, so the window's coroutines and network
    // replies go on in this same thread; a plain sleep would stop them. A timeout gives false and
    // fails nothing by itself, so the caller has to assert the result.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
    {
        return QTest::qWaitFor(condition, milliseconds);
    }
    // For a session that differs from the default in its letters alone. A test that needs a gate,
    // another PIB or a read-only firm builds the session itself and passes it to the other
    // overload.
    AutoPostingApp* open(const QString& letters = QStringLiteral("RFx")) { return open(session(letters)); }
    // Waits for the first load in two steps, first that it ended or failed, then that the window
    // is idle. A failed load is not reported here: a test that needs a clean start checks
    // errorText() itself. The checks are EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    AutoPostingApp* open(const AppSession& s)
    {
        auto* app = new AutoPostingApp(s, m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        // A load count above 0 means the first load is done. The other half accepts an idle window
        // with an error text, so that a load which fails without counting ends the wait at once
        // instead of running into the 15 second limit.
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 || (!app->isBusy() && !app->errorText().isEmpty()); }));
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy(); }));
        return app;
    }
    // Searches the whole application and not the window's children, because a dialog may be a
    // top-level window. The visibility test passes over a dialog that was closed but not yet
    // deleted, which matters where a test opens the same dialog twice. With two visible widgets of
    // one name, which of them comes back is not defined.
    static QWidget* shownNamed(const char* name)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return w;
        return nullptr;
    }
    static QPushButton* button(QWidget* root, const QString& textStart) { return test::buttonStarting(root, textStart); }
    // Joins the text of every label below the dialog, hidden ones too, one label after another
    // with a line break between. Button texts are not in it. The order follows the child tree and
    // not the screen, so tests look for a part with contains(), or split at the line breaks to
    // compare one whole label.
    static QString dialogText(QWidget* dialog)
    {
        QStringList texts;
        for (auto* label : dialog->findChildren<QLabel*>())
            texts.append(label->text());
        return texts.join(u'\n');
    }
    // Waits for the named dialog and presses its action.
    static QString answer(const char* dialogName, const QString& action)
    {
        QWidget* dialog = nullptr;
        // The pointer is assigned inside the condition, so the dialog found by the last poll is
        // the one used below. A missing dialog or button is returned as text, for example "no
        // dialog autoPostingConfirm", which makes the caller's text comparison fail with the cause
        // in its message.
        if (!waitUntil([&] { return (dialog = shownNamed(dialogName)) != nullptr; }))
            return QStringLiteral("no dialog ") + QLatin1String(dialogName);
        // Read before the click, because the click may close the dialog and destroy its labels.
        const QString text = dialogText(dialog);
        QPushButton* b = button(dialog, action);
        if (!b)
            return QStringLiteral("no button ") + action;
        b->click();
        return text;
    }
    // Delete on the grid, "Da" to its question: the report of the documents left, once shown.
    static QWidget* deleteMarkedUntilSkipped(AutoPostingApp* app)
    {
        // findChild gives the first table of the window. That is the document grid, since the
        // other tabs make their grids when they are first shown.
        auto* grid = app->findChild<ZuvTable*>();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        // The comparison is with the whole text, so the question's dialog must hold this one label
        // and nothing else.
        EXPECT_EQ(answer("zuv-table-confirm", QStringLiteral("Da")), "Brisanje?");
        QWidget* skipped = nullptr;
        // The result of the wait is not checked here: on a timeout null is returned, and the
        // caller must assert the pointer before using it.
        waitUntil([&] { return (skipped = shownNamed("autoPostingSkipped")) != nullptr; });
        return skipped;
    }
    // Calls the server through a session and a repository of its own, so to the open window it
    // acts like a second workstation. The window learns nothing of a change made this way until it
    // reads again, and what is read this way is the server's data, not the window's copy.
    static QVariantMap call(const QString& source, const QString& operation, const QVariantMap& arguments = {})
    {
        const AutoPostingRepository repo(session(), source);
        return autoPostingMap(ZUV_WAIT(repo.call(operation, autoPostingRecord(arguments))));
    }

};

// One partner with one financial schema, in the legacy file format.
QByteArray legacySchemaFile()
{
    // The file is lists within lists: the root holds partners, a partner holds its PIB, its name
    // and a list of schemas, and a schema ends with the list of its entries. Each level needs its
    // own list even for a single element; without one the nesting would be a level short.
    const auto t = [](const char* text) { return ZuvValue(QString::fromUtf8(text)); };
    const ZuvValue entry = apList({t("5400"), t("D"), t("L"), t("nOsn"), t(""), t("Nabavka")});
    const ZuvValue schema = apList({t("380"), t("F"), t("20"), apList({entry})});
    const ZuvValue root = apList({apList({t("RS109876543"), t("Stari dobavljač"), apList({schema})})});
    // toLatin1() would replace a character such as "č" with "?", so the encoded text must already
    // be free of such characters. The test reads "Stari dobavljač" back from the grid, which
    // covers this.
    return ZuvXbaseBinary().encode(root).toLatin1();
}

} // namespace

// Goes through one list's life in order: import adds a partner, a save from elsewhere makes the
// window's copy stale, a delete on that copy is refused, and the same delete succeeds after a
// refresh. Each stage starts from the counts the stage before it left, 5, then 6, then 5 again, so
// the stages cannot be reordered.
TEST_F(AutoPostingTabs, SchemasAreImportedDeletedAndAStaleListIsRefused)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* tabs = app->findChild<QTabWidget*>();
    // The tab has to be shown before its grid is looked up, because the grid is made on the first
    // showing; findChild would give null before that.
    tabs->setCurrentIndex(1);
    AutoPostingSchemasTab* schemas = app->schemasTab();
    // The demo supplier's two schemas are one row, and so are the receipt links' seller's; the
    // goods supplier's schema and the two goods customers' schemas are the others.
    ASSERT_EQ(schemas->partners().size(), 5) << "the demo supplier's two schemas are one row";
    auto* grid = schemas->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->displayedCount(), 5);
    EXPECT_FALSE(button(schemas, "Izmeni")->isEnabled()) << "no row selected";
    // The tab's own row: the scope, "Izmeni", "Obriši" and, at the right end, "Učitaj stare šeme";
    // the settings are the tool row's menu.
    QStringList shownButtons;
    // Keeps the buttons of the tab's own row: hidden ones, those with an icon and no text, and
    // those inside the grid are left out. The list is sorted afterwards because findChildren
    // follows the child tree, which says nothing about the order on the screen.
    for (QPushButton* b : schemas->findChildren<QPushButton*>())
        if (b->isVisible() && !b->text().isEmpty() && !grid->isAncestorOf(b))
            shownButtons << b->text();
    shownButtons.sort();
    EXPECT_EQ(shownButtons, (QStringList{"Izmeni", "Obriši", "Učitaj stare šeme"}));
    EXPECT_TRUE(grid->params().showFooter) << "the partner list has its totals band";
    EXPECT_EQ(grid->footerText(0), "Ukupno");
    EXPECT_TRUE(button(schemas, "Učitaj stare šeme")->isEnabled());
    EXPECT_FALSE(button(schemas, "Obriši")->isEnabled()) << "no row selected";

    // A legacy file: the question names the firm, "Nastavi" stores the merged list.
    const QString path = m_folders->path() + QStringLiteral("/stare.var");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(legacySchemaFile());
    file.close();
    // Replaces the file dialog with a function that answers the path at once, so the click below
    // leads straight to the question about the file that was read.
    schemas->setFileChooser([path](QWidget*) { return path; });
    button(schemas, "Učitaj stare šeme")->click();
    const QString question = answer("autoPostingConfirm", QStringLiteral("Nastavi"));
    // Split into lines so that one label must equal the title exactly; contains() on the joined
    // text would also accept the word inside a longer sentence.
    EXPECT_TRUE(question.split(u'\n').contains(QStringLiteral("eKnjizenje"))) << "the question's title: " << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Pročitano partnera: 1, šema: 1.\n\nOdredište: FIRMA Demo Trgovina d.o.o.")))
        << question.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && schemas->partners().size() == 6; })) // the demo's five and the imported one
        << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(grid->displayedCount(), 6);
    // The file holds "RS109876543" and the grid shows the number without its country prefix.
    EXPECT_EQ(grid->cellText(0, 0), "109876543") << "the imported partner, latest first";
    EXPECT_EQ(grid->cellText(0, 1), "Stari dobavljač");
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_schemas"));

    // Someone else saves meanwhile: the window's list is stale and its delete is refused.
    const QVariantMap fresh = call(QStringLiteral("FISK"), QStringLiteral("rules/read"), {{"refresh", true}});
    const QVariantMap firm = fresh.value(QStringLiteral("firm")).toMap();
    // Saves the rules just as they were read, under the current revision. The content stays the
    // same and the revision alone moves on, so the refusal expected below shows that the window's
    // revision is checked, not a difference in the rules.
    call(QStringLiteral("FISK"), QStringLiteral("rules/save"),
         {{"scope", "FIRM"}, {"revision", firm.value(QStringLiteral("revision"))}, {"rules", firm.value(QStringLiteral("rules"))}});
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    // Asserted and not merely expected: with another row selected, the delete further down would
    // remove one of the demo's partners, and the later counts would say little about the cause.
    ASSERT_EQ(schemas->selectedIndex(), 0);
    ASSERT_TRUE(button(schemas, "Obriši")->isEnabled());
    button(schemas, "Obriši")->click();
    const QString sure = answer("autoPostingConfirm", QStringLiteral("Potvrdi"));
    EXPECT_TRUE(sure.contains(QStringLiteral("Obrisati sve šeme knjiženja izabranog partnera ?"))) << sure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->errorText().isEmpty(); }));
    EXPECT_EQ(app->errorText(), "Šeme su u međuvremenu promenjene na drugom mestu. Osvežite ih i pokušajte ponovo.");
    // The refused delete must leave the window's list whole as well, with the imported partner
    // still among the 6.
    EXPECT_EQ(schemas->partners().size(), 6) << "nothing changed";

    // After a refresh the same delete goes through: the partner's schemas of every type go.
    const int loads = app->loadCount();
    QTest::keyClick(app, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }));
    // The row is selected anew, so the test does not depend on whether the reload kept the
    // selection. Row 0 is the imported partner, as checked after the import.
    schemas->select(0);
    button(schemas, "Obriši")->click();
    answer("autoPostingConfirm", QStringLiteral("Potvrdi"));
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && schemas->partners().size() == 5; })) << app->errorText().toStdString(); // the demo's five
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // Read from the server again, because the list in the window could be right while the stored
    // one is not. The server counts single rules and the window counts partners, so the numbers
    // differ: 7 rules stand behind the 5 rows.
    const QVariantMap stored = call(QStringLiteral("FISK"), QStringLiteral("rules/read"), {{"refresh", true}});
    // The demo supplier's two, the receipt links' seller's two, the goods supplier's and the two
    // goods customers' schemas.
    EXPECT_EQ(stored.value(QStringLiteral("firm")).toMap().value(QStringLiteral("rules")).toList().size(), 7);
}

// Checks the comparison function by itself; no window is opened and no call is made. The first
// list is what was sent and the second what the server holds. The match runs from the first to the
// second: additions by the server are allowed, while a changed value or a missing rule is not.
TEST_F(AutoPostingTabs, RulesMatchOnlyWhenTheServerHoldsWhatWasSent)
{
    const auto rule = [](const char* partner, const char* type, const char* amount) {
        return QVariantMap{{"partner", partner}, {"document_type", type},
                           {"entries", QVariantList{QVariantMap{{"account", "5400"}, {"amount", amount}}}}};
    };
    // Carries three keys the sent rule does not have, "id", "scope" and "added". They must not
    // spoil the match, or no saved rule would equal the one sent.
    QVariantMap withId = rule("101234567", "380", "nOsn");
    withId.insert("id", "7");
    withId.insert("scope", "FIRM");
    withId.insert("added", "by the server");
    struct Case
    {
        QList<QVariantMap> expected;
        QList<QVariantMap> actual;
        bool match;
    };
    // The third case has equal counts, 2 and 2, but the server holds the first rule twice and the
    // second not at all. A comparison that looked at the counts, or let every stored rule find
    // some partner among the sent ones, would wrongly accept it. The fourth covers an empty
    // answer.
    const QList<Case> cases{
        {{rule("101234567", "380", "nOsn")}, {withId}, true},
        {{rule("101234567", "380", "nOsn")}, {rule("101234567", "380", "nIzn")}, false},
        {{rule("101234567", "380", "nOsn"), rule("1", "380", "x")},
         {rule("101234567", "380", "nOsn"), rule("101234567", "380", "nOsn")}, false},
        {{rule("101234567", "380", "nOsn")}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoPostingSchemasTab::postingRulesMatch(c.expected, c.actual), c.match);
    // The sent rule holds the text "1" and the stored one the integer 1, everything else being
    // equal. The types must count too, so the pair is no match.
    QVariantMap number = rule("101234567", "380", "nOsn");
    number.insert("stock_sign", "1");
    QVariantMap text = number;
    text.insert("stock_sign", 1);
    EXPECT_FALSE(AutoPostingSchemasTab::postingRulesMatch({number}, {text})) << "a text \"1\" is not the number 1";
}

TEST_F(AutoPostingTabs, AnExceptedPartnerLeavesTheListAndDeletingItBringsItBack)
{
    AutoPostingApp* app = open();
    // Reads the shown rows anew at each call, so the same lambda serves before and after a reload.
    // It returns a fresh list every time.
    const auto receipts = [&] {
        QList<QVariantMap> rows;
        for (const QVariantMap& row : app->shownRows())
            if (row.value("source").toString() == u"FISK")
                rows.append(row);
        return rows;
    };
    ASSERT_FALSE(receipts().isEmpty());
    const QString pib = receipts().first().value("pib").toString();
    ASSERT_FALSE(pib.isEmpty());

    // A save must name the revision it is based on, so the settings are read first and their
    // revision is handed back with the new values.
    const QVariantMap settings = call(QStringLiteral("FISK"), QStringLiteral("settings/read"), {{"refresh", true}});
    // The same partner twice, with and without "RS". The grid shows both entries as rows of their
    // own, yet they belong to one partner, and the delete at the end relies on that: removing one
    // row takes both.
    const QVariantList partners{QVariantMap{{"pib", pib}, {"name", "Prodavnica"}}, QVariantMap{{"pib", "RS" + pib}, {"name", "Ista"}}};
    call(QStringLiteral("FISK"), QStringLiteral("settings/save"),
         {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", settings.value("firm").toMap().value("revision")},
          {"values", QVariantMap{{"separate_partners", partners}}}});
    // Taken before the key is sent. Comparing with it afterwards proves that a new load has ended;
    // "not busy" alone would already hold before F5 has been handled.
    const int loads = app->loadCount();
    QTest::keyClick(app, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }));
    // An empty list passes too, which is right: the excepted partner's receipts may have been the
    // only ones.
    for (const QVariantMap& row : receipts())
        EXPECT_NE(row.value("pib").toString(), pib) << "the excepted partner's receipts are left out";

    auto* tabs = app->findChild<QTabWidget*>();
    tabs->setCurrentIndex(2);
    AutoPostingExceptionsTab* exceptions = app->exceptionsTab();
    auto* grid = exceptions->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->displayedCount(), 2);
    EXPECT_EQ(grid->cellText(0, 1), "Prodavnica");
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_exceptions"));

    // Without the right the server refuses the save, whatever the window believes.
    AppSession warehouse = session(QStringLiteral("R"));
    // Logs in as another operator and uses that operator's token, so the server judges the save by
    // rights that do not allow it.
    warehouse.operId = QStringLiteral("01");
    warehouse.token = server::test::login(*s_server, QStringLiteral("01"));
    // The host's run wrapper as the window's: a failure ends in the error line.
    auto refusal = std::make_shared<QString>();
    AutoPostingTabHost host;
    // This lambda is itself a coroutine. Its captures live in the std::function that holds it and
    // not in the coroutine's frame, so the holder must outlive a run that is suspended; `action`
    // is a parameter and is kept in the frame. The caught text goes to a shared string, which
    // stays valid for as long as either side needs it.
    host.run = [refusal](AutoPostingTabHost::Action action) -> QCoro::Task<void> {
        try {
            co_await action();
        } catch (const std::exception& e) {
            *refusal = QString::fromUtf8(e.what());
        }
    };
    host.busy = [] { return false; };
    host.setError = [](const QString&) {};
    AutoPostingExceptionsTab refused(warehouse, QStringLiteral("RIZUZ"), host);
    // Starts from the real settings and raises the flag that lets the tab save. Without it the tab
    // could stop the save by itself, and the server's own check would not be reached.
    QVariantMap claimed = exceptions->settingsRecord();
    claimed.insert("can_save_firm", true);
    refused.setSettings(claimed);
    refused.saveExceptions({});
    ASSERT_TRUE(waitUntil([&] { return !refusal->isEmpty(); }));
    EXPECT_EQ(*refusal, "Nema prava za izmenu izuzetaka firme.");

    // Enter on the row lists the partner's documents of both sources.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    QTest::keyClick(grid, Qt::Key_Return);
    QWidget* documents = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (documents = shownNamed("autoPostingExceptionDocuments")) != nullptr; }));
    EXPECT_TRUE(dialogText(documents).contains(QStringLiteral("Prodavnica (") + pib + u')')) << dialogText(documents).toStdString();
    auto* partnerDocuments = documents->findChild<ZuvTable*>();
    ASSERT_TRUE(partnerDocuments);
    EXPECT_GE(partnerDocuments->displayedCount(), 1);
    // Walks over every row shown, because one document of another partner or another kind would be
    // enough to make the list wrong. Column 3 is compared with the partner's PIB, column 4 with
    // the document's kind.
    for (int i = 0; i < partnerDocuments->displayedCount(); ++i) {
        EXPECT_EQ(partnerDocuments->cellText(i, 3), pib);
        EXPECT_EQ(partnerDocuments->cellText(i, 4), "UR-FIS");
    }
    button(documents, "Zatvori")->click();
    // The dialog must be off the screen before the next keys are sent, because they are meant for
    // the grid behind it.
    ASSERT_TRUE(waitUntil([&] { return shownNamed("autoPostingExceptionDocuments") == nullptr; }));

    // Delete on the row, "Da" to the grid's question: both entries of that partner go.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    QTest::keyClick(grid, Qt::Key_Delete);
    answer("zuv-table-confirm", QStringLiteral("Da"));
    // One row was selected and the list still goes from 2 entries to 0, since both entries name
    // the same partner. Waiting for a count of 1 would never end.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && exceptions->exceptions().isEmpty(); })) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(grid->displayedCount(), 0);
    // Kept in a variable because receipts() builds a new list at each call; begin() and end()
    // taken from two calls would belong to different lists.
    const QList<QVariantMap> listed = receipts();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const QVariantMap& r) { return r.value("pib").toString() == pib; }))
        << "the partner's receipts are listed again";
}

// Marks one document of each of three sources. Two can be deleted and the fiscal receipt cannot,
// which gives the numbers used below: 1 skipped, the list shorter by 2, 1 mark left, 2 rows in the
// undo.
TEST_F(AutoPostingTabs, DeletedStatementsAndSalesAreSkippedReportedAndReturned)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // The position of the first row of a source, or -1 when there is none. The positions hold
    // until the list is next filtered or loaded, so they are all taken before anything is deleted.
    const auto indexOf = [&](const char* source) {
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows().at(i).value("source").toString() == QLatin1String(source))
                return i;
        return -1;
    };
    const int statement = indexOf("BANK");
    const int sale = indexOf("RIZUZ");
    const int receipt = indexOf("FISK");
    ASSERT_GE(statement, 0);
    ASSERT_GE(sale, 0);
    ASSERT_GE(receipt, 0);
    const qsizetype before = app->shownRows().size();
    // The number is read now because the positions shift once the deleted rows leave the list.
    const QString receiptNumber = app->shownRows().at(receipt).value("document").toString();
    for (int index : {statement, sale, receipt})
        app->toggleMark(index);

    QWidget* skipped = deleteMarkedUntilSkipped(app);
    ASSERT_TRUE(skipped);
    const QString report = dialogText(skipped);
    EXPECT_TRUE(report.contains(QStringLiteral("Preskočeno: 1"))) << report.toStdString();
    EXPECT_TRUE(report.contains(receiptNumber + QStringLiteral(": "))) << "the receipt this workstation could not delete: "
                                                                      << report.toStdString();
    // The texts wrap to the dialog's width: no sideways bar, also for one short line.
    auto* textArea = skipped->findChild<QScrollArea*>();
    ASSERT_TRUE(textArea);
    // Before the first layout the viewport has no width, and the checks on the scroll bar would
    // pass without meaning anything.
    ASSERT_TRUE(waitUntil([&] { return textArea->isVisible() && textArea->viewport()->width() > 0; }));
    EXPECT_FALSE(textArea->horizontalScrollBar()->isVisible());
    // A bar can be hidden and still have a range. A maximum of 0 shows that no part of the text
    // lies beyond the right edge.
    EXPECT_EQ(textArea->horizontalScrollBar()->maximum(), 0);
    auto* texts = qobject_cast<QLabel*>(textArea->widget());
    ASSERT_TRUE(texts);
    EXPECT_TRUE(texts->wordWrap());
    EXPECT_TRUE(waitUntil([&] { return texts->width() <= textArea->viewport()->width(); }))
        << texts->width() << " in " << textArea->viewport()->width() << ", rows bar shown " << textArea->verticalScrollBar()->isVisible();
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_deletion_skipped"));
    button(skipped, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));
    EXPECT_EQ(app->shownRows().size(), before - 2) << "the statement and the fiscal sales left the list";
    EXPECT_EQ(app->marks().size(), 1) << "the receipt stays marked";

    QPushButton* undo = button(app, "Poništi brisanje");
    ASSERT_TRUE(undo) << "the last group is the deletion";
    // The button can be there before it is usable, so the wait is for its enabled state; the tool
    // tip goes into the failure message.
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); })) << undo->toolTip().toStdString();
    undo->click();
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownNamed("autoPostingUndoDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa brisanja");
    auto* rows = dialog->findChild<ZuvTable*>();
    // The group holds the statement and the fiscal sales. The skipped receipt is not part of it,
    // because it was not deleted.
    ASSERT_EQ(rows->displayedCount(), 2);
    EXPECT_EQ(rows->cellText(0, 2), "Kontejner");
    EXPECT_EQ(rows->cellText(0, 6), "Vraćanje obrisanog dokumenta");
    EXPECT_EQ(rows->cellText(0, 7), "Spremno za vraćanje");
    const int loads = app->loadCount();
    // The number in the button's text is part of the check: if the dialog offered another count,
    // the button would not be found under this text.
    button(dialog, "Vrati (2)")->click();
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->shownRows().size(), before) << "both documents are back";
}

// A statement's proposal belongs to the statement: once it is deleted, nothing prepared for it is
// left to be shown or written, also not after the undo brings the statement back.
TEST_F(AutoPostingTabs, ADeletedStatementTakesItsPreparedProposalWithIt)
{
    AutoPostingApp* app = open();
    int statement = -1;
    for (int i = 0; i < app->shownRows().size() && statement < 0; ++i)
        if (app->shownRows().at(i).value("source").toString() == u"BANK")
            statement = i;
    ASSERT_GE(statement, 0);
    // The key identifies the statement through the delete and the undo. Its position in the list
    // cannot, because it changes with every row that leaves or returns.
    const QString key = AutoPostingApp::rowKey(app->shownRows().at(statement));
    auto* grid = app->findChild<ZuvTable*>();
    grid->selectShownRow(statement);
    // The selection reaches the window through the grid, so the test waits until the window
    // reports it; a proposal asked for earlier could concern another row.
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == statement; }));
    app->prepareProposal();
    // Ends on either outcome. A preparation that fails leaves its reason in the error line, and
    // the next assertion prints it instead of a bare timeout after 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && (!app->proposal().isEmpty() || !app->errorText().isEmpty()); }, 30000));
    ASSERT_FALSE(app->proposal().isEmpty()) << app->errorText().toStdString();
    // Leaves the preview, since the delete is asked for from the document list.
    app->backToDocument();
    ASSERT_FALSE(app->isPreviewing());

    grid->setFocus();
    // Nothing is marked here, so Delete acts on the selected row alone. The undo further down
    // confirms it with "Vrati (1)".
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(answer("zuv-table-confirm", QStringLiteral("Da")), "Brisanje?");
    const auto listed = [&] {
        return std::any_of(app->shownRows().begin(), app->shownRows().end(),
                           [&](const QVariantMap& r) { return AutoPostingApp::rowKey(r) == key; });
    };
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !listed(); })) << app->errorText().toStdString();
    EXPECT_TRUE(app->proposal().isEmpty()) << "the statement's proposal went with it";

    // The undo is offered once the deletion group is closed, after the statement left the list.
    QPushButton* undo = nullptr;
    // The button is looked up again at each poll, because its text tells what the last group was
    // and changes when the deletion group is closed. A poll that finds no button counts as not
    // ready.
    ASSERT_TRUE(waitUntil([&] { return (undo = button(app, "Poništi brisanje")) && undo->isEnabled(); }));
    undo->click();
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownNamed("autoPostingUndoDialog")) != nullptr; }));
    const int loads = app->loadCount();
    button(dialog, "Vrati (1)")->click();
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }));
    EXPECT_TRUE(listed()) << "the statement is back";
    // The undo restores the document and not what had been prepared for it; a proposal has to be
    // asked for again.
    EXPECT_TRUE(app->proposal().isEmpty());
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
}

// The marked documents go, and what stays is reported, in the order they were marked, not in
// the order of the list.
TEST_F(AutoPostingTabs, TheDeletionReportsWhatItLeftInTheOrderOfTheMarks)
{
    AutoPostingApp* app = open();
    // Two documents this window keeps: a receipt it may try to delete (and cannot here) and one
    // it may not delete at all, or a second receipt.
    int receipt = -1;
    int invoice = -1;
    for (int i = 0; i < app->shownRows().size(); ++i) {
        const QString source = app->shownRows().at(i).value("source").toString();
        if (source == u"BANK" || source == u"RIZUZ")
            continue;
        // The first row that may be deleted becomes `receipt`; the first other row becomes
        // `invoice`. Because `receipt` is taken only once, a second deletable row falls into the
        // else branch: with two receipts and nothing else, the first fills `receipt` and the
        // second `invoice`.
        if (receipt < 0 && postingCanDeleteDocument(app->shownRows().at(i)))
            receipt = i;
        else if (invoice < 0)
            invoice = i;
    }
    ASSERT_GE(receipt, 0);
    ASSERT_GE(invoice, 0);
    const auto numberAt = [&](int i) { return app->shownRows().at(i).value("document").toString(); };
    // Marking from the bottom up makes the two orders differ. With rows 3 and 7, row 7 is marked
    // first and must be reported first; a report in list order would name row 3 first and fail.
    const int first = std::max(receipt, invoice); // the one further down the list is marked first
    const int second = std::min(receipt, invoice);
    const QString firstNumber = numberAt(first);
    const QString secondNumber = numberAt(second);
    app->toggleMark(first);
    app->toggleMark(second);

    QWidget* skipped = deleteMarkedUntilSkipped(app);
    ASSERT_TRUE(skipped);
    auto* texts = qobject_cast<QLabel*>(skipped->findChild<QScrollArea*>()->widget());
    ASSERT_TRUE(texts);
    const QStringList lines = texts->text().split(u'\n');
    // Exactly two lines, one for each marked document: neither was deleted, and neither is
    // reported twice.
    ASSERT_EQ(lines.size(), 2) << texts->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith(firstNumber + QStringLiteral(": "))) << texts->text().toStdString();
    EXPECT_TRUE(lines[1].startsWith(secondNumber + QStringLiteral(": "))) << texts->text().toStdString();
    button(skipped, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));
}

// The window is destroyed while a deletion waits for the server's answer. The group it opened must
// still be closed, or the deleted documents could not be offered for undo.
TEST_F(AutoPostingTabs, TheDeletionGroupClosesWhenTheWindowClosesMidWay)
{
    // The gate stands between the window and the server and can keep answers back. The session
    // built on it sends the window's calls through it, while call() uses the plain session and is
    // not held up.
    test::ZuvReplyGate gate(s_server->port());
    AutoPostingApp* app = open(session(gate, QStringLiteral("RF")));
    QVariantMap first;
    for (int i = 0; i < app->shownRows().size(); ++i) {
        // Marks each statement and each sale and remembers the first of them. At least two are
        // needed below, so that work is still left when the window closes during the first
        // deletion.
        if (app->shownRows().at(i).value("source").toString() == u"BANK" || app->shownRows().at(i).value("source").toString() == u"RIZUZ") {
            if (first.isEmpty())
                first = app->shownRows().at(i);
            app->toggleMark(i);
        }
    }
    ASSERT_GE(app->marks().size(), 2);
    // The answers are held from the moment the window turns busy with the first document, so that
    // it is surely closed midway: a loaded machine could otherwise end every deletion unseen.
    auto* bar = app->findChild<ZuvBusyIndicator*>(QStringLiteral("autoPostingBusy"));
    ASSERT_TRUE(bar);
    // Tied to the moment the busy bar appears, which is when the window starts to work. Holding
    // earlier could stop calls made before the deletion, and holding after deleteDocument()
    // returned could come too late.
    const test::ZuvOnEvent holding(bar, QEvent::Show, [&] { gate.hold(); });
    app->deleteDocument(first);
    // Closed while the first document is being deleted.
    ASSERT_TRUE(waitUntil([&] { return app->isBusy(); }));
    // Exactly one appearance of the bar shows that the hold was set, and set by this deletion.
    ASSERT_EQ(holding.count(), 1);
    // Destroys the window with its coroutine still waiting for an answer. Nothing of the window
    // may be touched when that answer arrives.
    delete app;
    // The window's call must have gone through the gate and its answer be held there; otherwise
    // the release below would let nothing through and the test would prove nothing.
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    // The group the window opened is closed all the same, and the undo offers it.
    QVariantMap preview;
    // Closing the group goes on without the window, so there is no widget to watch. The server is
    // asked again and again until its last group is a deletion.
    ASSERT_TRUE(waitUntil([&] {
        preview = call(QStringLiteral("BANK"), QStringLiteral("undo/preview"));
        return preview.value("action").toString() == u"delete";
    }));
    // At least 1 and no exact number, because how many documents were deleted before the window
    // closed depends on how the work was split.
    EXPECT_GE(preview.value("results").toList().size(), 1);
    // The batch id and the revision come from the preview just read, so the group undone is the
    // one that was checked.
    const QVariantMap applied = call(QStringLiteral("BANK"), QStringLiteral("undo/apply"),
                                     {{"batch_id", preview.value("batch_id")}, {"revision", preview.value("revision")}, {"confirmed", true}});
    EXPECT_EQ(applied.value("action").toString(), "delete");
}

TEST_F(AutoPostingTabs, ADragCarriesTheMarkedRowsToAGoodsOrderList)
{
    // The reload's answers are held back while the drop comes: on a loaded machine the reload
    // could otherwise end before it does. The window, the zone and the drag share the session.
    test::ZuvReplyGate gate(s_server->port());
    const AppSession s = session(gate);
    AutoPostingApp* app = open(s);
    ASSERT_GE(app->shownRows().size(), 3);
    const QVariantMap first = app->shownRows().at(0);
    const QVariantMap second = app->shownRows().at(1);
    const QVariantMap third = app->shownRows().at(2);
    // Marked from the bottom up, 2 and then 0, while the keys are expected as 0 and then 2. A drag
    // follows the order of the list, unlike the deletion report, which follows the order of the
    // marks.
    app->toggleMark(2);
    app->toggleMark(0);
    EXPECT_EQ(app->draggedKeys(second), QStringList{AutoPostingApp::rowKey(second)}) << "an unmarked row goes alone";
    EXPECT_EQ(app->draggedKeys(third), (QStringList{AutoPostingApp::rowKey(first), AutoPostingApp::rowKey(third)}))
        << "a marked row takes every marked row, in list order";

    // The goods window's drop zone around its order list, with order KAL 3 selected.
    std::optional<ZuvSelectedOrder> selected = ZuvSelectedOrder{QStringLiteral("KAL"), QStringLiteral("    3")};
    // The zone asks for the selected order through the function it is given, so it sees the value
    // at the time of the drag. `selected` is captured by reference and must live as long as the
    // zone may ask.
    auto* zone = new ZuvPostingDropZone(zuvDesktopSession(s), QStringLiteral("R"), [&] { return selected; }, new QListWidget,
                                        m_window.get());
    zone->setGeometry(0, 0, 400, 300);
    zone->show();
    const std::shared_ptr<ZuvPostingDrag> drag = app->documentDrag(third);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->rowKeys().size(), 2);
    EXPECT_TRUE(drag->matches(zuvDesktopSession(s)));
    // Makes this the current drag. The zone can find its rows there, since the mime data made next
    // carries nothing but its type.
    ZuvPostingDrag::begin(drag, {});
    QMimeData mime;
    // An empty payload under the posting type: it marks what kind of drag this is and holds no row
    // keys.
    mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the zone takes a drag of its own session while an order is selected";

    // Dropped while the window is busy: nothing is posted.
    gate.hold();
    // With the gate already held, the reload cannot finish, so the window is surely still busy
    // when the drop event is sent.
    app->load(true);
    ASSERT_TRUE(app->isBusy());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    // The window and the zone end their work separately, so the test waits for both; checking
    // sooner could miss a posting that starts late.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !zone->busy(); }));
    EXPECT_FALSE(app->dropTarget().has_value());
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // Ends the drag that begin() registered, so that it does not remain the current one for later
    // steps.
    ZuvPostingDrag::finish(drag, false);

    // A read-only firm drags nothing.
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    // This window is not put into the layout and not shown; it is asked about its rows and its
    // drag and is not operated.
    auto* viewer = new AutoPostingApp(readOnly, m_window.get());
    ASSERT_TRUE(waitUntil([&] { return viewer->loadCount() > 0 && !viewer->isBusy(); }));
    ASSERT_FALSE(viewer->shownRows().isEmpty());
    EXPECT_FALSE(viewer->documentDrag(viewer->shownRows().first()));
}

TEST_F(AutoPostingTabs, PostingIsOfferedForOneDocumentOnlyWithTheFinanceOrGoodsBooks)
{
    struct Case
    {
        const char* letters;
        bool yearDatabase;
        bool offered;
    };
    // "F" or "R" is enough when there is a year database. Other letters are not enough even with
    // one, and "F" is not enough without one, so both conditions have to hold.
    for (const Case& c : {Case{"F", true, true}, Case{"R", true, true}, Case{"ex", true, false}, Case{"F", false, false}}) {
        AppSession s = session(QString::fromLatin1(c.letters));
        s.hasYearDatabase = c.yearDatabase;
        EXPECT_EQ(canOpenDocumentPosting(s), c.offered) << c.letters << " " << c.yearDatabase;
    }
}

// Opens the window for a single document twice: for a receipt whose file cannot be had, where the
// posting stays locked and the preview has the focus, and for one whose file comes, where the
// posting has the focus. Both are left without posting.
TEST_F(AutoPostingTabs, AReceiptWhoseFileIsNotFetchedOpensWithItsProblemAndLocksThePosting)
{
    // Opened with "x" alone, and first() below is then used as a fiscal receipt.
    AutoPostingApp* list = open(QStringLiteral("x"));
    ASSERT_FALSE(list->shownRows().isEmpty());
    // A receipt the server has no file for.
    QVariantMap row = list->shownRows().first();
    // Only the id is replaced, so everything else is a real row and the missing file is the one
    // thing wrong with it.
    row.insert("id", "AAAA0000-BBBB0000-1");
    int previews = 0;
    const auto preview = [&previews](QWidget*) -> QCoro::Task<void> {
        ++previews;
        co_return;
    };
    // Empty while the window is open and set once it has answered, so "not answered yet" and
    // "answered false" can be told apart.
    std::optional<bool> posted;
    // A lambda called at once that captures nothing and takes everything as parameters. Parameters
    // are copied into the coroutine's frame, whereas captures would die with the temporary lambda
    // at the first suspension. It returns when showDocumentPosting() first waits, so the test can
    // go on and operate the open window. `answer` must point to something that lives until the end
    // of the call.
    [](QWidget* context, QVariantMap document, std::function<QCoro::Task<void>(QWidget*)> show, AppSession s,
       std::optional<bool>* answer) -> QCoro::Task<void> {
        *answer = co_await showDocumentPosting(context, document, show, s, QStringLiteral("FISK"));
    }(list, row, preview, session(QStringLiteral("x")), &posted);

    QWidget* single = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (single = shownNamed("autoPostingSingleDocument")) != nullptr; }));
    auto* app = qobject_cast<AutoPostingApp*>(single);
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
    const QString problem = app->findChild<QLabel*>("autoPostingLocalProblem")->text();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Fiskalni račun postoji, ali njegov sadržaj nije preuzet: "))) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(QStringLiteral(". Ponovite preko Pregleda fiskalnog računa."))) << problem.toStdString();
    // The server's reason is placed in front of a full stop. If it ends with one itself, that one
    // must be dropped, or the message would show two.
    EXPECT_FALSE(problem.contains(QStringLiteral(".."))) << problem.toStdString();
    EXPECT_EQ(app->shownRows().size(), 1);
    // The number in bold, then the receipt's kind: a refund is posted as a credit note, a sale as an invoice.
    auto* line = single->findChild<QLabel*>("autoPostingDocumentLine");
    ASSERT_TRUE(line);
    // The receipt's own kind decides the text: "PR" gives 381, anything else 380.
    const bool refund = row.value("raw").toMap().value("tip").toString() == u"PR";
    EXPECT_EQ(line->text(), QStringLiteral("Dokument: <b>") + row.value("document").toString()
                                + (refund ? QStringLiteral("</b> • (381 — Odobrenje)") : QStringLiteral("</b> • (380 — Račun)")));
    EXPECT_GE(line->width(), line->sizeHint().width()) << "the line is not cut";
    EXPECT_FALSE(button(single, "Proknjiži dokument")->isEnabled()) << "the posting waits for the receipt's file";
    EXPECT_FALSE(button(single, "Predloži knjiženje")->isEnabled());
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(single->window(), QStringLiteral("auto_posting_single_document"));
    // The panel's actions as shown: 230 px each, each with its 16 px icon painted; "Izlaz" at the left.
    struct Action
    {
        const char* text;
        QIcon icon;
    };
    for (const Action& a : {Action{"Proknjiži dokument", zuvIcon(ZuvIcon::Back, QColor(0x2e, 0x7d, 0x32))},
                            Action{"Predloži knjiženje", zuvIcon(ZuvIcon::Visibility)},
                            Action{"Postavke knjiženja", zuvIcon(ZuvIcon::Settings)},
                            Action{"Pregled fiskalnog računa", zuvIcon(ZuvIcon::Description)}}) {
        // Looks for a visible button with exactly this text, not one that merely starts with it,
        // because the expected width and icon belong to that one button.
        QPushButton* b = nullptr;
        for (QPushButton* candidate : single->findChildren<QPushButton*>())
            if (candidate->isVisible() && candidate->text() == QString::fromUtf8(a.text))
                b = candidate;
        ASSERT_TRUE(b) << a.text;
        EXPECT_TRUE(b->isVisible()) << a.text;
        EXPECT_EQ(b->width(), 230) << a.text;
        EXPECT_GE(b->width(), b->sizeHint().width()) << a.text << " is cut";
        EXPECT_EQ(b->iconSize(), QSize(16, 16)) << a.text;
        // Both icons are drawn at the same size and compared pixel by pixel, since two QIcon
        // objects cannot be compared directly.
        EXPECT_EQ(b->icon().pixmap(QSize(16, 16)).toImage(), a.icon.pixmap(QSize(16, 16)).toImage()) << a.text;
        EXPECT_TRUE(test::paintsItsIcon(b)) << a.text;
    }
    QPushButton* exit = button(single, "Izlaz");
    EXPECT_LT(exit->mapTo(single, QPoint(0, 0)).x(), 30) << "\"Izlaz\" stands at the left";
    EXPECT_TRUE(exit->isFlat()) << "a text button";
    EXPECT_EQ(single->size(), QSize(560, 370)) << "the panel's box";

    // The keys are on the preview, the one way on while the posting waits: Enter opens it, and
    // the problem is asked again; the file still is not there.
    ASSERT_TRUE(waitUntil([&] { return button(single, "Pregled fiskalnog računa")->hasFocus(); }));
    // Sent to whatever has the focus and not to the button itself, so the preview opens only if
    // the keyboard really stands on it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return previews == 1; }));
    // The preview ran but fetched nothing, so the problem must still be there after it was asked
    // for a second time; opening the preview is not enough to unlock the posting.
    EXPECT_FALSE(app->singleDocument()->localProblem.isEmpty());

    button(single, "Izlaz")->click();
    ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
    EXPECT_FALSE(*posted) << "\"Izlaz\" answers that nothing was posted";

    // The demo receipt's file comes from the server: nothing locks the posting; Esc leaves.
    posted.reset();
    // The preview function is empty this time, as nothing in this part opens the preview. As
    // above, the arguments are parameters so that they outlive the first suspension.
    [](QWidget* context, QVariantMap document, AppSession s, std::optional<bool>* answer) -> QCoro::Task<void> {
        *answer = co_await showDocumentPosting(context, document, {}, s, QStringLiteral("FISK"));
    }(list, list->shownRows().first(), session(QStringLiteral("x")), &posted);
    // Until the second window is visible nothing is found under this name, because the first one
    // is closed; `single` then points to the new window.
    ASSERT_TRUE(waitUntil([&] { return (single = shownNamed("autoPostingSingleDocument")) != nullptr; }));
    app = qobject_cast<AutoPostingApp*>(single);
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
    EXPECT_TRUE(app->singleDocument()->localProblem.isEmpty()) << app->singleDocument()->localProblem.toStdString();
    EXPECT_TRUE(button(single, "Proknjiži dokument")->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return button(single, "Proknjiži dokument")->hasFocus(); })) << "the keys are on the posting";
    QTest::keyClick(app, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return posted.has_value(); }));
    EXPECT_FALSE(*posted);
}

TEST_F(AutoPostingTabs, APartnerMovedIntoTheExceptionsLeavesTheListAndReplacesItsEntry)
{
    AutoPostingApp* app = open();
    QVariantMap receipt;
    // There is no break, so the last suitable receipt is taken. One without a PIB is of no use,
    // because an exception is entered under the partner's PIB.
    for (const QVariantMap& row : app->shownRows())
        if (row.value("source").toString() == u"FISK" && !row.value("pib").toString().isEmpty())
            receipt = row;
    ASSERT_FALSE(receipt.isEmpty());
    const QString pib = receipt.value("pib").toString();
    AutoPostingExceptionsTab* exceptions = app->exceptionsTab();
    ASSERT_TRUE(exceptions->canExclude(receipt));
    QVariantMap statement;
    for (const QVariantMap& row : app->shownRows())
        if (row.value("source").toString() == u"BANK")
            statement = row;
    EXPECT_FALSE(exceptions->canExclude(statement)) << "statements are never excepted";

    // An older entry of the same partner is replaced, the new one goes last with the row's name.
    exceptions->saveExceptions({{{"pib", "RS" + pib}, {"name", "Stari naziv"}}, {{"pib", "100200300"}, {"name", "Drugi"}}});
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && exceptions->exceptions().size() == 2; })) << app->errorText().toStdString();
    exceptions->excludePartner(receipt);
    // The count stays at 2 throughout, one entry replaced and none added, so it cannot show that
    // the save is done. The last entry's PIB can. last() needs a list that is not empty, which the
    // wait before this one makes sure of.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && exceptions->exceptions().last().value("pib").toString() == pib; }))
        << app->errorText().toStdString();
    const QList<QVariantMap> stored = exceptions->exceptions();
    // The list goes from "RS" + pib, 100200300 to 100200300, pib. The old entry is recognised in
    // spite of its "RS", and the new one is put at the end instead of in the old one's place.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("pib").toString(), "100200300");
    EXPECT_EQ(stored[1].value("name").toString(), receipt.value("partner").toString());
    for (const QVariantMap& row : app->shownRows())
        EXPECT_FALSE(row.value("source").toString() == u"FISK" && row.value("pib").toString() == pib) << "the partner's receipts left";

    // The exceptions are stored for the firm on the server and would outlast this window, so they
    // are emptied again.
    exceptions->saveExceptions({});
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && exceptions->exceptions().isEmpty(); }));
}

TEST_F(AutoPostingTabs, AReceiptOfTheExceptionsOpensInTheReceiptViewer)
{
    AutoPostingApp* app = open();
    QVariantMap receipt;
    for (const QVariantMap& row : app->shownRows())
        if (row.value("source").toString() == u"FISK" && receipt.isEmpty())
            receipt = row;
    ASSERT_FALSE(receipt.isEmpty());
    const QString pfr = receipt.value("id").toString();

    bool closed = false;
    // Runs openDocument() without holding up the test; `closed` turns true once it returns. The
    // wait at the end is needed also because the coroutine writes to that local variable.
    [](QWidget* context, AppSession s, QVariantMap row, bool* done) -> QCoro::Task<void> {
        co_await AutoPostingExceptionsTab::openDocument(context, s, row);
        *done = true;
    }(app, session(), receipt, &closed);
    QWidget* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownNamed("fiskReceiptViewer")) != nullptr; }))
        << "the receipt's file is fetched and shown, never the e-invoice detail";
    EXPECT_TRUE(dialogText(viewer).contains(pfr)) << dialogText(viewer).toStdString();
    QTest::keyClick(viewer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(AutoPostingTabs, ALegacyFileOverTwoMegabytesIsRefusedBeforeAnyCall)
{
    AutoPostingApp* app = open();
    AutoPostingSchemasTab* schemas = app->schemasTab();
    const QString path = m_folders->path() + QStringLiteral("/veliki.var");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte above the limit: 2 × 1024 × 1024 = 2097152 is still allowed, as the second half of
    // the test shows.
    file.write(QByteArray(2097152 + 1, '\0'));
    file.close();
    const int before = static_cast<int>(schemas->partners().size());
    schemas->setFileChooser([path](QWidget*) { return path; });
    button(schemas, "Učitaj stare šeme")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->errorText().isEmpty(); }));
    EXPECT_EQ(app->errorText(), "VAR je veći od dozvoljena 2 MB.");
    EXPECT_FALSE(app->isBusy()) << "nothing was sent";
    EXPECT_EQ(schemas->partners().size(), before);

    // A file of exactly 2 MiB goes to the server, which finds no schemas in it.
    file.resize(2097152);
    // The chooser set above still answers the same path, so the second try reads the shortened
    // file.
    button(schemas, "Učitaj stare šeme")->click();
    // The first refusal is still in the error line, so waiting for any text would end at once. The
    // wait is for a text other than the old one.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && app->errorText() != "VAR je veći od dozvoljena 2 MB."; }));
    EXPECT_TRUE(app->errorText().startsWith(QStringLiteral("VAR fajl nije ispravan: "))) << app->errorText().toStdString();
}

// "Podešavanja knjiženja": disabled in a window put together without the setup dialog; given it,
// each entry opens it for its section with the operator's own order choices, and a save of the
// firm's setup removes those and reads the settings again.
TEST_F(AutoPostingTabs, TheSetupMenuOpensTheSetupDialogForItsSection)
{
    {
        // Everything is linked except the setup dialog, which is a different case from a window
        // given no services at all: here the menu is disabled, there it is offered and names what
        // is missing.
        AutoPostingServices without = linkedServices();
        without.setupDialog = {};
        give(std::move(without));
        AutoPostingApp* app = open();
        auto* menuButton = app->findChild<QPushButton*>(QStringLiteral("autoPostingSetupMenu"));
        ASSERT_TRUE(menuButton);
        EXPECT_EQ(menuButton->toolTip(), "Podešavanja knjiženja");
        EXPECT_FALSE(menuButton->isEnabled()) << "no setup dialog in this window";
        // Deleted before the second window is made, so that the two do not stand in the layout
        // side by side.
        delete app;
    }
    struct Call
    {
        QVariantMap initial;
        QString section;
    };
    auto calls = std::make_shared<QList<Call>>();
    // What the replaced dialog answers: a scope such as "FIRM" when the setup was saved, nothing
    // when it was closed without saving. It is shared, so the test can change the answer between
    // two calls.
    auto answer = std::make_shared<std::optional<QString>>(QStringLiteral("FIRM"));
    AutoPostingServices services = linkedServices();
    services.setupDialog = [calls, answer](QWidget*, QVariantMap initial, QString section, AppSession) -> QCoro::Task<std::optional<QString>> {
        calls->append({initial, section});
        co_return *answer;
    };
    give(std::move(services));

    AutoPostingApp* app = open();
    auto* menuButton = app->findChild<QPushButton*>(QStringLiteral("autoPostingSetupMenu"));
    ASSERT_TRUE(waitUntil([&] { return menuButton->isEnabled(); }));
    // Not sorted, unlike the check of the schemas tab's buttons: actions() gives the menu's own
    // order, and that order with its separator is what is checked.
    QStringList entries;
    for (QAction* action : menuButton->menu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(entries, (QStringList{"Ulazni računi SEF", "Izlazni računi SEF", "Fiskalni računi – ulazni", "Izvodi banaka", "—",
                                    "Ostala podešavanja"}));
    // Triggers the entry directly, without opening the menu, because an open menu could take over
    // the input.
    const auto choose = [&](const QString& text) {
        for (QAction* action : menuButton->menu()->actions())
            if (action->text() == text)
                action->trigger();
    };

    // The operator's own choice of the goods order; the firm's save removes it.
    const AppSession s = session();
    // The key is made of the server, the firm, the section, the goods letter and the name of the
    // choice. It is compared with the window's own key first; otherwise a value stored under a
    // wrong key would just be ignored and the cause would be hard to see.
    const QString key = QStringLiteral("eknj:") + s.workServerUrl + u':' + s.firmId() + QStringLiteral(":SEF:R:method");
    ASSERT_EQ(app->orderPreferenceKey(QStringLiteral("SEF"), QStringLiteral("R"), QStringLiteral("method")), key);
    ASSERT_TRUE(ZuvPreferences::setValue(key, QStringLiteral("last")));
    const int loads = app->loadCount();
    choose(QStringLiteral("Ulazni računi SEF"));
    ASSERT_TRUE(waitUntil([&] { return calls->size() == 1 && !app->isBusy(); }));
    EXPECT_EQ(calls->at(0).section, "SEF");
    // The last two parts of the key, "R" and "method", become the name "R_method" that the dialog
    // receives.
    EXPECT_EQ(calls->at(0).initial, (QVariantMap{{"R_method", "last"}}));
    EXPECT_FALSE(ZuvPreferences::contains(key)) << "the firm's setup governs now";
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), loads) << "only the settings are read again, not the lists";

    // Another section starts empty; closing without a save keeps a stored choice.
    ASSERT_TRUE(ZuvPreferences::setValue(key, QStringLiteral("empty")));
    *answer = std::nullopt;
    choose(QStringLiteral("Izvodi banaka"));
    ASSERT_TRUE(waitUntil([&] { return calls->size() == 2 && !app->isBusy(); }));
    EXPECT_EQ(calls->at(1).section, "BANK");
    // The stored choice belongs to "SEF", so it must not reach the dialog opened for "BANK".
    EXPECT_TRUE(calls->at(1).initial.isEmpty());
    EXPECT_TRUE(ZuvPreferences::contains(key));
    (void)ZuvPreferences::remove({key});
}

// A window the program forgot to give the posting services: the setup menu and the schema editor
// stay offered, and each says in the error line what is missing when the operator uses it.
TEST_F(AutoPostingTabs, AWindowGivenNoPostingServicesSaysWhatIsMissingWhenUsed)
{
    takeServicesAway();
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* menuButton = app->findChild<QPushButton*>(QStringLiteral("autoPostingSetupMenu"));
    ASSERT_TRUE(menuButton);
    // The menu has to be enabled although its dialog is missing; that is how the operator gets to
    // the message at all.
    ASSERT_TRUE(waitUntil([&] { return menuButton->isEnabled(); }));
    QAction* sef = nullptr;
    for (QAction* action : menuButton->menu()->actions())
        if (action->text() == u"Ulazni računi SEF")
            sef = action;
    ASSERT_TRUE(sef);
    sef->trigger();
    ASSERT_TRUE(waitUntil([&] { return !app->errorText().isEmpty(); }));
    EXPECT_EQ(app->errorText(), "Ova radnja nije dostupna u ovom prozoru (nedostaje: Podešavanja knjiženja).");
    EXPECT_EQ(test::labelTextOf(app, "autoPostingError"), app->errorText()) << "the operator reads it under the tools";

    auto* tabs = app->findChild<QTabWidget*>();
    tabs->setCurrentIndex(1);
    AutoPostingSchemasTab* schemas = app->schemasTab();
    ASSERT_TRUE(waitUntil([&] { return !schemas->partners().isEmpty() && !app->isBusy(); }));
    schemas->select(0);
    QPushButton* edit = button(schemas, "Izmeni");
    ASSERT_TRUE(waitUntil([&] { return edit->isEnabled(); })) << "offered as if the editor were there";
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Space);
    // The error line still holds the message about the setup menu, so the wait looks for a word of
    // the new one instead of for any text.
    ASSERT_TRUE(waitUntil([&] { return app->errorText().contains(u"Uređivanje"); }));
    EXPECT_EQ(app->errorText(), "Ova radnja nije dostupna u ovom prozoru (nedostaje: Uređivanje šeme knjiženja).");
    EXPECT_FALSE(app->findChild<QWidget*>(QStringLiteral("emailReadingButton"))) << "no e-mail intake to offer";
}

// The e-mail intake's button: none in a window put together without that module; given it, it
// stands in the tool row, disabled while the window is busy, and the lists are read again when its
// dialog closes, with the marks kept.
TEST_F(AutoPostingTabs, TheEmailButtonStandsInTheToolRowAndItsDialogsCloseReloadsTheLists)
{
    // The number of buttons without the e-mail module, measured instead of written down, so that a
    // new button in the window does not break the comparison below.
    int buttonsWithout = 0;
    {
        AutoPostingApp* without = open();
        buttonsWithout = int(without->findChildren<QPushButton*>().size());
        delete without;
    }
    AutoPostingServices services = linkedServices();
    // The service makes the button as a child of the parent it is given and reports through
    // `closed` when its dialog is done. `closed` is captured by value because the click comes long
    // after this function has returned.
    services.emailReading = [](QWidget* parent, AppSession, std::function<void()> closed) -> QWidget* {
        auto* button = new QPushButton(QStringLiteral("Email"), parent);
        button->setObjectName(QStringLiteral("testEmailReading"));
        // The intake dialog "closes" at once.
        QObject::connect(button, &QPushButton::clicked, button, [closed] { closed(); });
        return button;
    };
    give(std::move(services));

    // The last reload's answers are held back while the button is read: on a loaded machine the
    // reload could otherwise end before it is.
    test::ZuvReplyGate gate(s_server->port());
    AutoPostingApp* app = open(session(gate));
    auto* email = app->findChild<QPushButton*>(QStringLiteral("testEmailReading"));
    ASSERT_TRUE(email);
    EXPECT_EQ(app->findChildren<QPushButton*>().size(), buttonsWithout + 1) << "without an e-mail intake there is no button for it";
    ASSERT_TRUE(waitUntil([&] { return email->isVisible() && email->isEnabled(); }));
    // It stands first among the row's tools (the help shows only over a preview), before the
    // reader, the import and the setup menu, and Tab reaches it there.
    auto* setup = app->findChild<QWidget*>(QStringLiteral("autoPostingSetupMenu"));
    ASSERT_TRUE(setup);
    // Ends as the leftmost tool present: each tool found replaces the one before, from the setup
    // menu to the import to the receipt reader. If the reader is missing, the import is expected
    // after the e-mail button; if both are, the setup menu.
    QWidget* next = setup;
    for (const char* name : {"autoPostingImport", "autoPostingReadReceipt"}) {
        if (auto* tool = app->findChild<QWidget*>(QLatin1String(name))) {
            EXPECT_LT(email->x(), tool->x()) << name;
            next = tool;
        }
    }
    EXPECT_LT(email->x(), setup->x());
    // The next stop of Tab: the chain's next widget that takes the keyboard by Tab.
    QWidget* tabbed = email->nextInFocusChain();
    // Steps over widgets that do not take Tab, are hidden or are disabled, as the Tab key does.
    // The focus chain is a ring, so the test for `email` stops the search after one full round
    // when nothing else can take the keyboard.
    while (tabbed != email && !((tabbed->focusPolicy() & Qt::TabFocus) && tabbed->isVisible() && tabbed->isEnabled()))
        tabbed = tabbed->nextInFocusChain();
    EXPECT_EQ(tabbed, next) << tabbed->objectName().toStdString() << " " << tabbed->metaObject()->className();
    ASSERT_GT(app->shownRows().size(), 0);
    app->toggleMark(0);
    // A copy of the marks, compared after the reload as a set of row keys, so that the same
    // documents must be marked and not just the same number of them.
    const QSet<QString> marks = app->marks();
    ASSERT_EQ(marks.size(), 1);

    const int before = app->loadCount();
    email->click();
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > before && !app->isBusy(); }, 15000)) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->marks(), marks);
    EXPECT_TRUE(email->isEnabled());

    gate.hold();
    app->load(true);
    // Asserted, because the check of the disabled button would mean nothing if the reload had
    // already ended.
    ASSERT_TRUE(app->isBusy());
    EXPECT_FALSE(email->isEnabled()) << "disabled while busy";
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_TRUE(email->isEnabled());
}

// The same import by keys: the import button, the file chooser, the report.
TEST_F(AutoPostingTabs, AStatementChosenThroughTheImportButtonGoesToTheImport)
{
    test::BankSampleStatement sample = test::bankSampleStatement(4, 160);
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("16");
    const QString pdf = m_folders->path() + QStringLiteral("/izvod.pdf");
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::bankSamplePdf(test::bankSampleRaiffeisen(sample).pages));
    }
    AppSession firm = session();
    // The statement belongs to PIB 108200006, so with this firm the import must refuse it and name
    // the statement's PIB in the report.
    firm.storedFirmPib = QStringLiteral("RS 101234567");
    auto* app = new AutoPostingApp(firm, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    auto* import = app->findChild<QPushButton*>(QStringLiteral("autoPostingImport"));
    ASSERT_TRUE(import);
    EXPECT_EQ(import->toolTip(), "Uvezi izvode ili XML fiskalne prodaje");
    // Waits for the button too, because the Space key sent to a disabled button would do nothing.
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy() && import->isEnabled(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_import_button"));
    import->setFocus();
    QTest::keyClick(import, Qt::Key_Space);
    QFileDialog* chooser = nullptr;
    // The parentheses around the assignment matter: the pointer is set first and its visibility
    // asked afterwards, so a chooser that is made but not yet shown does not end the wait.
    ASSERT_TRUE(waitUntil([&] { return (chooser = app->findChild<QFileDialog*>(QStringLiteral("autoPostingImportChooser"))) && chooser->isVisible(); }));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(chooser->nameFilters(), QStringList{"Izvodi i fiskalna prodaja (*.pdf *.xml)"});
    chooser->setDirectory(m_folders->path());
    chooser->selectFile(QStringLiteral("izvod.pdf"));
    // Enter in the chooser's file name takes the file.
    QTest::keyClick(chooser->focusWidget() ? chooser->focusWidget() : static_cast<QWidget*>(chooser), Qt::Key_Return);
    QWidget* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingImportReport")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_TRUE(dialogText(report).contains(QStringLiteral("izvod.pdf: izvod nije dodat u kontejner (PIB: 108200006"))) << dialogText(report).toStdString();
    button(report, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isImporting() && !app->isBusy(); }));

    // A read-only firm shows it disabled; an operator without "F" and "R" has none.
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    // Made without a parent and not shown. The button is there as soon as the window is
    // constructed, so no load has to be awaited.
    AutoPostingApp readOnlyApp(readOnly);
    ASSERT_TRUE(readOnlyApp.findChild<QPushButton*>(QStringLiteral("autoPostingImport")));
    EXPECT_FALSE(readOnlyApp.findChild<QPushButton*>(QStringLiteral("autoPostingImport"))->isEnabled());
    AutoPostingApp receiptsOnly(session(QStringLiteral("x")));
    EXPECT_FALSE(receiptsOnly.findChild<QPushButton*>(QStringLiteral("autoPostingImport")));
}

TEST_F(AutoPostingTabs, ADroppedStatementOfAnotherFirmIsReportedAndOtherFilesAreIgnored)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->canImport());
    // A statement the national register gives to the firm with PIB 108200006, beside its export.
    test::BankSampleStatement sample = test::bankSampleStatement(4, 160);
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("15");
    const QString pdf = m_folders->path() + QStringLiteral("/raif.pdf");
    // The file is closed when the lambda returns, so its whole content is on the disk before
    // anything reads it. A short write counts as a failure.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(pdf, test::bankSamplePdf(test::bankSampleRaiffeisen(sample).pages)));
    ASSERT_TRUE(write(m_folders->path() + QStringLiteral("/raif.xml"), test::bankSampleGenericXml(sample).toUtf8()));
    const QString note = m_folders->path() + QStringLiteral("/napomena.txt");
    ASSERT_TRUE(write(note, "nije izvod"));

    AppSession firm = session();
    firm.storedFirmPib = QStringLiteral("RS 101234567");
    auto* importer = new AutoPostingApp(firm, m_window.get());
    ASSERT_TRUE(waitUntil([&] { return importer->loadCount() > 0 && !importer->isBusy(); }));
    // The statements are read behind the import's progress window, which holds them until the
    // gate opens: the second drop comes while the first import surely runs.
    int underProgress = 0;
    // Used as a latch: as long as its object name is empty the import waits, and setting a name
    // lets it go on. It is captured by reference and must outlive the import.
    QObject gate;
    AutoPostingServices services = linkedServices();
    // Stands in for the progress window and counts its runs. It checks the name before it waits,
    // because a signal sent earlier would be missed and the wait would not end.
    services.importProgress = [&underProgress, &gate](QWidget*, std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
        ++underProgress;
        if (gate.objectName().isEmpty())
            co_await qCoro(&gate, &QObject::objectNameChanged);
        // The work starts with this call, since a QCoro task runs at once up to its first
        // suspension. It therefore has to stand after the wait; placed before it, the files would
        // be read while the latch is still closed.
        QCoro::Task<void> working = work();
        co_await working;
    };
    // Given after the window was made and loaded, so the import has to look the service up when it
    // runs and not when the window is constructed.
    give(std::move(services));
    // Dropped on the document list, with a second drop while the first is read.
    QWidget* list = importer->findChild<ZuvTable*>()->viewport();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(note), QUrl::fromLocalFile(pdf)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    ASSERT_TRUE(waitUntil([&] { return underProgress == 1; }, 30000)) << importer->errorText().toStdString();
    EXPECT_TRUE(importer->isImporting());
    // A second import while the first one is held must be dropped, not queued. The later checks
    // rely on this: one run under the progress window and one mention of the file in the report.
    importer->importPaths({pdf});
    gate.setObjectName(QStringLiteral("open"));
    QWidget* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingImportReport")) != nullptr; }, 30000))
        << importer->errorText().toStdString();
    EXPECT_EQ(underProgress, 1);
    const QString text = dialogText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("Uvoz PDF izvoda"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("raif.pdf: izvod nije dodat u kontejner (PIB: 108200006; PIB izabrane firme: RS 101234567).")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("napomena"))) << "a text file is no import";
    EXPECT_EQ(text.count(QStringLiteral("raif.pdf")), 1) << "the second drop during the import did nothing";
    button(report, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !importer->isImporting() && !importer->isBusy(); }));

    // The firm's PIB written with "RS" and a blank passes the window's ownership check: the file
    // goes on to the statement store, whose own answer is reported.
    AppSession owner = session();
    owner.storedFirmPib = QStringLiteral("RS 108200006");
    auto* own = new AutoPostingApp(owner, m_window.get());
    ASSERT_TRUE(waitUntil([&] { return own->loadCount() > 0 && !own->isBusy(); }));
    // Called directly, because the way through a drop was covered above; what matters here is the
    // comparison of the PIB.
    own->importPaths({pdf});
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingImportReport")) != nullptr; }, 30000));
    const QString stored = dialogText(report);
    EXPECT_TRUE(stored.contains(QStringLiteral("raif.pdf: "))) << stored.toStdString();
    // The exact store answer is left open; what must not appear is the window's own refusal for a
    // foreign PIB.
    EXPECT_FALSE(stored.contains(QStringLiteral("izvod nije dodat u kontejner (PIB"))) << stored.toStdString();
    button(report, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !own->isImporting() && !own->isBusy(); }));

    // A read-only firm takes no files.
    AppSession readOnly = session();
    readOnly.firmReadOnly = true;
    EXPECT_FALSE(AutoPostingApp(readOnly).canImport());
}

// A refused statement file is shown for inspection before the next file is read: a statement of
// another firm with what was read, a file that cannot be read without a statement and with the reason.
TEST_F(AutoPostingTabs, ARefusedStatementFileIsShownForInspectionBeforeTheReport)
{
    test::BankSampleStatement sample = test::bankSampleStatement(4, 160);
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("17");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString foreign = m_folders->path() + QStringLiteral("/tudji.pdf");
    const QString broken = m_folders->path() + QStringLiteral("/ostecen.pdf");
    ASSERT_TRUE(write(foreign, test::bankSamplePdf(test::bankSampleRaiffeisen(sample).pages)));
    ASSERT_TRUE(write(broken, "nije PDF"));

    struct Shown
    {
        QString path;
        bool withStatement = false;
        QString number;
        std::optional<QString> message;
    };
    // Filled by the service below, in the order of the calls, and read once the report is open. It
    // lives in the test and is captured by reference, so the import must be over before the test
    // ends.
    QList<Shown> shown;
    AutoPostingServices services = linkedServices();
    services.bankStatementPreview = [&shown](QWidget*, AppSession, std::optional<BankStatement> statement, QString path,
                                             std::optional<QString> message) -> QCoro::Task<void> {
        // Copies what is needed at once, as the statement and the path are parameters that end
        // with this call. Without a statement the number stays empty.
        shown.append({QFileInfo(path).fileName(), statement.has_value(), statement ? statement->number() : QString(), message});
        co_return;
    };
    give(std::move(services));
    AppSession firm = session();
    firm.storedFirmPib = QStringLiteral("RS 101234567");
    auto* app = new AutoPostingApp(firm, m_window.get());
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
    // The foreign statement first and the unreadable file second, so the recorded order also shows
    // that an unreadable file and a refused one are both shown in turn.
    app->importPaths({foreign, broken});
    QWidget* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingImportReport")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    const QString text = dialogText(report);
    // Checked when the report appears, so both inspections came before it.
    ASSERT_EQ(shown.size(), 2) << text.toStdString();
    EXPECT_EQ(shown[0].path, "tudji.pdf");
    EXPECT_TRUE(shown[0].withStatement);
    EXPECT_EQ(shown[0].number, "17");
    EXPECT_FALSE(shown[0].message.has_value()) << "the report says why; the inspection shows what was read";
    EXPECT_EQ(shown[1].path, "ostecen.pdf");
    EXPECT_FALSE(shown[1].withStatement) << "nothing could be read";
    ASSERT_TRUE(shown[1].message.has_value());
    EXPECT_TRUE(shown[1].message->startsWith(QStringLiteral("Izvod nije dodat u kontejner.\n"))) << shown[1].message->toStdString();
    // The reason after the line break is the one the report gives the file.
    const QString reason = shown[1].message->mid(QStringLiteral("Izvod nije dodat u kontejner.\n").size());
    EXPECT_FALSE(reason.isEmpty());
    // The same reason must stand in both places, so it is cut out of the inspection's message and
    // looked for behind the file's name; its wording is not fixed here.
    EXPECT_TRUE(text.contains(QStringLiteral("ostecen.pdf: ") + reason)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tudji.pdf: izvod nije dodat u kontejner (PIB: 108200006"))) << text.toStdString();
    button(report, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isImporting() && !app->isBusy(); }));
}

// The firm's own fiscal sales stand in the list under the open firm's PIB.
TEST_F(AutoPostingTabs, FiscalSalesRowsShowTheOpenFirmsPib)
{
    AppSession firm = session();
    firm.storedFirmPib = QStringLiteral("101234569");
    AutoPostingApp* app = open(firm);
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // The expected value is what the session gives for the PIB and not the text set above, so a
    // session that writes it differently does not break the comparison.
    const QString pib = firm.firmPib();
    ASSERT_FALSE(pib.isEmpty());
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(table);
    // The demo firm's settings hide no column: the PIB stands where the list puts it.
    int pibColumn = -1;
    // The column is found by its key and not by a fixed number, so the test still holds when
    // columns are added or moved.
    const QList<ZuvTableColumn> columns = autoPostingDocumentColumns();
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).key == u"pib")
            pibColumn = c;
    ASSERT_GE(pibColumn, 0);
    int sales = 0;
    for (int i = 0; i < app->shownRows().size(); ++i) {
        const QVariantMap& row = app->shownRows().at(i);
        if (row.value("source").toString() != u"RIZUZ")
            continue;
        // Counted so that the test cannot pass on a list without fiscal sales, where the loop
        // would check nothing.
        ++sales;
        EXPECT_EQ(row.value("pib").toString(), pib) << i;
        EXPECT_EQ(row.value("xml").toString(), "Da") << i;
        // The row above is the data behind the list; this is the text the grid shows for it. Both
        // are checked because the value could be right in the row and be drawn in another column.
        EXPECT_EQ(table->cellText(i, pibColumn), pib) << "as shown, row " << i;
    }
    EXPECT_GT(sales, 0);
}
