// The posting window's runs as an operator meets them: documents prepared, reviewed and written,
// partners and accounts added on the way, the result and its report, over the real zuv_server.

#include "auto_posting/auto_posting_dialog_test_fixture.h"
#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_dictionary.h"
#include "auto_posting/auto_posting_report.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "erac/register/erac_repository.h"
#include "goods/auto_posting_stock_navigation.h"

#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "testing/auto_posting_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_tool_tips.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <QMouseEvent>

#include <algorithm>
#include <memory>
#include <iostream>

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QUrl>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::test::openLocalDatabase;
using zuv::test::registerRow;
using namespace zuv::auto_posting_dialog_test;

namespace {

// Builds the arguments that "prepare" and "prerequisites" share. An empty raw map leaves the "row"
// key out altogether instead of sending an empty one, and that is how a test asks the repository
// to work from the input it kept from an earlier call. A filled map goes through JSON on its way
// into the record's own value types.
ZuvRecord preparation(const QVariantMap& raw, const QString& id)
{
    ZuvRecord arguments = apMap({{"invoice_id", id}, {"eserv", "M"}});
    if (!raw.isEmpty())
        arguments->set(QStringLiteral("row"), apFromJson(QJsonValue::fromVariant(QVariant(raw))));
    return arguments;
}

// The failure is caught inside the coroutine: an exception never crosses waitFor's event loop.
QCoro::Task<std::string> attempt(const AutoPostingRepository& repo, QString operation, ZuvRecord args)
{
    try {
        // The answer itself is dropped. A caller learns just whether the call got through ("OK")
        // or with which words it was refused, so one comparison serves both outcomes.
        co_await repo.call(operation, args);
        co_return std::string("OK");
    } catch (const AppError& e) {
        co_return e.message().toStdString();
    }
}

// The counterpart of attempt() for calls that are expected to succeed. An AppError becomes a
// recorded failure naming the operation, and an empty record goes back, so the test body carries
// on to its own checks. ADD_FAILURE fits here where an ASSERT_ macro would not: those leave with a
// plain return, which a coroutine may not contain.
QCoro::Task<ZuvRecord> answered(const AutoPostingRepository& repo, QString operation, ZuvRecord args)
{
    try {
        co_return co_await repo.call(operation, args);
    } catch (const AppError& e) {
        ADD_FAILURE() << operation.toStdString() << ": " << e.message().toStdString();
    }
    co_return apMap();
}

// Blocks on answered() while events are processed, so a test body can stay an ordinary function
// and use the ASSERT_ macros.
ZuvRecord answerOf(const AutoPostingRepository& repo, const QString& operation, const ZuvRecord& args)
{
    return ZUV_WAIT(answered(repo, operation, args));
}

// The row of a document among the window's shown rows, or -1.
int rowIndex(const AutoPostingApp* app, const QString& id)
{
    // The index holds until the list is next read or a row leaves it, so the tests ask again after
    // a sync or a posting instead of keeping the number.
    for (int i = 0; i < app->shownRows().size(); ++i)
        if (app->shownRows()[i].value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

// The lists read again with a sync, then the documents marked; how many were found.
int syncAndMark(AutoPostingApp* app, const QStringList& ids)
{
    app->load(true);
    // EXPECT and not ASSERT, because this function returns a value. After a timeout the marking
    // still runs over whatever rows are shown, and the recorded failure tells why the count is
    // short.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->isBusy(); }, 20000));
    int marked = 0;
    for (const QString& id : ids) {
        const int index = rowIndex(app, id);
        if (index >= 0) {
            // This flips the mark rather than setting it: an id given twice would be counted twice
            // and end up unmarked. Ids that are not listed are skipped, so callers compare the
            // returned count with the number they asked for. An empty list makes this function a
            // plain reload.
            app->toggleMark(index);
            ++marked;
        }
    }
    return marked;
}

// Goes on through every review until the result dialog shows; none when the run ended without one.
QDialog* resultAfterReviews(AutoPostingApp* app, QStringList* reviews = nullptr)
{
    QDialog* result = nullptr;
    // The condition is run over and over with the event loop turning in between, and it acts as
    // well as looks: a pass that finds a review presses its "Nastavi", and a later pass finds what
    // came after it. This lets one wait carry a run through however many reviews it shows.
    const bool ended = QTest::qWaitFor([&] {
        QDialog* d = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->objectName() == u"autoPostingBatchDialog" && dialog->isVisible())
                d = dialog;
        // Review and result share one object name, so the window title is what tells them apart.
        // Titles are collected per pass and not per dialog, so the list answers whether a review
        // was met, not how many there were.
        if (d && d->windowTitle() != u"Rezultat knjiženja") {
            if (reviews)
                reviews->append(d->windowTitle());
            // A "Nastavi (0)" button is disabled, and click() on a disabled button does nothing.
            // Such a review stays open and the wait runs into its time limit.
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text().startsWith(u"Nastavi ("))
                    b->click();
        }
        // Worked out afresh on each pass, so a dialog seen earlier and gone since is not handed
        // back.
        result = d && d->windowTitle() == u"Rezultat knjiženja" ? d : nullptr;
        // A run that is refused ends the wait at once: the window is idle and has an error text.
        // An idle window without a text, as after a cancelled review, matches neither half and
        // waits out the 30 seconds.
        return result != nullptr || (!app->isBusy() && !app->errorText().isEmpty());
    }, 30000);
    // A run that ended with a message passes this check and still returns null. Callers therefore
    // assert the pointer and print the window's error text beside it.
    EXPECT_TRUE(ended) << "the run neither showed a result nor ended with a message";
    return result;
}

// Enter on the review's focused "Nastavi", then the result. The server's final check finds the
// orders the review showed, so no second review comes between.
QDialog* resultAfterOneReview(AutoPostingApp* app, QDialog* review)
{
    // The key goes to whichever widget has the review's focus, so the callers first wait until
    // that is the "Nastavi" button. A review still visible after the key would be noted in the
    // list below and fail the check.
    QTest::keyClick(review->focusWidget(), Qt::Key_Return);
    QStringList reviews;
    QDialog* result = resultAfterReviews(app, &reviews);
    EXPECT_TRUE(reviews.isEmpty()) << reviews.join(u',').toStdString();
    return result;
}

} // namespace

// Follows one invoice through the repository without opening the window: prepared, prepared again,
// asked for its prerequisites, then prepared without its row before and after the kept inputs are
// dropped. The count of kept inputs is what shows the reuse, since the answers would look the same
// if each call had started from nothing.
TEST_F(AutoPostingWindow, PreparesAStoredInvoiceOnceForEveryCallOfItsDocument)
{
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    const QVariantMap raw = registerRow(s, QStringLiteral("90030002"));
    ASSERT_FALSE(raw.isEmpty()) << "the demo year has the supplier's received invoice";
    const AutoPostingRepository repo(s, QStringLiteral("SEF"));
    // Drops inputs kept by earlier work, so the count of 1 checked further down belongs to this
    // test's own calls.
    repo.refreshMetadata();
    answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));

    const ZuvRecord first = answerOf(repo, QStringLiteral("prepare"), preparation(raw, QStringLiteral("90030002")));
    // Asserted and not just expected, because the values read below belong to a proposal that can
    // be posted. The findings are printed, as they hold the reason when it cannot.
    ASSERT_TRUE(apGet(first, u"can_post").logical()) << autoPostingCompactJson(apGet(first, u"findings")).toStdString();
    EXPECT_EQ(test::textAt(first, "mode"), "LOCAL_PREVIEW");
    EXPECT_EQ(test::textAt(first, "invoice_id"), "90030002");
    EXPECT_EQ(test::textAt(first, "rules_revision/FIRM"), "1");
    EXPECT_EQ(test::textAt(first, "document/number"), "UF-2026-0202");
    EXPECT_EQ(QString::fromStdString(test::textAt(first, "proposal_revision")).size(), 64);
    // The second call and the prerequisites reuse the fetched, parsed and decoded input.
    const ZuvRecord second = answerOf(repo, QStringLiteral("prepare"), preparation(raw, QStringLiteral("90030002")));
    EXPECT_EQ(test::textAt(second, "rows/0/account"), test::textAt(first, "rows/0/account"));
    const ZuvRecord prerequisites =
        answerOf(repo, QStringLiteral("prerequisites"), preparation(raw, QStringLiteral("90030002")));
    EXPECT_EQ(test::textAt(prerequisites, "destination"), "F");
    EXPECT_EQ(apItems(apGet(prerequisites, u"accounts")).size(), 0u);
    // Three calls have been made by now, two "prepare" and one "prerequisites", and one input is
    // kept for them.
    EXPECT_EQ(AutoPostingRepository::preparedInputs(repo.context()), 1);
    // A call without the row finds the cached input; once the inputs are dropped, nothing is left.
    EXPECT_EQ(ZUV_WAIT(attempt(repo, QStringLiteral("prepare"), preparation({}, QStringLiteral("90030002")))), "OK");
    // The same call without a row succeeded a moment ago. Nothing but this refresh lies between
    // the two, so the refusal that follows comes from the dropped input and not from the
    // arguments.
    repo.refreshMetadata();
    EXPECT_EQ(ZUV_WAIT(attempt(repo, QStringLiteral("prepare"), preparation({}, QStringLiteral("90030002")))),
              "Ponovo otvorite dokument za knjiženje.");

    // Refusals before anything is computed keep their texts.
    const QVariantMap stranger = registerRow(s, QStringLiteral("90030004"));
    ASSERT_FALSE(stranger.isEmpty());
    // The row and the id are the good ones and just the environment is blanked, so the refusal can
    // have no other cause.
    ZuvRecord noEnvironment = preparation(raw, QStringLiteral("90030002"));
    noEnvironment->set(QStringLiteral("eserv"), QString());
    // The expected text is a std::string and not a literal because one of the messages is put
    // together at run time from the document's own PIB.
    struct Case
    {
        ZuvRecord arguments;
        std::string message;
    };
    // The PIB is taken from the row by documentRow(), so the test names no number of its own. For
    // a PIB written P the expected text is "Nema šeme knjiženja za P / 380.".
    const Case cases[] = {
        {preparation(stranger, QStringLiteral("90030004")),
         "Nema šeme knjiženja za " + AutoPostingApp::documentRow({{"row", stranger}}, QStringLiteral("SEF")).value("pib").toString().toStdString()
             + " / 380."},
        {noEnvironment, "Nedostaje SEF okruženje računa."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZUV_WAIT(attempt(repo, QStringLiteral("prepare"), c.arguments)), c.message);
    // Starts from a fresh good record again, as the environment of the one above was emptied. The
    // chosen code has to belong to a partner with the document's PIB or JBKJS; a code that does
    // not match is refused instead of being ignored.
    ZuvRecord chosen = preparation(raw, QStringLiteral("90030002"));
    chosen->set(QStringLiteral("selected_partner_code"), QStringLiteral("99999"));
    EXPECT_EQ(ZUV_WAIT(attempt(repo, QStringLiteral("prepare"), chosen)),
              "Izabrani partner ne odgovara PIB/JBKJS dokumenta. Ponovite izbor.");
}

