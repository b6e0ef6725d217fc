// An unattended batch of 200 received SEF invoices in the posting window, from "Pokreni knjiženje"
// to "Rezultat knjiženja", against a real zuv_server on loopback: each invoice prepared on the
// workstation from its stored XML, the targets resolved and checked on the server, one write. The
// batch is undone between rounds (outside the measurement), so every round posts the same 200.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session.h"
#include "appserver/demo/demo_data.h"
#include "appserver/erac/erac_register.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using namespace zuv;

namespace {

// Used for the invoices inserted, the marks expected and the number looked for in the summary, so
// the three stay in step.
constexpr int kInvoices = 200;

// Reads the schema text from the source tree the benchmark was built from; the result is an empty
// string if the file cannot be opened.
QString baseSql()
{
    QFile ini(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    return ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
}

// Polls the condition while running the event loop, since the window's replies and repaints arrive
// on this thread and a plain sleep would hold them up. The condition is tested before the clock,
// so one already met succeeds even with a limit of 0.
bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// allWidgets() also returns hidden widgets, hence the visibility test. The title then tells the
// batch dialogs apart, as they share one object name; null means that none is shown yet.
QDialog* shownDialog(const QString& title)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == u"autoPostingBatchDialog" && d->isVisible()
                                                 && d->windowTitle() == title)
            return d;
    return nullptr;
}

// The next iteration posts the same invoices again: an undo the server refuses fails the benchmark.
QCoro::Task<void> undoLastGroup(AppSession session)
{
    const AutoPostingRepository gateway(session, QStringLiteral("SEF"));
    // The preview comes first because its batch_id and revision are sent back with the
    // confirmation, which ties the undo to the group just read.
    const ZuvRecord preview = co_await gateway.call(QStringLiteral("undo/preview"));
    ZuvRecord arguments = apMap({{"confirmed", true}});
    arguments->set(QStringLiteral("batch_id"), apGet(preview, u"batch_id"));
    arguments->set(QStringLiteral("revision"), apGet(preview, u"revision"));
    co_await gateway.call(QStringLiteral("undo/apply"), arguments);
}

