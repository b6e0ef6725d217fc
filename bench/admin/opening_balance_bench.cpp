// The goods opening balance of 20,000 articles over two warehouses, formed by the real zuv_server
// on loopback from the closing stock of 2026 into 2027: what the supervisor waits for after
// "Prenesi". The limit is 5 s.

#include "../server/zuv_server_bench_support.h"
#include "app/server/api_client.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Total over both warehouses: each receipt gets kArticles / 2 items and the reply must report
// kArticles. Keep it even, since 20001 would insert only 20,000 items and fail that check.
constexpr int kArticles = 20000;

void BM_GoodsOpeningBalanceOf20000Articles(benchmark::State& state)
{
    test::ZuvServerProcess server;
    if (!server.isRunning()) {
        state.SkipWithError("zuv_server did not start");
        return;
    }
    const QString token = bench::demoLogin(server);
    const QString firm = test::ZuvServerProcess::demoFirmId();
    const server::ApiClient api(server.url());
    // The 2027 database is created before its dictionaries are filled, so each call is waited for
    // before the next step starts.
    api.adminCreateFirmDatabase(QStringLiteral("2027"), firm, token).waitForFinished();
    api.adminCopyPreviousYearDictionaries(firm, QStringLiteral("2027"), token).waitForFinished();
    {
        // Two receipts of 10,000 articles each, one per warehouse.
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // One transaction covers both receipts; without it SQLite would commit each of the 20,000
        // inserts separately.
        sql::Transaction tx(db);
        for (const char* warehouse : {"   1", "   2"}) {
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('KAL', ?, '9001', 'KAL', '9001', '2026-12-30')"),
                       {QString::fromLatin1(warehouse)});
            // Both warehouses get the same codes, B000001 to B010000, so the count reaches 20,000
            // only if the transfer keeps the warehouses apart. Quantities cycle from 1.5 to 40.5
            // and prices from 10.37 to 99.37.
            for (int i = 1; i <= kArticles / 2; ++i)
                db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                          "VALUES('KAL', ?, '9001', ?, ?, ?, 'kom', ?, ?, '0', '20.00', '1')"),
                           {QString::fromLatin1(warehouse), i, QStringLiteral("B%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("Artikal %1").arg(i),
                            QStringLiteral("%1.5").arg(i % 40 + 1), QStringLiteral("%1.37").arg(i % 90 + 10)});
        }
        // The server is another process and sees these rows only once they are committed.
        tx.commit();
    }
    int round = 0;
    for (auto _ : state) {
        // Each round sends its own nalog, B1, B2 and B3, while the code range covers every
        // inserted article.
        const QJsonObject body{{"firm_id", firm},
                               {"godina_iz", "2026"},
                               {"godina_u", "2027"},
                               {"vnal", "KAL"},
                               {"nalog", QStringLiteral("B%1").arg(++round)},
                               {"sifra_od", "B000001"},
                               {"sifra_do", "B999999"}};
        const QJsonObject done = api.prenesiPocetnoStanje(body, true, token).result();
        // toInt() gives 0 for an absent count, so a reply without "stavki" fails here too.
        if (done.value(QStringLiteral("stavki")).toInt() != kArticles)
            state.SkipWithError("the transfer lost articles");
    }
    state.SetLabel("20,000 articles, two warehouses, loopback; limit 5 s");
}

BENCHMARK(BM_GoodsOpeningBalanceOf20000Articles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