// Takes its rows from the open window and not from the register, so what is checked is that the
// data the list keeps for a receipt is enough to prepare it.
TEST_F(AutoPostingWindow, AReceiptOfTheListIsPreparedFromItsListRow)
{
    const AppSession s = session(QStringLiteral("xF"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = open();
    const AutoPostingRepository repo(s, QStringLiteral("FISK"));
    repo.refreshMetadata();
    answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));
    // The demo receipt kept with its XML is prepared; one kept only as its verified data says so
    // in words, never with the parser's text.
    const struct
    {
        const char* id;
        const char* answer;
    } cases[] = {{"K4L7N2P8-K4L7N2P8-3105", "OK"},
                 {"Q3W8E5R1-Q3W8E5R1-2210", "Račun nema sačuvan XML iz kog se priprema knjiženje."}};
    for (const auto& c : cases) {
        QVariantMap row;
        // The row is looked up by id in what the window shows. When no row matches, the map stays
        // empty and the assertion below names the missing receipt, so a change in the demo data is
        // not mistaken for a refusal.
        for (const QVariantMap& shown : app->shownRows())
            if (shown.value("id").toString() == QString::fromLatin1(c.id))
                row = shown;
        ASSERT_FALSE(row.isEmpty()) << c.id << " is listed";
        ZuvRecord arguments = apMap({{"invoice_id", row.value("id").toString()}});
        // The call gets the source data under "raw", not the shown row, whose keys are those of
        // the list's columns. Unlike the e-invoice calls above, it carries no environment.
        arguments->set(QStringLiteral("row"), apFromJson(QJsonValue::fromVariant(row.value("raw"))));
        EXPECT_EQ(ZUV_WAIT(attempt(repo, QStringLiteral("prepare"), arguments)), std::string(c.answer)) << c.id;
    }
}

// One long run, where each stage needs the one before it: a partner's address is set, two invoices
// are marked, reviewed, written and shown, the setting is switched from the result, and the report
// is opened. The two invoices stay written at the end, which is why other cases look for an
// unposted invoice among several candidates instead of naming one.
TEST_F(AutoPostingWindow, PostsMarkedInvoicesAfterTheReviewAndShowsTheResult)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    // The second invoice's partner has an address (one in the firm's partner list): the list row
    // shows it after the name.
    syncAndMark(app, {});
    ASSERT_GE(rowIndex(app, QStringLiteral("90030002")), 0) << app->errorText().toStdString();
    const QString partnerPib = app->shownRows()[rowIndex(app, QStringLiteral("90030002"))].value("pib").toString();
    // Opens the server's own year database beside the running server. The test uses it to set up
    // and check data that the window itself has no part in.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Keeps code, address and place of every card with this PIB, since the update below changes
    // all of them at once and they may have had different values.
    const QList<QStringList> before = year.query(QStringLiteral("SELECT sifra, adresa, posta FROM s_pp WHERE pib = ?"), {partnerPib});
    ASSERT_FALSE(before.isEmpty()) << partnerPib.toStdString();
    // The new _rev is one above the highest in the table, so with 57 as the highest the changed
    // cards get 58. It marks them as newer than what a local copy already holds; the sync below is
    // there to fetch them.
    year.execute(QStringLiteral("UPDATE s_pp SET adresa = 'Bulevar 1', posta = 'Novi Sad', _rev = (SELECT MAX(_rev) + 1 FROM s_pp) WHERE pib = ?"),
                 {partnerPib});
    // Runs on every way out of the test, a failed ASSERT_ included. Cards are put back one by one
    // by their code, not by PIB, so each gets its own old values, and _rev goes up again so that
    // the restored cards count as changed too.
    const auto restoreAddress = qScopeGuard([&] {
        for (const QStringList& card : before)
            year.execute(QStringLiteral("UPDATE s_pp SET adresa = ?, posta = ?, _rev = (SELECT MAX(_rev) + 1 FROM s_pp) WHERE sifra = ?"),
                         {card.value(1), card.value(2), card.value(0)});
    });
    // Blocks until the local partner table has the new address. The list is read again right after
    // it and takes the partner's text from there.
    SifarnikRepository(session(QStringLiteral("eF"))).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    // The earlier call passed no ids, so nothing was marked yet and this toggle sets both marks
    // instead of clearing them.
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030001"), QStringLiteral("90030002")}), 2) << app->errorText().toStdString();
    const QVariantMap addressed = app->shownRows()[rowIndex(app, QStringLiteral("90030002"))];
    // The name as the invoice itself carries it, without an address. It serves twice: as the
    // beginning of the list's text here and as the whole of the review's partner cell later.
    const QString partnerName = addressed.value("raw").toMap().value("NAZIV").toString().trimmed();
    EXPECT_TRUE(addressed.value("partner").toString().startsWith(partnerName + QStringLiteral(", ")))
        << addressed.value("partner").toString().toStdString();
    const auto indexOf = [&](const char* id) { return rowIndex(app, QString::fromLatin1(id)); };
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 2)");
    // Set up before the run starts, so the number of signals read later is this run's alone.
    QSignalSpy committed(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);

    EXPECT_FALSE(button(app, "Izveštaj")->isEnabled()) << "no batch written yet";
    // The window around has a way out of its own, as eRačuni does.
    auto* back = new QPushButton(QStringLiteral("Vrati se unazad"), m_window.get());
    m_window->layout()->addWidget(back);
    back->show();
    QPushButton* start = button(app, "Pokreni knjiženje");
    start->setFocus();
    ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); }));
    QTest::keyClick(start, Qt::Key_Space);
    QDialog* review = nullptr;
    // Both documents are prepared before the review appears, hence the long limit. If the run is
    // refused instead, the window's own message is printed.
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(review->windowTitle(), "Predlog knjiženja — prema Setup-u");
    EXPECT_EQ(review->property("zuvHelpTitle").toString(), "eKnjiženje — pregled predloga i rezultata");
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 2 • Ostaje neobrađeno: 0");
    // The cells are read by column number: 1 is the partner, 2 the destination, 6 whether the
    // order is new or added to, and 7 the status. A column moved in the dialog has to be followed
    // here and in the other cases that read this grid.
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    EXPECT_EQ(grid->cellText(0, 2), "Finansijsko");
    EXPECT_EQ(grid->cellText(0, 7), "Spremno");
    EXPECT_EQ(grid->cellText(0, 6), "Novi") << "both join the order the batch opens";
    // The batch names each partner by its name alone, without the address the list shows.
    int named = 0;
    for (int i = 0; i < 2; ++i) {
        // The row is found by its document and not by position, because the review's order of rows
        // is not what is being tested.
        if (grid->displayedRow(i).value("document").toString() == addressed.value("document").toString()) {
            EXPECT_EQ(grid->cellText(i, 1), partnerName) << i;
            ++named;
        }
    }
    // Without this count the loop above could find no matching row, compare nothing and still
    // pass.
    EXPECT_EQ(named, 1);
    test::saveScreenshot(review, QStringLiteral("auto_posting_review"));
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Nastavi (2)");
    // Default button and focus are checked apart: the first is a property of the dialog, while the
    // second settles only once the window is active and has to be waited for.
    EXPECT_TRUE(go->isDefault());
    // The focus starts on "Nastavi", not in the read-only grid, so Enter goes on.
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 5000))
        << (review->focusWidget() ? review->focusWidget()->metaObject()->className() : "none");
    // A second review only if the server's headers moved a target; here they did not, so the
    // server's check (same targets, its keys in another order) goes straight on to the result.
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 2 • Proknjiženo: 2 • Nije proknjiženo: 0");
    auto* written = result->findChild<ZuvTable*>();
    ASSERT_EQ(written->displayedCount(), 2);
    EXPECT_EQ(written->cellText(0, 7), "Proknjiženo");
    // The result says "Nov" where the review said "Novi". The two dialogs use different words for
    // the same thing, so neither text can stand in for the other.
    EXPECT_EQ(written->cellText(0, 6), "Nov");
    test::saveScreenshot(result, QStringLiteral("auto_posting_result"));
    // The check box writes the firm's setting on the server, off and on again.
    const auto storedShowResult = [&] {
        const ZuvRecord read = ZUV_WAIT(AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF"))
                                                  .call(QStringLiteral("settings/read")));
        return apToJson(ZuvValue(read)).toObject().value("effective").toObject().value("OTHER").toObject().value("show_posting_result");
    };
    auto* showBox = result->findChild<QCheckBox*>(QStringLiteral("autoPostingShowResult"));
    ASSERT_TRUE(showBox);
    ASSERT_TRUE(showBox->isEnabled()) << "the main operator may change the firm's setting";
    ASSERT_TRUE(showBox->isChecked());
    showBox->setFocus();
    QTest::keyClick(showBox, Qt::Key_Space);
    // The first change has to be on the server before the key is pressed again. Otherwise the wait
    // for true could be met by the old value before either write had arrived. The second press
    // also leaves the setting as it was found.
    EXPECT_TRUE(waitUntil([&] { return storedShowResult() == QJsonValue(false); }, 15000));
    QTest::keyClick(showBox, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return storedShowResult() == QJsonValue(true); }, 15000));
    EXPECT_TRUE(showBox->isChecked());
    // This label is where a refused change is explained, so its staying hidden means that both
    // writes were accepted.
    EXPECT_FALSE(result->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"))->isVisible());
    EXPECT_EQ(indexOf("90030001"), -1) << "written rows leave the list";
    EXPECT_EQ(indexOf("90030002"), -1);
    // Two signals for two documents, although the review showed them going into the same new
    // order.
    EXPECT_EQ(committed.size(), 2) << "each written order is announced to the finance views";
    // Enter closes the result: the focus is on "Zatvori".
    ASSERT_TRUE(waitUntil([&] { return result->focusWidget() == button(result, "Zatvori"); }, 5000));
    // Enter is sent once the focus is known to be on "Zatvori"; sent earlier, it would go to
    // another widget of the dialog.
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->marks().isEmpty());
    // The keyboard is back in the list's window, never on the way out around it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && app->isAncestorOf(QApplication::focusWidget()); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (qobject_cast<QPushButton*>(QApplication::focusWidget()) ? qobject_cast<QPushButton*>(QApplication::focusWidget())->text().toStdString() : "");
    EXPECT_FALSE(back->hasFocus());
    // Where it was started: "Pokreni knjiženje" while it can run again, else the list.
    EXPECT_EQ(QApplication::focusWidget(), start->isEnabled() ? static_cast<QWidget*>(start) : static_cast<QWidget*>(app->tableWidget()))
        << QApplication::focusWidget()->metaObject()->className() << " " << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return button(app, "Poništi knjiženje")->isEnabled(); }, 15000))
        << "the new group can be undone";
    // "Izveštaj" of the list opens the written batch's report.
    QPushButton* report = button(app, "Izveštaj");
    ASSERT_TRUE(waitUntil([&] { return report->isEnabled(); }));
    report->setFocus();
    QTest::keyClick(report, Qt::Key_Space);
    // Looked for by type among all widgets, so the test does not depend on how the report's window
    // is named or where it is placed.
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvPdfPage*>(w); p && p->isVisible())
                page = p;
        return page != nullptr;
    }, 15000)) << "the report is shown";
    QTest::keyClick(page, Qt::Key_Escape);

    // The batch report of the written rows.
    const QByteArray pdf = buildAutoPostingReport(true, QStringLiteral("Demo Trgovina d.o.o."), app->lastReportRows(), "2026");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eknjizenje_rezultat_2026.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // The file is closed before the tools start, as bytes still in the QFile buffer would be
    // missing from what they read.
    file.close();
    QProcess qpdf;
    // qpdf exits with 0 for a clean file, 2 for errors and 3 for warnings, so a report with mere
    // warnings fails as well. The tool has to be installed: a program that cannot be started makes
    // waitForFinished() return false.
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(qpdf.waitForFinished(20000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    QProcess text;
    // "-layout" keeps the words of a table row together on one line, and "-" sends the text to
    // standard output instead of a file.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(u"Izveštaj o knjiženju")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"Dokumenata: 2 • Proknjiženo: 2 • Neobrađeno: 0")) << shown.toStdString();
    // The footer is drawn "1 / 1"; text extraction joins the short right-aligned line's words.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?1\\b")))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"Nije proknjiženo")) << "every document was written";
    // Each document with the lines written for it: account, debit and credit.
    for (const char* text : {"Konto", "Duguje", "Potražuje", "5400", "2700", "4350", "2.900,00", "3.180,00"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << "\n" << shown.toStdString();
    // Embedded subsets are listed with a prefix before the font's name, in the manner of
    // "ABCDEF+NotoSans", so the name is searched for within the output and not compared whole.
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    ASSERT_TRUE(fonts.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(fonts.readAllStandardOutput()).contains(u"NotoSans")) << "Noto Sans is embedded";
}

// Uses the result dialog by itself, with a made-up row and no posting, because the only thing at
// stake is the path from the check box through the window to the server and back as a refusal.
TEST_F(AutoPostingWindow, ShowingTheResultIsNotSwitchedOffByAnOperatorWithoutTheRightToChangeTheFirmsSettings)
{
    // Another operator than the main one: the server refuses what the check box would write.
    AppSession other = session(QStringLiteral("R"));
    // The session starts as the main operator's. Both the operator and the token are replaced, the
    // token by a login of its own, so that the requests go out in the name of operator 01.
    other.operId = QStringLiteral("01");
    other.token = server::test::login(*s_server, QStringLiteral("01"));
    const auto closeLocal = openLocalDatabase(other);
    auto* app = new AutoPostingApp(other, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    AutoPostingBatchView view;
    view.session = other;
    view.resultMode = true;
    view.showResult = true;
    view.rows = {QVariantMap{{"document", "90030001"}, {"status", "Proknjiženo"}}};
    view.readyCount = 1;
    // The callback has to be in the view before the dialog is made, yet it needs that dialog. The
    // shared holder is empty when the callback copies it and is filled once the dialog exists.
    // Being a QPointer, it turns null if the dialog is destroyed first.
    auto shown = std::make_shared<QPointer<QDialog>>();
    view.onShowResultChanged = [app, shown](bool value) { app->setShowPostingResult(value, *shown); };
    QDialog* result = autoPostingBatchDialog(m_window.get(), view);
    *shown = result;
    result->show();
    auto* showBox = result->findChild<QCheckBox*>(QStringLiteral("autoPostingShowResult"));
    ASSERT_TRUE(showBox);
    showBox->setFocus();
    QTest::keyClick(showBox, Qt::Key_Space);
    QLabel* notice = result->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"));
    // The refusal comes back from the server some time after the key press, so the notice is
    // waited for. Only after that does the state of the box say anything.
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }, 15000));
    EXPECT_EQ(notice->text(), "Nema prava izmene postavki firme.");
    EXPECT_TRUE(showBox->isChecked()) << "the box keeps its value";
    // Read with the main operator's session, straight from the server. The check is for "not
    // false" and not for "true", so it also holds for a firm whose setting was never stored.
    const ZuvRecord read = ZUV_WAIT(AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF")).call(QStringLiteral("settings/read")));
    EXPECT_NE(apToJson(ZuvValue(read)).toObject().value("effective").toObject().value("OTHER").toObject().value("show_posting_result"),
              QJsonValue(false));
    // The dialog is closed before the window is deleted, because its callback holds the window as
    // a plain pointer.
    result->reject();
    delete app;
}

// Covers an answer that reports success and a batch number but no result for the one document
// sent. The window has to treat it as incomplete: keep the number for the undo, read the lists
// again and show a message, without a result dialog.
TEST_F(AutoPostingWindow, AShortWriteAnswerKeepsTheGroupReloadsAndSaysSo)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003")}), 1) << app->errorText().toStdString();
    // Makes the server give this prepared answer to the next batch call instead of writing
    // anything. With "times" at 1 the calls after it are served normally again.
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/post/batch"}, {"status", 200},
                {"body", R"({"ok":true,"results":[],"batch_id":41})"}, {"times", 1}});
    // The count before the run is the base for the check below, since opening the window and
    // syncing have already raised it.
    const int loads = app->loadCount();
    button(app, "Pokreni knjiženje")->click();
    // The same condition presses "Nastavi" while a review is up and watches for the end of the
    // run. It asks for an idle window and a message together, as the window is also idle before
    // the run is under way.
    ASSERT_TRUE(waitUntil([&] {
        if (QDialog* d = shownDialog("autoPostingBatchDialog"))
            button(d, "Nastavi (")->click();
        return !app->isBusy() && !app->errorText().isEmpty();
    }, 30000));
    EXPECT_EQ(app->errorText(), "Nepotpun odgovor upisa. Osvežite listu pre ponavljanja.");
    // The group number arrives as the JSON number 41 and is kept as text. A missing number would
    // read as an empty string here and fail the comparison.
    EXPECT_EQ(app->resultActions().batchId().value_or(QString()), "41") << "the group is kept for the undo";
    EXPECT_GT(app->loadCount(), loads) << "the lists were read again";
    EXPECT_TRUE(std::any_of(app->shownRows().begin(), app->shownRows().end(),
                            [](const QVariantMap& row) { return row.value("id").toString() == u"90030003"; }))
        << "nothing was written, so the document is listed again";
}

