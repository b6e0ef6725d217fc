// Saving one item of a goods document of 1,000 items and reading the document again, against the
// real zuv_server on loopback: what an operator waits for after Enter on the last cell.

#include "../server/zuv_server_bench_support.h"
#include "goods/rob_api.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

constexpr int kItems = 1000;

void BM_SaveOneItemAndReloadTheDocument(benchmark::State& state)
{
    test::ZuvServerProcess server;
    if (!server.isRunning()) {
        state.SkipWithError("zuv_server did not start");
        return;
    }
    const QString token = bench::demoLogin(server);
    {
        // The open invoice FAK 1/2 grows to 1,000 items.
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        sql::Transaction tx(db);
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = '2'"));
        for (int i = 1; i <= kItems; ++i)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                      "VALUES('FAK', '   1', '2', ?, ?, ?, 'kom', ?, ?, '0', '20.00', '1')"),
                       {i, QString::number(1000 + i % 300 + 1), QStringLiteral("Artikal %1").arg(i), QString::number(i % 9 + 1),
                        QStringLiteral("%1.25").arg(i % 80 + 10)});
        tx.commit();
    }
    const RobApi api(server.url());
    RobDokument document;
    document.vrsta = QStringLiteral("FAK");
    document.sifoj = QStringLiteral("   1");
    document.broj = QStringLiteral("2");
    const QString firm = test::ZuvServerProcess::demoFirmId(), year = QStringLiteral("2026");
    int round = 0;
    // Item 500 as the page names it: its id, and the revision of the reading the page last took.
    RobDocumentDetail detail = api.dokumentDetalj(firm, year, token, document.vrsta, document.sifoj, document.broj).result();
    for (auto _ : state) {
        const QJsonObject values{{"kolicina", QString::number(++round % 7 + 1)}, {"cena", "12.50"}, {"rabat", "0"}};
        const RobItemRef item(500, detail.rows.value(499).value(QStringLiteral("stavka_id")).toLongLong(),
                              detail.header.value(QStringLiteral("revision")).toLongLong());
        api.saveStavka(firm, year, token, document, QStringLiteral("edit"), item, QStringLiteral("1201"), values).waitForFinished();
        detail = api.dokumentDetalj(firm, year, token, document.vrsta, document.sifoj, document.broj).result();
        if (detail.rows.size() != kItems)
            state.SkipWithError("the document lost items");
        benchmark::DoNotOptimize(detail);
    }
    state.SetLabel("1,000 items, loopback");
}
BENCHMARK(BM_SaveOneItemAndReloadTheDocument)->Unit(benchmark::kMillisecond);

} // namespace
