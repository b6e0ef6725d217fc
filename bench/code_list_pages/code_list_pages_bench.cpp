// The goods list page over a RAM copy of 200,000 articles: opening it, and narrowing it by a search
// typed one key at a time.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "code_lists/sifarnik_list_page.h"
#include "testing/zuv_server_process.h"
#include "ui/table/zuv_table.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace zuv;

namespace {

constexpr int kGoods = 200000;

QString baseSql()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// One server with 200,000 goods synchronised into the local copy and RAM, for the whole program.
struct Fixture
{
    Fixture()
    {
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        test::ZuvServerProcess::Options options;
        options.demoRows = kGoods - 300;
        server = std::make_unique<test::ZuvServerProcess>(options);
        session.userId = QStringLiteral("10001");
        session.operId = QStringLiteral("00");
        session.token = bench::demoLogin(*server);
        session.workServerUrl = server->url();
        session.masterServerUrl = server->url();
        session.storedFirmId = QStringLiteral("00123");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        session.operApl = QStringLiteral("RFrf");
        LocalDb::instance().rememberServerSchema(session.firmId(), baseSql());
        LocalDb::instance().initForSession(session).waitForFinished();
        SifarnikRepository repo(session);
        for (const char* table : {"s_roba", "s_tbr"})
            repo.syncTable(QLatin1StringView(table), true).waitForFinished();
    }
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

void waitLoaded(SifarnikListPage& page)
{
    while (page.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The search texts are made on a worker after the load; nothing on the UI thread waits for them.
void waitSearchTexts(SifarnikListPage& page)
{
    while (!page.searchTextsReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From the page's first frame to its grid showing every article in order.
void BM_OpenGoodsFromRam(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SifarnikListPage page(f.session, QStringLiteral("roba"), QStringLiteral("Roba"));
        page.resize(1100, 760);
        page.show();
        waitLoaded(page);
        rows = page.table()->displayedCount();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!page.message().isEmpty())
            state.SkipWithError(page.message().toStdString().c_str());
        waitSearchTexts(page); // so that the next opening does not share the machine with it
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenGoodsFromRam)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Each iteration is one more typed key of "pakovanje 1999" followed by the search, on the list of
// 200,000 articles; the grid is rebuilt with the narrowed rows.
void BM_SearchNarrowsPerKey(benchmark::State& state)
{
    Fixture& f = fixture();
    SifarnikListPage page(f.session, QStringLiteral("roba"), QStringLiteral("Roba"));
    page.resize(1100, 760);
    page.show();
    waitLoaded(page);
    waitSearchTexts(page);
    const QString typed = QStringLiteral("pakovanje 1999");
    int key = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        page.searchField()->setText(typed.left(key % typed.size() + 1));
        ++key;
        QElapsedTimer clock;
        clock.start();
        auto searching = page.submitSearch();
        while (!searching.isReady())
            QCoreApplication::processEvents();
        shown = page.rows().size();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["last_rows"] = double(shown);
}
BENCHMARK(BM_SearchNarrowsPerKey)->Unit(benchmark::kMillisecond)->Iterations(28)->UseManualTime();

// From the end of a load until the worker has the search texts of 200,000 articles ready (the UI
// thread stays free meanwhile).
void BM_SearchTextsAfterOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        SifarnikListPage page(f.session, QStringLiteral("roba"), QStringLiteral("Roba"));
        page.resize(1100, 760);
        page.show();
        waitLoaded(page);
        QElapsedTimer clock;
        clock.start();
        waitSearchTexts(page);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SearchTextsAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