TEST(AutoPostingReport, DatesAndGroupsOfTheWrittenRows)
{
    // Three rules in four rows: a time after the day is cut off, a date already in display form
    // passes through unchanged, and an empty text stays empty instead of turning into an invalid
    // date.
    const struct
    {
        const char* text;
        const char* shown;
    } dates[] = {{"2025-03-07", "07.03.2025"}, {"2025-03-07T10:00:00", "07.03.2025"}, {"07.03.2025", "07.03.2025"}, {"", ""}};
    for (const auto& d : dates)
        EXPECT_EQ(postingReportDate(QString::fromLatin1(d.text)), QString::fromLatin1(d.shown)) << d.text;

    // The varying fields are arguments and the rest is fixed, so the groups below can differ by
    // order number, date, operation and status alone.
    const auto row = [](const char* document, const char* nalog, const char* datum, const char* operation, const char* status) {
        return QVariantMap{{"document", document}, {"partner", "P"}, {"pib", "100"}, {"destination", "Finansijsko"},
                           {"vnal", "20"}, {"nalog", nalog}, {"datum", datum}, {"operation", operation}, {"status", status}};
    };
    const QList<QVariantMap> rows{row("A", "7", "2026-08-01", "Nov", "Proknjiženo"), row("B", "7", "2026-08-01", "Dopuna", "Proknjiženo"),
                                  row("C", "7", "2026-08-02", "Dopuna", "Proknjiženo"), row("D", "", "", "", "Partner ne postoji")};
    // The group key is destination, order type, order number and date. A and B share
    // "Finansijsko|20|7|2026-08-01", C differs by its date and stands alone, and D, which was not
    // written and has no order, is in no group. "Nov" and "Dopuna" do not split a group.
    const auto groups = postingReportGroups(rows, true);
    ASSERT_EQ(groups.size(), 2) << "one order on two dates is two groups";
    EXPECT_EQ(groups[0].first, "Finansijsko|20|7|2026-08-01");
    EXPECT_EQ(groups[0].second.size(), 2);
    EXPECT_TRUE(postingReportGroups(rows, false).isEmpty()) << "a proposal counts only \"Spremno\" rows";
}