// The steps depend on each other: the server must run before its databases are filled and a token
// is fetched, and the session must be complete before the local database is opened for it.
struct Fixture
{
    Fixture()
    {
        // Set before the server starts and before LocalDb is used here, so that paths taken from
        // these variables lead into the temporary directory.
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        qputenv("APPDATA", (local.path() + QStringLiteral("/appdata")).toUtf8());
        server = std::make_unique<test::ZuvServerProcess>();
        {
            // 200 invoices of the supplier whose schemas post to finance, received over one spring,
            // and a firm that posts without the review.
            sql::Database central(server->centralDatabase());
            const QStringList firm = central.query(QStringLiteral("SELECT pib, naziv FROM firms WHERE firm_id = ?"),
                                                   {test::ZuvServerProcess::demoFirmId()})
                                         .value(0);
            sql::Database db(QDir(server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
            const QString pib = appserver::demoAutoPostingSupplierPib();
            // The name comes from the year's own partner table, so the supplier in each XML agrees
            // with the partner stored under that PIB.
            const QString supplier = db.scalar(QStringLiteral("SELECT naziv FROM s_pp WHERE pib = ?"), {pib}).trimmed();
            sql::Transaction tx(db);
            const QDate first(2026, 4, 1);
            // The dates run from 1 April to 30 May, with three or four invoices a day. The ids run
            // from 91000000 to 91000199, and their prefix 910 is how markedWindow() recognises
            // them.
            for (int i = 0; i < kInvoices; ++i) {
                const QDate day = first.addDays(i % 60);
                const QString id = QString::number(91000000 + i);
                appserver::putEracSefDocument(
                    db, {QStringLiteral("M"), QStringLiteral("I"), id, day,
                         appserver::eracFixtureDocument(QStringLiteral("invoice_380"), QStringLiteral("UF-B-%1").arg(i, 4, 10, QChar(u'0')), day,
                                                        true, {firm.value(0), firm.value(1)}, {pib, supplier}),
                         QString()});
                appserver::addEracSefEvent(db, QStringLiteral("M"), QStringLiteral("I"), id, QStringLiteral("30"),
                                           QDateTime(day, QTime(9, 0)).toString(QStringLiteral("yyyyMMddHHmmss")));
            }
            // Runs after all the documents and events are stored, once for each of the 60 days
            // that i % 60 can give.
            for (int d = 0; d < 60; ++d)
                appserver::applyEracSefDay(db, QStringLiteral("M"), first.addDays(d));
            tx.commit();
            // The firm's settings are its document in the central database, which holds every
            // section (the year's own rows count only for a section it lacks).
            central.execute(QStringLiteral("UPDATE ap_settings SET revision = revision + 1, rules_json = (SELECT json_group_array("
                                           "CASE WHEN json_extract(value, '$.section') = 'OTHER'"
                                           " THEN json_set(value, '$.values.automate_posting', json('true')) ELSE json(value) END)"
                                           " FROM json_each(ap_settings.rules_json)) WHERE scope = 'FIRM' AND owner = ?"),
                            {test::ZuvServerProcess::demoFirmId()});
        }
        session.userId = test::ZuvServerProcess::demoUserId();
        session.operId = QStringLiteral("00");
        session.token = bench::demoLogin(*server);
        session.workServerUrl = server->url();
        session.masterServerUrl = server->url();
        session.storedFirmId = test::ZuvServerProcess::demoFirmId();
        session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        session.operApl = QStringLiteral("eF");
        // The schema is handed over before initForSession(), which is waited for so that the local
        // database is ready when the first window opens.
        LocalDb::instance().rememberServerSchema(session.firmId(), baseSql());
        LocalDb::instance().initForSession(session).waitForFinished();
        window = std::make_unique<QWidget>();
        window->resize(1300, 800);
        // markedWindow() adds each posting window to this layout, so it must exist by then; the
        // widget owns it.
        new QVBoxLayout(window.get());
        window->show();
    }
    // Members are destroyed in reverse order: the window goes first, then the session and the
    // server, and the temporary directory last, after its users.
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
    std::unique_ptr<QWidget> window;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

// The window with the 200 invoices listed and marked; none when they did not come.
AutoPostingApp* markedWindow(Fixture& f)
{
    // The order headers as a firm opening leaves them on the workstation.
    SifarnikRepository::invalidateOrderHeaders();
    SifarnikRepository(f.session).syncOrderHeaders(true).waitForFinished();
    auto* app = new AutoPostingApp(f.session, f.window.get());
    f.window->layout()->addWidget(app);
    // Lets the window's own first load finish before another is requested.
    waitFor([&] { return app->loadCount() > 0 && !app->isBusy(); }, 30000);
    app->load(true);
    const auto ours = [](const QVariantMap& row) { return row.value(QStringLiteral("id")).toString().startsWith(u"910"); };
    // Other invoices may be listed too; the wait ends when exactly 200 of ours are shown and the
    // window is idle. A timeout is not examined here, because the count of marks at the end
    // decides.
    waitFor([&] { return !app->isBusy() && std::count_if(app->shownRows().begin(), app->shownRows().end(), ours) == kInvoices; }, 60000);
    // toggleMark() flips a mark, so each row is visited once in a newly made window.
    for (int i = 0; i < app->shownRows().size(); ++i)
        if (ours(app->shownRows().at(i)))
            app->toggleMark(i);
    return app->marks().size() == kInvoices ? app : nullptr;
}

void UnattendedBatchOfTwoHundredInvoices(benchmark::State& state)
{
    Fixture& f = fixture();
    int written = 0;
    int secondReviews = 0;
    for (auto _ : state) {
        // Opening the window, loading the list and marking the rows stay outside the measurement.
        state.PauseTiming();
        AutoPostingApp* app = markedWindow(f);
        if (!app) {
            state.SkipWithError("the 200 invoices were not listed");
            break;
        }
        // The button is found by its caption, so a change of that text in the window must be
        // followed here.
        QPushButton* start = nullptr;
        for (auto* b : app->findChildren<QPushButton*>())
            if (b->text() == u"Pokreni knjiženje")
                start = b;
        state.ResumeTiming();

        start->click();
        QDialog* result = nullptr;
        // A target that the server's final check moved is reviewed once more: that review is
        // answered at once and counted.
        const bool shown = waitFor([&] {
            // accept() hides the dialog, so the next poll does not find it again and each review
            // is counted once.
            if (QDialog* again = shownDialog(QStringLiteral("Predlog knjiženja — posle završne serverske provere"))) {
                ++secondReviews;
                again->accept();
            }
            result = shownDialog(QStringLiteral("Rezultat knjiženja"));
            // Also ends the wait when the window is idle with an error, so a failed run is
            // reported at once instead of after 120 seconds. The wait then succeeds without a
            // result, which is why both are tested below.
            return result != nullptr || (!app->isBusy() && !app->errorText().isEmpty());
        }, 120000);

        state.PauseTiming();
        if (!shown || !result) {
            // What stopped the run: its message and the dialogs still open, with their rows.
            QStringList open;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                {
                    open << d->objectName() + u':' + d->windowTitle();
                    // At most three rows of each table are quoted, to keep the message readable.
                    for (auto* t : d->findChildren<ZuvTable*>())
                        for (int r = 0; r < std::min(3, t->displayedCount()); ++r)
                            open << t->cellText(r, 0) + u'/' + t->cellText(r, 3) + u'/' + t->cellText(r, 4) + u'/' + t->cellText(r, 6) + u'/'
                                        + t->cellText(r, 7);
                }
            state.SkipWithError(qPrintable(QStringLiteral("no result: ") + app->errorText() + QStringLiteral(" | ") + open.join(u',')));
            break;
        }
        const QLabel* summary = result->findChild<QLabel*>(QStringLiteral("autoPostingBatchSummary"));
        // The space after the number matters: without it "Proknjiženo: 2000" would pass for 200. A
        // missing label or any other count gives 0.
        written = summary && summary->text().contains(QStringLiteral("Proknjiženo: %1 ").arg(kInvoices)) ? kInvoices : 0;
        result->reject();
        // The window is deleted only once it is idle, after its result dialog has been closed.
        waitFor([&] { return !app->isBusy(); }, 30000);
        delete app;
        // The undo makes the same 200 invoices available to the next round. A refusal arrives as
        // an exception and ends the benchmark with its text.
        try {
            ZUV_WAIT(undoLastGroup(f.session));
        } catch (const std::exception& e) {
            state.SkipWithError((std::string("undo of the posted group: ") + e.what()).c_str());
            break;
        }
        // The library stops the timer itself after the last iteration, so it must be running again
        // when the body ends.
        state.ResumeTiming();
    }
    // This value is from the last round, while second_reviews adds up all the rounds.
    state.counters["written"] = written;
    state.counters["second_reviews"] = secondReviews;
}
// Real time is used because much of the work happens in the server process, which this process's
// CPU time does not include.
BENCHMARK(UnattendedBatchOfTwoHundredInvoices)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
