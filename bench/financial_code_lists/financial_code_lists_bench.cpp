// The financial code-list page over 1,200 exchange rates of one list (three pages of the server):
// opening the list with its rates, and the search over the lists typed one key at a time.

#include "app/local_db/local_db.h"
#include "app/session/zuv_task_wait.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "finance/code_lists/page/zuv_financial_dictionary_page.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "testing/zuv_server_process.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

using namespace zuv;

namespace {

constexpr int kRates = 1200;

QString baseSql()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// One server whose first exchange-rate list "AAA" has 1,200 dated rates, for the whole program.
struct Fixture
{
    Fixture()
    {
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        server = std::make_unique<test::ZuvServerProcess>();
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
        const ZuvFinancialApi api(session);
        awaitTask(api.request(QStringLiteral("write"), {{"entity", "kurs"}, {"action", "add"},
                                                   {"row", QJsonObject{{"sifra", "AAA"}, {"naziv", "Mnogo kurseva"}}},
                                                   {"key", QJsonObject()}, {"before", QJsonObject()}}));
        const QDate first(2020, 1, 1);
        for (int i = 0; i < kRates; ++i)
            awaitTask(api.request(QStringLiteral("write"),
                             {{"entity", "kursevi"}, {"action", "add"}, {"parent", QJsonObject{{"tip", " "}, {"sifra", "AAA"}}},
                              {"row", QJsonObject{{"datum", first.addDays(i).toString(Qt::ISODate)}, {"porez", "117.0000"}}}}));
    }
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

void waitIdle(ZuvFinancialDictionaryPage& page)
{
    while (page.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// From the page's start to the first list's 1,200 rates shown, sorted newest first.
void BM_OpenRatesOfThreePages(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ZuvFinancialDictionaryPage page(f.session, QStringLiteral("kurs"));
        page.resize(1100, 760);
        page.show();
        while (page.isLoading() || page.panel(1).rows.size() < kRates) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!page.panel(1).message.isEmpty() || !page.panel(0).message.isEmpty())
                break;
        }
        rows = page.panel(1).rows.size();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (rows < kRates)
            state.SkipWithError("the rates did not load");
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenRatesOfThreePages)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Each iteration is one more typed key of "aaa" in the search of the lists; the first panel is
// filtered and sorted again, the rates of the list left are asked for again.
void BM_FilterPerKey(benchmark::State& state)
{
    Fixture& f = fixture();
    ZuvFinancialDictionaryPage page(f.session, QStringLiteral("kurs"));
    page.resize(1100, 760);
    page.show();
    waitIdle(page);
    const QString typed = QStringLiteral("aaa");
    int key = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        page.searchField()->setText(typed.left(key % typed.size() + 1));
        ++key;
        // The filter of the first panel is applied at once; the rates below reload on their own.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        waitIdle(page);
    }
}
BENCHMARK(BM_FilterPerKey)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

} // namespace