// A single view is switched from mode to mode, so the numbers stay the same while the words
// change. With 2 rows and a readyCount of 1, each summary shows 2, 1 and the remainder 2 - 1 = 1.
TEST(AutoPostingBatchDialog, TitlesSummariesAndStatusLines)
{
    AutoPostingBatchView view;
    view.rows = {QVariantMap{{"document", "A"}, {"status", "Spremno"}}, QVariantMap{{"document", "B"}, {"status", "Kontrola: x"}}};
    view.readyCount = 1;
    view.targetLabel = QStringLiteral("prema Setup-u");
    EXPECT_EQ(autoPostingBatchTitle(view), "Predlog knjiženja — prema Setup-u");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Za knjiženje: 1 • Ostaje neobrađeno: 1");
    view.resultMode = true;
    EXPECT_EQ(autoPostingBatchTitle(view), "Rezultat knjiženja");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Proknjiženo: 1 • Nije proknjiženo: 1");
    view.resultMode = false;
    view.undoMode = true;
    // This flag chooses the last word of the undo title: "brisanja" for a group of deletions,
    // while the undo of a posting reads "knjiženja" in the cases further down.
    view.deleteGroup = true;
    EXPECT_EQ(autoPostingBatchTitle(view), "UNDO — poslednja grupa brisanja");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Za vraćanje: 1 • Ostaje neobrađeno: 1");
    // The status is split at the semicolons, the pieces are trimmed and empty ones dropped. "prvi;
    // ; drugi ;treći" gives four pieces, the second of them blank, and so three lines.
    EXPECT_EQ(autoPostingStatusTooltip(QStringLiteral("Kontrola: prvi; ; drugi ;treći")), "Kontrola: prvi\ndrugi\ntreći");

    // Nothing ready: the dialog still closes with "Otkaži", and cannot go on.
    view.undoMode = false;
    view.readyCount = 0;
    // Built without a parent and not shown, so nothing else owns it and the test deletes it at the
    // end.
    QDialog* dialog = autoPostingBatchDialog(nullptr, view);
    QPushButton* go = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text().startsWith(u"Nastavi ("))
            go = b;
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Nastavi (0)");
    EXPECT_FALSE(go->isEnabled());
    delete dialog;
}

// A click on a row opens its document; while that one is still opening, neither the second click
// of a double click nor another click opens a second. The order date reads as a day however the
// batch wrote it.
TEST(AutoPostingBatchDialog, AClickOpensARowOnceWhileItOpensAndTheOrderDateReadsAsADay)
{
    QTimer gate;
    gate.setSingleShot(true);
    QStringList opened;
    int finished = 0;
    AutoPostingBatchView view;
    view.rows = {QVariantMap{{"document", "A"}, {"datum", "2027-01-15"}, {"status", "Spremno"}},
                 QVariantMap{{"document", "B"}, {"datum", "2027-01-16T10:20:00"}, {"status", "Spremno"}},
                 QVariantMap{{"document", "C"}, {"datum", "17.01.2027"}, {"status", "Kontrola: x"}},
                 QVariantMap{{"document", "D"}, {"datum", ""}, {"status", "Kontrola: y"}}};
    view.readyCount = 2;
    view.targetLabel = QStringLiteral("prema Setup-u");
    // The opening waits at the gate in a coroutine of its own: the handler the grid calls may be a
    // copy that is gone before the gate opens, so no state of it may live on in the coroutine.
    const auto waitAtGate = [](QTimer* gate, int* finished) -> QCoro::Task<void> {
        co_await qCoro(gate, &QTimer::timeout);
        ++*finished;
    };
    // An ordinary function that returns the task of another coroutine. The document is noted as
    // soon as the grid calls it, before any waiting, so the list shows at once which clicks got
    // through.
    view.onOpenRow = [&gate, &opened, &finished, waitAtGate](const QVariantMap& row, QDialog*) -> QCoro::Task<void> {
        opened.append(row.value("document").toString());
        return waitAtGate(&gate, &finished);
    };
    std::unique_ptr<QDialog> dialog(autoPostingBatchDialog(nullptr, view));
    // The unique_ptr owns the dialog here. If closing also deleted it, the pointer would later
    // delete it a second time.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A fixed, generous size keeps the rows and columns on screen, since the clicks below aim at
    // the middle of particular cells.
    dialog->resize(1150, 500);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* grid = dialog->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    // In row order: an ISO day, an ISO day with a time, a date already in display form, and no
    // date, which has to stay blank.
    const QStringList days{"15.01.2027", "16.01.2027", "17.01.2027", ""};
    for (int r = 0; r < days.size(); ++r)
        EXPECT_EQ(grid->cellText(r, 5), days[r]) << "row " << r;

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, QStringList{"B"});
    // Row B is still waiting at the gate, so three further clicks, the double one on C and the
    // single one on D, must leave the list of opened documents as it is.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(2, 0).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 0).center());
    EXPECT_EQ(opened, QStringList{"B"}) << "one row opens at a time";
    // A start with 0 ms fires on the next turn of the event loop and lets the waiting coroutine
    // finish. The count has to reach 1 before the next click, because until then the grid still
    // takes the document as being opened.
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));

    // C has a "Kontrola" status and is not ready for posting, yet it opens like the others. The
    // click also makes it the current row, from which the arrow key below reaches D.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(2, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), "C");
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }));
    // From the keys: Enter on the row the arrows reach.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened.last(), "D");
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 3; }));
}

TEST(AutoPostingBatchDialog, AStatusTooltipWakesAfter350MsWrapsAt600PxAndTheReportButtonShowsThePdfMark)
{
    // Written with an empty piece between two semicolons and with findings too long for one line,
    // so the same text exercises the dropped blank, the line breaks and the wrapping.
    const QString findings = QStringLiteral(
        "Kontrola: iznos PDV-a u dokumentu se razlikuje od iznosa obračunatog po stavkama za više od dozvoljenog odstupanja; ; "
        "partner iz dokumenta nije pronađen u šifarniku poslovnih partnera prema PIB-u ni prema matičnom broju; datum prometa je van poslovne godine");
    AutoPostingBatchView view;
    view.rows = {QVariantMap{{"document", "A"}, {"status", "Spremno"}}, QVariantMap{{"document", "B"}, {"status", findings}}};
    view.readyCount = 1;
    view.targetLabel = QStringLiteral("prema Setup-u");
    std::unique_ptr<QDialog> dialog(autoPostingBatchDialog(nullptr, view));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->resize(1150, 500);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QPushButton* report = dialog->findChild<QPushButton*>(QStringLiteral("autoPostingBatchReport"));
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->icon().isNull());
    auto* grid = dialog->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    // The timing belongs to this grid and is asked for by widget; the usual tooltips of the
    // program have other values.
    const ZuvToolTipTiming timing = ZuvToolTips::timingFor(grid);
    EXPECT_EQ(timing.wakeUpMs, 350);
    EXPECT_EQ(timing.stayMs, 30000);
    EXPECT_EQ(timing.maxWidth, 600);
    // The pointer rests over the second row's status: its findings come one per line, wrapped at 600.
    const QPoint at = grid->cellRect(1, 7).center();
    // The move is sent straight to the viewport instead of moving the real pointer, so the test
    // does not depend on where the mouse happens to be. The global position is given as well, for
    // placing the tooltip.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    // The limit is far above the 350 ms checked above. It allows for a slow machine and says
    // nothing about the delay itself.
    ASSERT_TRUE(QTest::qWaitFor([] { return ZuvToolTips::isShown(); }, 30000));
    EXPECT_EQ(ZuvToolTips::shownText(), autoPostingStatusTooltip(findings));
    const QRect label = ZuvToolTips::shownBox();
    ASSERT_TRUE(label.isValid());
    EXPECT_LE(label.width(), 600);
    EXPECT_GT(label.width(), 245) << "wider than the program's usual tooltips";
    test::saveScreenshot(dialog.get(), QStringLiteral("auto_posting_batch_dialog"));
    // Takes the tooltip down before the test ends, since the shown box is reached through static
    // calls and belongs to no single dialog.
    ZuvToolTips::hideText();
}

// Marks one invoice that can be posted and one that has no schema. The second still appears in the
// review with its reason, but it does not count towards "Nastavi", so the summary reads 2, 1 and
// 1.
TEST_F(AutoPostingWindow, ADocumentWithoutASchemaStaysOutOfTheBatchAndCancelWritesNothing)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003"), QStringLiteral("90030004")}), 2) << app->errorText().toStdString();
    const AutoPostingRepository repo(session(QStringLiteral("eF")), QStringLiteral("SEF"));
    // The group that could be undone before the run. Finding the same number after the cancelled
    // review shows that no new group was written.
    const QString lastGroup = QString::fromStdString(test::textAt(ZUV_WAIT(repo.call(QStringLiteral("undo/preview"))), "batch_id"));

    button(app, "Pokreni knjiženje")->click();
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 1 • Ostaje neobrađeno: 1");
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    QStringList statuses{grid->cellText(0, 7), grid->cellText(1, 7)};
    // Sorted because the order of the two rows is not fixed: "Nema..." comes before "Spremno", so
    // each index has a known text.
    statuses.sort();
    EXPECT_TRUE(statuses[0].startsWith(u"Nema šeme knjiženja za ")) << statuses.join(u'|').toStdString();
    EXPECT_EQ(statuses[1], "Spremno");
    EXPECT_EQ(button(review, "Nastavi (")->text(), "Nastavi (1)");
    // Tab from "Nastavi" reaches the grid and back round to "Otkaži", which Enter presses.
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == button(review, "Nastavi ("); }, 5000));
    QWidget* focused = review->focusWidget();
    // At most eight steps, so a broken tab order ends in the assertion below and not in an endless
    // loop. The key goes to the widget that has the focus at that moment, as it would from the
    // keyboard.
    for (int i = 0; i < 8 && focused != button(review, "Otkaži"); ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = review->focusWidget();
    }
    ASSERT_EQ(focused, button(review, "Otkaži"));
    QTest::keyClick(focused, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << "a cancelled review ends the run quietly";
    EXPECT_EQ(app->marks().size(), 2) << "nothing was written, the marks stay";
    EXPECT_EQ(test::textAt(ZUV_WAIT(repo.call(QStringLiteral("undo/preview"))), "batch_id"), lastGroup.toStdString());
}

// The write itself is replaced by a prepared answer, so no goods document comes into being on the
// server. What is tested is how the window reads such an answer and whom it tells.
TEST_F(AutoPostingWindow, AWrittenGoodsDocumentIsAnnouncedToTheGoodsWindow)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003")}), 1) << app->errorText().toStdString();
    // The service's answer for a goods document: the order and the document the goods window opens.
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/post/batch"}, {"status", 200},
                {"body", R"({"ok":true,"batch_id":52,"results":[{"ok":true,"invoice_id":"90030003","destination":"R",)"
                         R"("vnal":"40","nalog":"3","vrsta":"KA","sifoj":"01","broj":"12"}]})"},
                {"times", 1}});
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    button(app, "Pokreni knjiženje")->click();
    QDialog* result = resultAfterReviews(app);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    ASSERT_EQ(goods.size(), 1);
    // The signal tells that there is a request, and the request itself is read from the shared
    // navigation object, which keeps the current one.
    const auto request = AutoPostingStockNavigation::instance().current();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target.value("vrsta").toString(), "KA");
    EXPECT_EQ(request->target.value("broj").toString(), "12");
    EXPECT_EQ(finance.size(), 0) << "a goods order is not a finance order";
    button(result, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
}

