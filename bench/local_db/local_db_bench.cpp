// Code-list synchronisation from a running zuv_server into LocalDb, and RAM lookups.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_ram_table.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/http_client.h"
#include "bench/bench_memory.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "testing/zuv_server_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

using namespace zuv;

namespace {

constexpr int kGoods = 100000;

using bench::peakRssKb;

// The path is fixed at compile time, so the program needs the source tree in place when it runs.
QString baseSql()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// One server with 100,000 generated goods and one local folder for the whole program.
struct Fixture
{
    // The order matters. The environment variable is set before the first use of LocalDb, since
    // code that has already read it would not see a later change. The login needs the running
    // server, and the schema is handed over before initForSession. Waiting for that call to finish
    // means that no benchmark starts on a half-prepared database.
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
    }
    // Declared first and so destroyed last: the folder is deleted only after the session and the
    // server are gone.
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

// Each pass asks for the full table again, and result() blocks until the synchronisation is done.
void BM_FullSyncGoods(benchmark::State& state)
{
    Fixture& f = fixture();
    SifarnikRepository repo(f.session);
    int rows = 0;
    for (auto _ : state) {
        rows = repo.syncTable(QStringLiteral("s_roba"), true).result().localCount;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    // A rate counter is divided by the elapsed time, so the rows of the passes are added up first:
    // three passes of 100,000 rows in 6 s give 50,000 rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
}
// Wall time is used because this thread waits in result(), and its own processor time would leave
// out the waiting.
BENCHMARK(BM_FullSyncGoods)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The full synchronisation before the loop gives the delta a current copy to start from. Each pass
// then renames 1,000 goods on the server, with a new round number, and times only the
// synchronisation that fetches them.
void BM_DeltaOf1000Goods(benchmark::State& state)
{
    Fixture& f = fixture();
    SifarnikRepository repo(f.session);
    repo.syncTable(QStringLiteral("s_roba"), true).waitForFinished();
    int round = 0;
    for (auto _ : state) {
        bench::renameThousandGoods(*f.server, round);
        ++round;
        QElapsedTimer clock;
        clock.start();
        const auto r = repo.syncTable(QStringLiteral("s_roba"), false).result();
        // Manual time is given in seconds and leaves out the renaming, which is done before the
        // clock starts.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (r.received != 1000)
            state.SkipWithError(("the delta carried " + std::to_string(r.received) + " rows").c_str());
    }
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_DeltaOf1000Goods)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Row i has the code 100000 + i, so 200,000 rows take the codes 100000 to 299999. The barcode is
// "860" and the row number padded to ten digits: row 42 gets 8600000000042. The five names hold
// letters outside ASCII, hence fromUtf8.
std::shared_ptr<const SifarnikRamTable> goodsTable(int rows)
{
    const QStringList columns{"auto", "sifra", "naziv", "jm", "barkod", "raw_json"};
    QVector<QStringList> cells;
    cells.reserve(rows);
    static const char* const names[] = {"Brašno T-400", "Šećer kristal", "Ulje suncokretovo", "Mleko 2,8%", "Čokolada"};
    for (int i = 0; i < rows; ++i) {
        cells.append({QString::number(i), QString::number(100000 + i),
                      QStringLiteral("%1 pakovanje %2").arg(QString::fromUtf8(names[i % 5])).arg(i), QStringLiteral("kom"),
                      QStringLiteral("860%1").arg(i, 10, 10, QChar(u'0')), QString()});
    }
    return std::make_shared<const SifarnikRamTable>(columns, std::move(cells), QStringLiteral("sifra"));
}

void BM_RamCodeLookup(benchmark::State& state)
{
    const auto table = goodsTable(200000);
    // This is the code of row 145678, well inside the table, so the lookup measured is one that
    // finds its row.
    const QString code = QStringLiteral("245678");
    table->findCode(code); // the first lookup builds the code index
    for (auto _ : state)
        benchmark::DoNotOptimize(table->findCode(code));
}
BENCHMARK(BM_RamCodeLookup)->Unit(benchmark::kNanosecond);

void BM_RamSubstringSearch(benchmark::State& state)
{
    const auto table = goodsTable(200000);
    // Both searched columns are warmed up here; left to the first timed pass, that work would be
    // counted as searching.
    table->search(QStringLiteral("x"), {QStringLiteral("naziv"), QStringLiteral("sifra")}, QString()); // first use builds the folded columns
    for (auto _ : state) {
        // The text occurs in 111 names: number 1999, numbers 19990 to 19999 and numbers 199900 to
        // 199999. The codes are digits only and can't match, but they are searched as well.
        const auto hits = table->search(QStringLiteral("pakovanje 1999"), {QStringLiteral("naziv"), QStringLiteral("sifra")},
                                        QStringLiteral("naziv"));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RamSubstringSearch)->Unit(benchmark::kMillisecond);

} // namespace
