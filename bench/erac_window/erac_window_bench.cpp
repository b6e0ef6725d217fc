// The e-invoice window over a register of 50,000 sent invoices, filtered by status and sorted by
// document number: one arrow key in the grid, from the key to the selection the page holds.

#include "app/local_db/local_db.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "erac/register/erac_background_sync.h"
#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "erac/window/erac_home_page.h"
#include "testing/zuv_server_process.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

constexpr int kRows = 50000;

QString baseSql()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

QJsonObject sentRow(int i)
{
    static const char* statuses[] = {"30", "50", "90", "60"};
    return QJsonObject{{"auto", QString::number(100000 + i)}, {"eserv", "M"}, {"box", "O"}, {"id", QString::number(60000000 + i)},
        {"brdok", QStringLiteral("F-%1/2025").arg((i * 7919) % kRows)}, {"status", statuses[i % 4]}, {"st_30", "20250202091500"},
        {"code", "380"}, {"predmet", "IR"}, {"pib", QString::number(100000000 + i % 300)},
        {"naziv", QStringLiteral("Partner %1 d.o.o.").arg(i % 300)}, {"datizd", "2025-02-02"}, {"iznos", "3180.00"},
        {"adresa", "Ulica 1"}, {"mesto", "Novi Sad"}, {"bd_poziv", QStringLiteral("97 %1").arg(i)},
        {"dt_last", QStringLiteral("2025-02-02 09:15:%1.000").arg(i % 60, 2, 10, QChar(u'0'))}};
}

struct Fixture
{
    Fixture()
    {
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        server = std::make_unique<test::ZuvServerProcess>();
        session.userId = test::ZuvServerProcess::demoUserId();
        session.operId = QStringLiteral("00");
        session.token = bench::demoLogin(*server);
        session.workServerUrl = server->url();
        session.masterServerUrl = server->url();
        session.storedFirmId = test::ZuvServerProcess::demoFirmId();
        session.posGod = QStringLiteral("2025");
        session.hasYearDatabase = true;
        session.operApl = QStringLiteral("RFKZrfeox");
        session.zuvEracDir = local.path() + QStringLiteral("/erac");
        LocalDb::instance().rememberServerSchema(session.firmId(), baseSql());
        LocalDb::instance().initForSession(session).waitForFinished();
        QList<QJsonObject> rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(sentRow(i));
        LocalDb::instance()
            .run([rows](sql::Database& db) {
                sql::Transaction tx(db);
                applyEracLocalRows(db, rows, {QStringLiteral("eserv"), QStringLiteral("box"), QStringLiteral("id")});
                tx.commit();
            })
            .waitForFinished();
        pageSettings = EracHomePage::setSizesMainWindow(false);
        pageSettings = EracHomePage::setOffersMissingSync(false);
        page = std::make_unique<EracHomePage>(session, false);
        // The page starts the session's replication as it opens; its first pass over the 50,000
        // rows and the page's reload after it are let finish, so that they run beside no iteration.
        // A pass that fails ends the wait as well, and its message is the benchmarks' failure.
        bool passRunning = false;
        bool passDone = false;
        const QMetaObject::Connection pass = QObject::connect(&EracBackgroundSync::instance(), &EracBackgroundSync::statusChanged,
            page.get(), [this, &passRunning, &passDone](const EracReplicaStatus& status) {
                if (passRunning && !status.running && !status.completed && !passDone)
                    failure = QStringLiteral("the replication's first pass failed: ") + status.message;
                passDone = passDone || (passRunning && !status.running);
                passRunning = passRunning || status.running;
            });
        page->resize(1400, 900);
        page->show();
        QElapsedTimer waited;
        waited.start();
        while ((!page->firstLoadDone() || page->busy() || !passDone) && waited.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(pass);
        if (!passDone || !page->firstLoadDone() || page->busy())
            failure = QStringLiteral("the page's first load and the replication's first pass did not end within 300 s");
        page->criteria().statuses = {QStringLiteral("30"), QStringLiteral("50")};
        page->changeSort(EracHomePage::SortColumn::Document);
        page->grid()->setFocus();
        QCoreApplication::processEvents();
    }
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
    ZuvScopedOverride pageSettings;
    std::unique_ptr<EracHomePage> page;
    // Why the page is not ready for the benchmarks; empty when it is.
    QString failure;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

// The repository's list of the 50,000 sent rows as the page loads it: the local table read on its
// worker, merged, filtered by environment and each row checked against the document store.
void BM_ListOfFiftyThousandRowsThroughTheRepository(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.failure.isEmpty()) {
        state.SkipWithError(qPrintable(f.failure));
        return;
    }
    const EracRepository repository(f.session);
    qsizetype count = 0;
    try {
        for (auto _ : state)
            count = ZUV_WAIT(repository.list(QStringLiteral("OUT"))).size();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_ListOfFiftyThousandRowsThroughTheRepository)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeyPressInTheFilteredSortedGridOfFiftyThousandRows(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.failure.isEmpty()) {
        state.SkipWithError(qPrintable(f.failure));
        return;
    }
    ZuvTable* grid = f.page->grid();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Down through the first rows and up again, so that every press moves the selection.
        QTest::keyClick(grid, (step++ / 20) % 2 ? Qt::Key_Up : Qt::Key_Down);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["shown_rows"] = double(f.page->shownRows().size());
    state.counters["selected"] = f.page->selected() ? 1 : 0;
}
BENCHMARK(BM_KeyPressInTheFilteredSortedGridOfFiftyThousandRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

} // namespace