// The schema is supplied from two sides: the window gets it in a prepared answer, and the server
// finds it in its own table. The partner is missing on purpose, so the run stops at the dictionary
// dialog before it reaches the review, then goes on by itself once the partner is added.
TEST_F(AutoPostingWindow, AMissingPartnerIsAddedAfterConfirmationAndTheInvoiceIsPosted)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030004")}), 1) << app->errorText().toStdString();
    const QString pib = app->shownRows()[rowIndex(app, QStringLiteral("90030004"))].value(QStringLiteral("pib")).toString();
    // The firm has just written a schema for the new seller, who is not among its partners yet.
    const QJsonObject entry5400{{"account", "5400"}, {"side", "D"}, {"amount", "nOsn"}, {"mode", "L"}};
    const QJsonObject entry2700{{"account", "2700"}, {"side", "D"}, {"amount", "nPor"}, {"mode", "S"}};
    const QJsonObject entry4350{{"account", "4350"}, {"side", "P"}, {"amount", "nIzn + nPor"}, {"mode", "L"}};
    const QJsonObject rule{{"id", "99"}, {"scope", "FIRM"}, {"name", "Novi dobavljač"}, {"partner", pib}, {"document_type", "380"},
                           {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"},
                           {"entries", QJsonArray{entry5400, entry2700, entry4350}}};
    // The server keeps the schema too: it computes the proposal's amounts again from it.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // The stored form lacks the two keys the answer has: the scope is a column of its own in the
    // table, and the id is not part of the stored text.
    QJsonObject storedRule = rule;
    storedRule.remove(QStringLiteral("id"));
    storedRule.remove(QStringLiteral("scope"));
    year.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
                 {QString::fromUtf8(QJsonDocument(storedRule).toJson(QJsonDocument::Compact))});
    // The rule is removed by the name inside its JSON, since the test does not know which key the
    // insert was given. It runs on a failed assertion too, so later cases still find this seller
    // without a schema.
    const auto removeRule = qScopeGuard([&] {
        year.execute(QStringLiteral("DELETE FROM ap_rules WHERE rule_json LIKE '%Novi dobavljač%'"));
    });
    // The firm's list and the effective list both hold the rule, while the user's list is empty
    // with its own revision. Given once, the answer serves the next read of the rules; later reads
    // get the server's own.
    const QJsonObject rules{{"ok", true}, {"effective", QJsonArray{rule}}, {"firm", QJsonObject{{"rules", QJsonArray{rule}}, {"revision", "1"}}},
                            {"user", QJsonObject{{"rules", QJsonArray{}}, {"revision", "0"}}}};
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/rules/read"}, {"status", 200},
                {"body", QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact))}, {"times", 1}});

    button(app, "Pokreni knjiženje")->click();
    QDialog* missing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (missing = shownDialog("autoPostingDictionaryDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(missing->windowTitle(), "Dodavanje nepostojećih partnera");
    auto* grid = missing->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 1);
    EXPECT_EQ(grid->cellText(0, 1), pib);
    EXPECT_EQ(grid->cellText(0, 4), "Da");
    // The "Da" cell reads as a closed choice menu: the set's drop-down arrow painted at its right end.
    ASSERT_TRUE(waitUntil([&] { return grid->cellRect(0, 4).width() > 40 && grid->viewport()->isVisible(); }));
    const QRect cell = grid->cellRect(0, 4);
    const QImage painted = grid->viewport()->grab().toImage();
    // The background is sampled near the left edge of the same cell, so the comparison does not
    // depend on the colours of the theme or of a selected row.
    const QColor ground = painted.pixelColor(cell.left() + 4, cell.center().y());
    int ink = 0;
    // Looks at a box of 17 by 9 pixels at the right end, from 22 to 6 pixels before the edge and 4
    // either side of the middle. A pixel counts as drawn when its grey differs from the background
    // by more than 80, in either direction, so light and dark themes both work.
    for (int x = cell.right() - 22; x <= cell.right() - 6; ++x)
        for (int y = cell.center().y() - 4; y <= cell.center().y() + 4; ++y)
            if (std::abs(qGray(painted.pixel(x, y)) - qGray(ground.rgb())) > 80)
                ++ink;
    EXPECT_GT(ink, 6) << "the arrow is painted at the cell's right end";
    test::saveScreenshot(missing, QStringLiteral("auto_posting_missing_rows"));
    button(missing, "Dodaj izabrane i nastavi")->click();

    QDialog* result = resultAfterReviews(app);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0");
    button(result, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    // The partner is in the local list now, with the next partner code.
    const QList<QVariantMap> partners = SifarnikRepository(session(QStringLiteral("eF")))
                                            .loadRows(QStringLiteral("s_pp"), QStringLiteral("pib = ?"), {pib})
                                            .result();
    ASSERT_EQ(partners.size(), 1);
    EXPECT_EQ(partners[0].value(QStringLiteral("naziv")).toString().trimmed(), "Nova Nabavka d.o.o.");
}

// Makes one PIB belong to two partners and goes through the question three ways: closed with Esc,
// answered with Enter, and not asked again on the next run of the same document.
TEST_F(AutoPostingWindow, AnInvoiceWhosePibTwoPartnersShareAsksOnceWhichOne)
{
    // A second card of the supplier (another branch under the same PIB) on the server.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Codes are stored right-aligned in five characters, here "    1" and below "  901"; the
    // choice grid shows them without the spaces. A code written without its padding would not
    // match in these statements.
    const QString pib = year.scalar(QStringLiteral("SELECT pib FROM s_pp WHERE sifra = '    1'"));
    year.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv, pib, _rev) SELECT '  901', 'Dobavljač — druga poslovnica', ?, "
                                "MAX(_rev) + 1 FROM s_pp"),
                 {pib});
    // The card is removed by its code, not by PIB, since the supplier's original card has the same
    // PIB and has to stay.
    const auto removeCard = qScopeGuard([&] { year.execute(QStringLiteral("DELETE FROM s_pp WHERE sifra = '  901'")); });
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    // Drops what earlier cases prepared, so the invoice is prepared again with the second card in
    // place.
    AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF")).refreshMetadata();
    AutoPostingApp* app = open(QStringLiteral("eF"));
    QString id;
    for (const char* candidate : {"90030001", "90030002", "90030003"}) {
        // The test for an empty id comes first, so once a candidate has been found the others are
        // neither loaded nor marked. Exactly one document goes into the run.
        if (id.isEmpty() && syncAndMark(app, {QString::fromLatin1(candidate)}) == 1)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << "one of the supplier's invoices is still to be posted";

    // Esc on the question stops the run: nothing is reviewed or written.
    button(app, "Pokreni knjiženje")->click();
    QDialog* choice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choice = shownDialog("postingPartnerChoice")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Izaberite partnera — PIB/JBKJS ") + pib.trimmed());
    auto* partners = choice->findChild<ZuvTable*>();
    ASSERT_EQ(partners->displayedCount(), 2);
    QTest::keyClick(partners, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_EQ(shownDialog("autoPostingBatchDialog"), nullptr);
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();

    // Enter on the second card picks it; the review follows. Cancelled, and started again, the
    // document is not asked about a second time.
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] { return (choice = shownDialog("postingPartnerChoice")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    partners = choice->findChild<ZuvTable*>();
    // The position of the added card is looked up, because the order of the two partners in the
    // grid is not fixed.
    int second = -1;
    for (int i = 0; i < partners->displayedCount(); ++i) {
        if (partners->cellText(i, 0) == u"901")
            second = i;
    }
    ASSERT_GE(second, 0);
    // Home gives a known starting row whatever was selected first. From there the number of Down
    // presses equals the index: none for row 0, one for row 1.
    QTest::keyClick(partners, Qt::Key_Home);
    for (int i = 0; i < second; ++i)
        QTest::keyClick(partners, Qt::Key_Down);
    QTest::keyClick(partners, Qt::Key_Return);
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    auto* rows = review->findChild<ZuvTable*>();
    ASSERT_EQ(rows->displayedCount(), 1);
    EXPECT_EQ(rows->cellText(0, 7), "Spremno");
    review->reject();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    // The mark normally survives a cancelled review. Marking again only when it is gone avoids the
    // toggle taking it away.
    ASSERT_TRUE(app->marks().size() == 1 || syncAndMark(app, {id}) == 1);
    button(app, "Pokreni knjiženje")->click();
    // Waits for either dialog, so a question asked a second time is caught and named by the check
    // below instead of showing up as a timeout.
    ASSERT_TRUE(waitUntil([&] {
        return shownDialog("postingPartnerChoice") != nullptr || (review = shownDialog("autoPostingBatchDialog")) != nullptr;
    }, 30000)) << app->errorText().toStdString();
    EXPECT_EQ(shownDialog("postingPartnerChoice"), nullptr) << "the document was asked about once";
    ASSERT_NE(review, nullptr);
    review->reject();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
}

// Plain functions, without window or server. A PIB passes with 9 and with 13 digits and fails with
// 8 and with 14; letters, a country prefix, a percent sign and an empty text are refused.
TEST(AutoPostingPartners, PibsAndTheRowsSentForNewPartners)
{
    const struct
    {
        const char* pib;
        bool accepted;
    } pibs[] = {{"12345678", false}, {"123456789", true}, {"1234567890123", true}, {"12345678901234", false},
                {"RS123456789", false}, {"12345678a", false}, {"1234%6789", false}, {"", false}};
    for (const auto& p : pibs)
        EXPECT_EQ(postingPibAccepted(QString::fromLatin1(p.pib)), p.accepted) << p.pib;

    const QJsonObject plain = autoPostingPartnerValues({{"pib", "100000024"}, {"naziv", "Nova Nabavka d.o.o."}});
    // A row with just a PIB and a name still gives four keys: the id is sent empty and "pdv" is
    // filled with "D". In the fuller row below, the row's own "N" takes the place of that default.
    EXPECT_EQ(plain, (QJsonObject{{"pib", "100000024"}, {"id", ""}, {"naziv", "Nova Nabavka d.o.o."}, {"pdv", "D"}}));
    const QJsonObject full = autoPostingPartnerValues({{"pib", "100000024"}, {"id", "12345"}, {"naziv", "N"}, {"pdv", "N"},
                                                       {"mesto", "Novi Sad"}, {"adresa", "Bulevar 1"},
                                                       {"bank_accounts", QVariantList{"160-1", "160-2", "160-3", "160-4", "160-5"}}});
    // The place arrives under "mesto" and is sent as "posta". The bank accounts are spread over
    // numbered keys, so of five accounts the third, 160-3, lands in zirorac3 and the last two are
    // left out.
    EXPECT_EQ(full.value("posta").toString(), "Novi Sad");
    EXPECT_EQ(full.value("adresa").toString(), "Bulevar 1");
    EXPECT_FALSE(full.contains("matbr")) << "a key the row lacks is not sent";
    EXPECT_EQ(full.value("zirorac3").toString(), "160-3");
    EXPECT_FALSE(full.contains("zirorac4")) << "accounts beyond the third are not sent";
}

// The demo firm as an operator meets it, on a server of its own: two received invoices, one of the
// supplier posted to finance and one of the goods supplier posted to the goods application, then
// the group undone.
class AutoPostingDemoRun : public AutoPostingWindow
{
};

// Runs against the real write path from end to end, with no prepared answers. It needs its own
// server because the undo at the end must meet this run's group as the last one, and because both
// invoices have to be unposted at the start.
TEST_F(AutoPostingDemoRun, TwoReceivedInvoicesArePostedTheGoodsOneOpensInTheGoodsWindowThenTheGroupIsUndone)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open(QStringLiteral("RFe"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030002"), QStringLiteral("90030005")}), 2) << app->errorText().toStdString();
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);

    QPushButton* post = button(app, "Pokreni knjiženje");
    ASSERT_TRUE(waitUntil([&] { return post->isEnabled(); }, 15000));
    QTest::keyClick(post, Qt::Key_Space);
    QDialog* review = nullptr;
    // Kept as a value and asserted a few lines later, so the findings of a goods preview that
    // stands in the way can be gathered first and printed with the failure.
    const bool shownReview = waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000);
    // A goods proposal that asks for a check shows "Provera robnog dokumenta" first: its findings.
    QStringList findings;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<AutoPostingStockPreview*>(w))
            findings << p->proposal().value(QStringLiteral("findings")).toStringList();
    ASSERT_TRUE(shownReview) << app->errorText().toStdString() << findings.join(u';').toStdString();
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 2 • Ostaje neobrađeno: 0");
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    QStringList destinations{grid->cellText(0, 2), grid->cellText(1, 2)};
    // Sorted, so "Finansijsko" comes before "Robno" whichever document the review lists first.
    destinations.sort();
    EXPECT_EQ(destinations, (QStringList{"Finansijsko", "Robno"})) << "the goods supplier's invoice goes to the goods application";
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 15000));
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 2 • Proknjiženo: 2 • Nije proknjiženo: 0");
    // The written goods document is opened in the goods window; the finance order is announced.
    ASSERT_EQ(goods.size(), 1);
    const auto request = AutoPostingStockNavigation::instance().current();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target.value("vrsta").toString(), "KAL");
    // The server gives out the document's number, so the test can just ask that there is one.
    EXPECT_FALSE(request->target.value("broj").toString().trimmed().isEmpty());
    // One signal on each side for the two documents, so neither is announced to the wrong window
    // or to both.
    EXPECT_EQ(finance.size(), 1);
    test::saveScreenshot(result, QStringLiteral("auto_posting_demo_result"));
    ASSERT_TRUE(waitUntil([&] { return result->focusWidget() == button(result, "Zatvori"); }, 15000));
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);
    // The goods row is part of the condition, since the window can be idle before the list without
    // the written documents is shown.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && rowIndex(app, QStringLiteral("90030005")) < 0; }, 15000))
        << app->errorText().toStdString();
    EXPECT_EQ(rowIndex(app, QStringLiteral("90030002")), -1) << "written rows leave the list";

    // Undo of the group: both documents come back to the list.
    QPushButton* undo = button(app, "Poništi knjiženje");
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
    QTest::keyClick(undo, Qt::Key_Space);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog("autoPostingUndoDialog")) != nullptr; }, 15000));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
    ASSERT_EQ(dialog->findChild<ZuvTable*>()->displayedCount(), 2);
    QPushButton* apply = button(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (2)");
    QTest::keyClick(apply, Qt::Key_Space);
    // Both documents have to be back and the window idle in the same pass, so a list caught
    // halfway through the undo does not end the wait.
    ASSERT_TRUE(waitUntil([&] {
        return !app->isBusy() && rowIndex(app, QStringLiteral("90030002")) >= 0 && rowIndex(app, QStringLiteral("90030005")) >= 0;
    }, 30000)) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    // The group just undone was the one this server had, so nothing is left to take back.
    EXPECT_FALSE(undo->isEnabled());
}

// A bank statement of the demo firm on a server of its own: posted from the window, then taken
// back with "Poništi knjiženje", its lines gone and the statement offered for posting again.
class AutoPostingBankUndo : public AutoPostingWindow
{
};

// Goes through posting and undo twice and looks into the database after each step. The second
// round is the real test of the undo: a leftover line, mark or order from the first would change
// its counts or its order number.
TEST_F(AutoPostingBankUndo, APostedStatementIsUndoneByKeysItsLinesGoAndItCanBePostedAgain)
{
    const AppSession s = session(QStringLiteral("F"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = open(s);
    // Finds the statement by its document text and is evaluated again at each use, because the row
    // leaves the list when posted and may come back at another index.
    const auto statementRow = [&] {
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows()[i].value(QStringLiteral("document")).toString() == u"IZVOD 7")
                return i;
        return -1;
    };
    ASSERT_GE(statementRow(), 0) << app->errorText().toStdString();
    const QString id = app->shownRows()[statementRow()].value(QStringLiteral("id")).toString();
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Ledger lines are tied to their document by "izvor", here "BANK:" followed by the list's id,
    // so lines of other documents do not enter the count.
    const auto ledgerLines = [&] {
        return year.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE izvor = ?"), {QStringLiteral("BANK:") + id}).toInt();
    };
    ASSERT_EQ(ledgerLines(), 0);

    // Posted twice over: the undone statement is written again as the first time.
    for (int round = 0; round < 2; ++round) {
        app->toggleMark(statementRow());
        QPushButton* post = button(app, "Pokreni knjiženje");
        ASSERT_TRUE(waitUntil([&] { return post->isEnabled(); }, 15000));
        post->setFocus();
        QTest::keyClick(post, Qt::Key_Space);
        QDialog* result = resultAfterReviews(app);
        ASSERT_TRUE(result) << app->errorText().toStdString();
        EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0");
        ASSERT_TRUE(waitUntil([&] { return result->focusWidget() == button(result, "Zatvori"); }, 15000));
        QTest::keyClick(result->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && statementRow() < 0; }, 15000)) << app->errorText().toStdString();
        EXPECT_EQ(ledgerLines(), 2) << "the statement's item and the bank's account";
        // The list's id has one more character in front than the id in the table, and mid(1) cuts
        // it off. Order 7 is expected in both rounds, which holds only if the undo gave the number
        // back.
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT TRIM(posted_nalog) FROM bank_statements WHERE id = ?"), {id.mid(1)}), "7");

        QPushButton* undo = button(app, "Poništi knjiženje");
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
        // The tooltip tells that the button works on the group of the shown report. A disabled
        // button carries its reason there, which is why the wait above prints it.
        EXPECT_EQ(undo->toolTip(), "Vrati grupu knjiženja iz prikazanog izveštaja.");
        undo->setFocus();
        QTest::keyClick(undo, Qt::Key_Space);
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog("autoPostingUndoDialog")) != nullptr; }, 15000))
            << app->errorText().toStdString();
        EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
        auto* grid = dialog->findChild<ZuvTable*>();
        ASSERT_EQ(grid->displayedCount(), 1);
        EXPECT_EQ(grid->cellText(0, 0), "IZVOD 7");
        QPushButton* apply = button(dialog, "Vrati (");
        ASSERT_TRUE(apply);
        EXPECT_EQ(apply->text(), "Vrati (1)");
        test::saveScreenshot(dialog, QStringLiteral("auto_posting_bank_undo"));
        apply->setFocus();
        QTest::keyClick(apply, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && statementRow() >= 0; }, 30000))
            << "the statement is listed again: " << app->errorText().toStdString();
        EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
        EXPECT_EQ(ledgerLines(), 0) << "its lines left the ledger";
        // The three columns are joined so that one comparison covers them: anything left in one of
        // them would show in the text.
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT posted_vnal || posted_nalog || posted_result FROM bank_statements WHERE id = ?"),
                              {id.mid(1)}),
                  "");
        // The posting opened order 10/7 itself, so the undo has to remove the order's header as
        // well as its lines. An empty order left behind would not show in the line count above.
        EXPECT_TRUE(year.query(QStringLiteral("SELECT 1 FROM f_nalog WHERE TRIM(vnal) = '10' AND TRIM(nalog) = '7'")).isEmpty())
            << "the order the posting opened went with it";
        EXPECT_FALSE(undo->isEnabled());
    }
}

// Follows a document from the list into an order chosen in the finance window. The drag is played
// by hand with Qt events, and the review, the result and the ledger are then checked for that
// order. The posting is undone at the end, as the other cases share the server's data.
TEST_F(AutoPostingWindow, DocumentsDroppedOnAChosenFinanceOrderArePostedIntoIt)
{
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = open(QStringLiteral("eF"));
    app->load(true);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    // One of the finance supplier's invoices the earlier cases left unposted.
    QString id;
    for (const char* candidate : {"90030001", "90030002", "90030003"}) {
        if (id.isEmpty() && rowIndex(app, QString::fromLatin1(candidate)) >= 0)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << app->errorText().toStdString();
    const int index = rowIndex(app, id);
    const QString source = QStringLiteral("SEF:") + id;

    // The finance window's drop zone with order 20/44 chosen; the document is dropped there.
    const std::optional<ZuvSelectedOrder> chosen = ZuvSelectedOrder{QStringLiteral("20"), QStringLiteral("   44")};
    auto* zone = new ZuvPostingDropZone(zuvDesktopSession(s), QStringLiteral("F"), [&] { return chosen; }, new QWidget, m_window.get());
    zone->setGeometry(0, 0, 400, 300);
    zone->show();
    const std::shared_ptr<ZuvPostingDrag> drag = app->documentDrag(app->shownRows().at(index));
    ASSERT_TRUE(drag);
    // The drag is registered before the events are sent. The MIME data carries a type and no
    // content, so the drop zone can learn which document is meant only from this shared drag.
    ZuvPostingDrag::begin(drag, {});
    QMimeData mime;
    mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    // In a real drag Qt delivers no drop to a widget that has not accepted the enter event, so the
    // drop below makes sense only after this check.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ZuvPostingDrag::finish(drag, true);

    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(review->windowTitle(), "Predlog knjiženja — Finansijsko 20/44");
    // Enter presses "Nastavi (1)" once the review is on screen.
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 15000));
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(result->findChild<ZuvTable*>()->cellText(0, 7), "Proknjiženo");
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);

    // The lines are in the chosen order, and nowhere else.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Lists the distinct orders that hold lines of this document. Lines spread over two orders
    // would read like "20/44,20/45", and a document without lines would give nothing, so one
    // comparison covers both.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT vnal || '/' || TRIM(nalog)) FROM fin_glk WHERE izvor = ?"), {source}),
              QStringLiteral("20/44"));

    // Taken back, so that the other cases find the document unposted.
    const AutoPostingRepository repo(s, QStringLiteral("SEF"));
    // The preview supplies the batch number and its revision, and the undo has to send both back
    // together with the confirmation.
    const ZuvRecord undo = answerOf(repo, QStringLiteral("undo/preview"), apMap());
    answerOf(repo, QStringLiteral("undo/apply"),
             apMap({{"batch_id", apGet(undo, u"batch_id")}, {"revision", apGet(undo, u"revision")}, {"confirmed", true}}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE izvor = ?"), {source}), QStringLiteral("0"));
}

// Enter on an e-invoice or a receipt of the list opens its one-document window with "Predloži
// knjiženje"; "Izlaz" brings the list back with the same row selected.
TEST_F(AutoPostingWindow, EnterOnAnInvoiceOrAReceiptOpensItsOneDocumentWindow)
{
    struct Case
    {
        const char* letters;
        QStringList candidates;
        const char* preview;
    };
    // The candidates are tried in order and the first one listed is taken, since other cases may
    // have posted some of the invoices. The receipt has a single candidate.
    const Case cases[] = {
        {"eF", {"90030004", "90030003", "90030002", "90030001"}, "Pregled eRačuna"},
        {"xF", {"K4L7N2P8-K4L7N2P8-3105"}, "Pregled fiskalnog računa"},
    };
    for (const Case& c : cases) {
        const QString letters = QString::fromLatin1(c.letters);
        const auto closeLocal = openLocalDatabase(session(letters));
        AutoPostingApp* app = open(letters);
        app->load(true);
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000)) << c.letters;
        int index = -1;
        for (const QString& id : c.candidates) {
            if (index < 0)
                index = rowIndex(app, id);
        }
        ASSERT_GE(index, 0) << c.letters << " " << app->errorText().toStdString();
        const QString id = app->shownRows().at(index).value(QStringLiteral("id")).toString();
        auto* table = app->findChild<ZuvTable*>();
        table->setFocus();
        // Moves the selection by arrow keys in whichever direction is needed. The limit of 100
        // ends the loop if the selection stops following the keys, and the assertion after it
        // reports that.
        for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
            QTest::keyClick(table, app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(app->selectedIndex(), index) << c.letters;
        QTest::keyClick(table, Qt::Key_Return);

        // A QPointer, because the one-document window may be destroyed when it closes; a plain
        // pointer would then dangle in the wait after "Izlaz".
        QPointer<AutoPostingApp> single;
        ASSERT_TRUE(waitUntil([&] {
            // The opened window has the same class as the list, so the list itself is left out by
            // its pointer and the other one recognised by its single-document state.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != app && a->isSingleDocument() && a->isVisible())
                    single = a;
            return single != nullptr;
        }, 15000)) << c.letters << " " << app->errorText().toStdString();
        EXPECT_EQ(single->singleDocument()->document.value(QStringLiteral("id")).toString(), id) << c.letters;
        EXPECT_EQ(single->windowTitle(), QStringLiteral("eKnjiženje"));
        // An e-invoice names its SEF id in the title; a receipt has none.
        const QString title = letters == u"eF" ? QStringLiteral("eKnjizenje (SEF ID: %1)").arg(id) : QStringLiteral("eKnjizenje");
        EXPECT_EQ(test::labelTextOf(single, "autoPostingTitle"), title) << c.letters;
        ASSERT_TRUE(button(single, "Predloži knjiženje")) << c.letters;
        ASSERT_TRUE(button(single->window(), QString::fromUtf8(c.preview))) << c.letters;
        ASSERT_TRUE(waitUntil([&] { return !single->isBusy(); }, 15000));
        test::saveScreenshot(single->window(), QStringLiteral("auto_posting_opened_%1").arg(letters));
        button(single, "Izlaz")->click();
        ASSERT_TRUE(waitUntil([&] { return (!single || !single->isVisible()) && !app->isBusy(); }, 15000)) << c.letters;
        // Compared by the document's id and not by the index, as the list may have been read again
        // with its rows in other places.
        EXPECT_EQ(app->shownRows().value(app->selectedIndex()).value(QStringLiteral("id")).toString(), id)
            << "the row stays selected after Izlaz";
        EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
        // Deleted within the pass, before the local database of this letter set is closed and the
        // next one opened.
        delete app;
    }
}

// Enter on an RI-ZUZ export still waiting in the container hands it to the fiscal sales import
// as a file of its own.
TEST_F(AutoPostingWindow, EnterOnAStagedFiscalSalesExportOpensItsImport)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("R")));
    QString imported;
    QString fileName;
    AutoPostingServices services = linkedServices();
    // Stands in for the import and keeps what it was given. The file is read during the call, so
    // the test does not rely on it still being there afterwards. The body contains no co_await and
    // so runs to its end at once, while the captured strings are certain to exist.
    services.fiscalSalesImport = [&imported, &fileName](QWidget*, AppSession, QString path) -> QCoro::Task<bool> {
        fileName = QFileInfo(path).fileName();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            imported = QString::fromUtf8(file.readAll());
        // Answers that nothing was imported. The window has to take that as a normal end, without
        // an error text.
        co_return false;
    };
    // The services are handed over before the window is opened, as the window is given them when
    // it is made.
    give(std::move(services));
    AutoPostingApp* app = open(QStringLiteral("R"));
    app->load(true);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    int index = -1;
    // Takes the first row whose id begins with "staged-", the mark of an export that has not been
    // imported yet.
    for (int i = 0; i < app->shownRows().size(); ++i)
        if (index < 0 && app->shownRows()[i].value(QStringLiteral("id")).toString().startsWith(u"staged-"))
            index = i;
    ASSERT_GE(index, 0) << "the demo's staged export is listed " << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    table->setFocus();
    for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
        QTest::keyClick(table, app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(app->selectedIndex(), index);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !imported.isEmpty() && !app->isBusy(); }, 15000)) << app->errorText().toStdString();
    // The content is checked just for being XML text, so the demo export can change without
    // touching this test.
    EXPECT_TRUE(imported.trimmed().startsWith(u'<')) << imported.left(200).toStdString();
    EXPECT_EQ(fileName, QStringLiteral("prodaja.xml"));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();

    // Posted before its cash registers are linked, it is refused.
    const QVariantMap staged = app->shownRows()[index];
    // The row is the same one, still not imported because the import above answered false. Dropped
    // on a numbered goods order, it is stopped with a message telling what has to be done first.
    QCoro::Task<void> dropping = app->postDropped(QStringLiteral("R"), ZuvSelectedOrder{QStringLiteral("KAL"), QStringLiteral("1")},
                                                  {AutoPostingApp::rowKey(staged)});
    test::runTask(std::move(dropping));
    EXPECT_EQ(app->errorText(), QStringLiteral("Otvorite XML i povežite kase sa magacinima pre knjiženja."));
}

// Files dragged over the document list are taken with the hint of what to drop, and refused
// while the window is busy.
TEST_F(AutoPostingWindow, FilesDraggedOverTheListShowTheHintAndWaitWhileTheWindowIsBusy)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("R")));
    // The reload's answers are held back while the busy window is tried: on a loaded machine the
    // reload could otherwise end before the drag comes.
    test::ZuvReplyGate gate(s_server->port());
    // The session points at the gate instead of the server, so the answers to this window can be
    // held. The window is opened first and the gate closed later, so that opening it is not held
    // up.
    AutoPostingApp* app = open(session(gate, QStringLiteral("R")));
    QWidget* zone = app->tableWidget()->viewport();
    QMimeData files;
    // Just the enter and leave events are sent and no drop, so the file does not have to exist.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/izvod.pdf"))});
    // A new event for each try, because an event keeps its accepted state. The return value tells
    // whether the list would take the files.
    const auto dragOver = [&] {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        return enter.isAccepted();
    };
    auto* hint = app->findChild<QLabel*>(QStringLiteral("autoPostingDropHint"));
    ASSERT_NE(hint, nullptr);
    // The gate is closed before the load starts. The other way round, an answer could slip through
    // and end the busy state before the drag is tried.
    gate.hold();
    app->load(true);
    ASSERT_TRUE(app->isBusy());
    EXPECT_FALSE(dragOver()) << "no drop while the list loads";
    EXPECT_FALSE(hint->isVisible());
    // Shows that the reload really went through the gate. Had it gone elsewhere, the window would
    // have been busy by chance alone.
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    EXPECT_TRUE(dragOver());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Pustite PDF izvode ili XML fiskalne prodaje za izabranu firmu"));
    // The zone is the bar and the list together: the hint covers both.
    auto* bar = app->findChild<QWidget*>(QStringLiteral("autoPostingActionBar"));
    ASSERT_TRUE(bar);
    // Hint, bar and list have different parents, so their places are converted to the window's
    // coordinates before they are compared.
    const QRect hintBox(hint->mapTo(app, QPoint(0, 0)), hint->size());
    EXPECT_TRUE(hintBox.contains(QRect(bar->mapTo(app, QPoint(0, 0)), bar->size()).center())) << "over the bar";
    EXPECT_TRUE(hintBox.contains(QRect(zone->mapTo(app, QPoint(0, 0)), zone->size()).center())) << "over the list";
    test::saveScreenshot(app, "auto_posting_drop_hint");
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(hint->isVisible());
    // Files dragged over the action bar are taken as well.
    QDragEnterEvent overBar(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &overBar);
    EXPECT_TRUE(overBar.isAccepted()) << "the bar is part of the drop zone";
    EXPECT_TRUE(hint->isVisible());
    QDragLeaveEvent leaveBar;
    // Ends the second drag too, so the hint is not left up behind the test.
    QApplication::sendEvent(bar, &leaveBar);
}

// Imported RI-ZUZ documents dropped on a goods order open the fiscal sales posting for that order,
// with the firm's automate and show-result settings; an order without a number is refused. Closed
// without posting, it leaves no batch, no announcement and no reload behind.
TEST_F(AutoPostingWindow, FiscalSalesDroppedOnAGoodsOrderArePostedIntoIt)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("R")));
    // Empty until the service is called, so it shows both that a run was asked for and with what.
    // The refused drop must leave it empty.
    std::optional<AutoPostingServices::FiscalSalesRun> asked;
    AutoPostingServices services = linkedServices();
    services.fiscalSalesPosting = [&asked](QWidget*, AppSession, AutoPostingServices::FiscalSalesRun run) -> QCoro::Task<std::optional<QVariantMap>> {
        asked = run;
        // An empty answer stands for a window closed without posting. The unchanged batch,
        // results, load count and signals checked below depend on it.
        co_return std::nullopt;
    };
    give(std::move(services));
    int announced = 0;
    const QMetaObject::Connection listening =
        QObject::connect(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes, [&announced] { ++announced; });
    // The navigation object lives longer than this test and the connected lambda refers to a local
    // counter, so the connection has to be cut on every way out.
    const auto stopListening = qScopeGuard([&] { QObject::disconnect(listening); });
    AutoPostingApp* app = open(QStringLiteral("R"));
    app->load(true);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    std::optional<QVariantMap> sale;
    // Needs a fiscal sales document that has already been imported; one still pending is refused
    // by a different rule. The first match is kept.
    for (const QVariantMap& row : app->shownRows())
        if (!sale && row.value(QStringLiteral("source")).toString() == u"RIZUZ" && !AutoPostingApp::fiscalSalesPending(row))
            sale = row;
    ASSERT_TRUE(sale) << "the demo lists an imported fiscal sales document " << app->errorText().toStdString();
    const QStringList keys{AutoPostingApp::rowKey(*sale)};

    // The order type is given but the number is empty. The refusal has to come before the service
    // is called, which the empty optional proves.
    QCoro::Task<void> unnumbered = app->postDropped(QStringLiteral("R"), ZuvSelectedOrder{QStringLiteral("KAL"), QString()}, keys);
    test::runTask(std::move(unnumbered));
    EXPECT_EQ(app->errorText(), QStringLiteral("Izaberite neozvaničeni robni nalog."));
    EXPECT_FALSE(asked);

    // Taken after the refused drop and just before the accepted one, so the comparisons below
    // cover this second drop alone. They compare with the state before it and not with zero, as
    // the window may already know an earlier batch.
    const int loads = app->loadCount();
    const std::optional<QString> batch = app->resultActions().batchId();
    const size_t kept = app->resultActions().results().size();
    QCoro::Task<void> dropping = app->postDropped(QStringLiteral("R"), ZuvSelectedOrder{QStringLiteral("KAL"), QStringLiteral("1")}, keys);
    test::runTask(std::move(dropping));
    ASSERT_TRUE(asked) << app->errorText().toStdString();
    EXPECT_EQ(app->resultActions().batchId(), batch) << "the last batch stays the one shown";
    EXPECT_EQ(app->resultActions().results().size(), kept);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(app->loadCount(), loads);
    EXPECT_EQ(asked->ids, QStringList{sale->value(QStringLiteral("id")).toString()});
    ASSERT_TRUE(asked->target);
    EXPECT_EQ(asked->target->first + u'/' + asked->target->second, QStringLiteral("KAL/1"));
    EXPECT_FALSE(asked->automate) << "the demo firm reviews its postings";
    EXPECT_TRUE(asked->showResult);
}

// A document of PIB + JBKJS whose PIB a partner without a JBKJS has: the JBKJS is written into
// that partner after the operator's Enter on "Upiši JBKJS", and no second partner is added; Esc
// on the question writes nothing and stops.
TEST_F(AutoPostingWindow, AJbkjsIsWrittenIntoThePartnerOfThePibInsteadOfASecondPartner)
{
    const QString pib = QStringLiteral("108765439");
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // The new card gets a PIB and no JBKJS, which is kept in the column "id" of this table. That
    // gap is what makes the program ask whether to fill it in.
    year.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv, pib, _rev) SELECT '  902', 'Dom zdravlja', ?, MAX(_rev) + 1 FROM s_pp"), {pib});
    const auto removeCard = qScopeGuard([&] { year.execute(QStringLiteral("DELETE FROM s_pp WHERE pib = ?"), {pib}); });
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    // The question is decided from the local partner table, so the card written on the server is
    // fetched before the run.
    SifarnikRepository(s).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    const QList<QVariantMap> missing{{{"pib", pib}, {"id", "10520"}, {"naziv", "Dom zdravlja"}}};
    // The refusal comes first, because it must leave the card unchanged and the second pass needs
    // the same card still without a JBKJS. The other way round there would be nothing left to ask.
    for (const bool confirm : {false, true}) {
        std::optional<bool> answer;
        // A lambda without captures, called on the spot, so the coroutine works on parameters
        // copied into its own frame. The answer comes back through the pointer, and its having a
        // value tells that the call is over.
        [](QWidget* context, AppSession session, QList<QVariantMap> rows, std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await provisionAutoPostingDictionaryRows(context, session, rows, false);
        }(m_window.get(), s, missing, &answer);
        QWidget* question = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"autoPostingJbkjsQuestion" && w->isVisible())
                    question = w;
            // Ends as well when the call returns without asking, so the assertion below can print
            // that answer instead of a bare timeout.
            return question != nullptr || answer;
        }, 15000));
        ASSERT_TRUE(question) << "answered " << answer.value_or(false);
        QStringList texts;
        for (QLabel* l : question->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Partner: 902 — Dom zdravlja\nPIB: ") + pib
                                               + QStringLiteral("\nUpisati JBKJS 10520 ovom partneru?")))
            << texts.join(u'|').toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<QPushButton*>(QApplication::focusWidget()) && question->isAncestorOf(QApplication::focusWidget());
        }));
        // The focus starts on "Upiši JBKJS"; Enter presses it, Esc closes the question.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(), QStringLiteral("Upiši JBKJS"));
        // The key goes to the question and not to the button, so Enter has to reach "Upiši JBKJS"
        // by the question's own handling.
        QTest::keyClick(question, confirm ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 15000));
        EXPECT_EQ(*answer, confirm);
        // Checked after both answers: neither saying no nor saying yes may leave a second partner
        // with this PIB.
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT COUNT(*) FROM s_pp WHERE pib = ?"), {pib}), QStringLiteral("1"));
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT TRIM(id) FROM s_pp WHERE pib = ?"), {pib}), confirm ? QStringLiteral("10520") : QString());
    }
}

// A row of the review opens its document as from the list. Closed unchanged, the review stays;
// when the schemas were saved meanwhile, the review closes, nothing is written and the window
// says why.
TEST_F(AutoPostingWindow, ARowOpenedFromTheReviewThatChangedClosesTheReviewWithoutWriting)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    // An invoice the tests before this one left unposted.
    QString id;
    for (const char* candidate : {"90030004", "90030003", "90030002", "90030001"}) {
        // Stops at the first candidate that can be marked, so the review holds a single row and
        // Enter on its grid can open nothing else.
        if (id.isEmpty() && syncAndMark(app, {QString::fromLatin1(candidate)}) == 1)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << app->errorText().toStdString();
    button(app, "Pokreni knjiženje")->click();
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    auto* grid = review->findChild<ZuvTable*>();
    // Opens the review's row with Enter and waits until the one-document window is both visible
    // and idle, so that it can be closed straight away. Being a lambda with a result, it uses
    // EXPECT and leaves the null check to the caller.
    const auto openRow = [&]() -> QPointer<AutoPostingApp> {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QPointer<AutoPostingApp> single;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != app && a->isSingleDocument() && a->isVisible())
                    single = a;
            return single != nullptr && !single->isBusy();
        }, 15000)) << app->errorText().toStdString();
        return single;
    };
    QPointer<AutoPostingApp> single = openRow();
    ASSERT_TRUE(single);
    EXPECT_EQ(single->singleDocument()->document.value(QStringLiteral("id")).toString(), id);
    button(single, "Izlaz")->click();
    ASSERT_TRUE(waitUntil([&] { return !single || !single->isVisible(); }, 15000));
    QTest::qWait(200); // a fixed time on purpose: the review does not change within it
    // Compared with the pointer from before, so a review that was closed and shown anew would fail
    // here too.
    ASSERT_EQ(shownDialog("autoPostingBatchDialog"), review) << "nothing changed: the review stays";

    single = openRow();
    ASSERT_TRUE(single);
    // The agency's schemas saved again elsewhere while the document is open.
    const AutoPostingRepository repo(session(QStringLiteral("eF")), QStringLiteral("SEF"));
    // Reads the current revision of the user's schemas, which the save has to send along with the
    // list.
    const ZuvRecord rules = answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));
    // The schemas go back just as they were read. Their content stays the same, and the saving
    // alone has to be enough for the waiting review to count as out of date.
    answerOf(repo, QStringLiteral("rules/save"),
             apMap({{"scope", QStringLiteral("USER")}, {"revision", apGet(apGet(rules, u"user"), u"revision")},
                    {"rules", apGet(apGet(rules, u"user"), u"rules")}}));
    button(single, "Izlaz")->click();
    // The review has to close by itself here, since nothing in the test presses a button on it.
    // The run is over once the window is idle as well.
    ASSERT_TRUE(waitUntil([&] { return shownDialog("autoPostingBatchDialog") == nullptr && !app->isBusy(); }, 15000));
    EXPECT_EQ(app->errorText(), QStringLiteral("Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."));
    EXPECT_GE(rowIndex(app, id), 0) << "nothing was written";
    test::saveScreenshot(app->window(), QStringLiteral("auto_posting_review_changed"));
}
