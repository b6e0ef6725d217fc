// Goods operations against zuv_server on loopback: the storno of a 1,000-item document in its two
// phases, officializing an order of 200 documents one document at a time as the goods window does,
// and a linear price change over the 1,000 items of an open document in its two phases.

#include "app/server/http_client.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Sends goods operations over HTTP to a server process whose database it first fills directly
// through SQLite. Server logs in, writes the documents and then offers post(), through which all
// requests of the three benchmarks go. Each benchmark has documents of its own: invoice 900 for
// the storno, 1001 to 1200 of order OTP/6 for officializing, and invoice 901 for the price change.
// The storno and the price change are asked for twice, first as a preview, whose token the second
// request must carry.
constexpr int kItems = 1000;
constexpr int kDocuments = 200;

struct Server
{
    test::ZuvServerProcess process;
    QString token;
    Server()
    {
        // The token is taken once and sent with every later request by post().
        token = bench::demoLogin(process);
        sql::Database db(QDir(process.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // One transaction around all the inserts spares a separate commit for each of the more
        // than 2,000 rows.
        sql::Transaction tx(db);
        // An officialized invoice of 1,000 items, and an open order of 200 open documents.
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) "
                                  "VALUES('FAK', '   1', '900', 'OTP', '2', '2026-03-01', '*')"));
        // Item 7 gets the code A7 and the quantity 7.250; the price is 99.90 for all.
        for (int i = 1; i <= kItems; ++i)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('FAK', '   1', '900', ?, ?, ?, ?)"),
                       {i, QStringLiteral("A%1").arg(i), QStringLiteral("%1.250").arg(i), QStringLiteral("99.90")});
        // Numbers run from 1001 to 1200, and the officializing benchmark rebuilds them by the same
        // 1000 + i. No status is given, unlike invoice 900, which starts with the star of an
        // officialized document.
        for (int i = 1; i <= kDocuments; ++i)
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('OTP', '   1', ?, 'OTP', '6', '2026-03-01')"),
                       {QString::number(1000 + i)});
        // An open invoice of 1,000 items in the open order OTP/2.
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum) VALUES('FAK', '   1', '901', 'OTP', '2', '2026-03-01')"));
        // Prices here differ from item to item, from 1.05 to 500.05: item 1 costs 2.05, item 499
        // costs 500.05 and item 500 starts over at 1.05.
        for (int i = 1; i <= kItems; ++i)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, kolicina, cena) VALUES('FAK', '   1', '901', ?, ?, ?, ?)"),
                       {i, QStringLiteral("A%1").arg(i), QStringLiteral("%1.250").arg(i), QStringLiteral("%1.05").arg(i % 500 + 1)});
        // The server reads the file through a connection of its own and sees these rows only once
        // they are committed.
        tx.commit();
    }
    // Sends one JSON request and waits for its answer. The body is taken by value, so the firm and
    // year added here do not get into the caller's object, which the two-phase benchmarks use
    // again.
    QJsonObject post(const QString& path, QJsonObject body) const
    {
        body.insert(QStringLiteral("firm_id"), QStringLiteral("00123"));
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(process.url() + path);
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        r.timeoutMs = 120000;
        const server::HttpResponse reply = server::HttpClient::perform(r);
        // Any status but 200 throws with the server's answer as the text. The benchmarks do not
        // catch it, so a refused operation ends the run and is never counted as a fast one.
        if (reply.status != 200)
            throw std::runtime_error(reply.body.toStdString());
        return QJsonDocument::fromJson(reply.body).object();
    }
};

Server& server()
{
    return bench::benchFixture<Server>();
}

void BM_StornoOfAThousandItemDocument(benchmark::State& state)
{
    Server& s = server();
    const QJsonObject body{{"source", QJsonObject{{"SIFOJ", "   1"}, {"VRSTA", "FAK"}, {"BROJ", "900"}}},
                           {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}}}};
    for (auto _ : state) {
        // Both requests start from the same body, so the storno applied is the one that was
        // previewed; they differ in the preview flag and the token.
        QJsonObject first = body;
        first.insert(QStringLiteral("preview"), true);
        QJsonObject apply = body;
        apply.insert(QStringLiteral("preview"), false);
        // The preview request is sent from within this expression, so it must finish before the
        // applying request can be complete. Both lie inside the timed loop.
        apply.insert(QStringLiteral("preview_token"), s.post(QStringLiteral("/rob/nalozi/storno"), first).value(QStringLiteral("preview_token")));
        benchmark::DoNotOptimize(s.post(QStringLiteral("/rob/nalozi/storno"), apply));
    }
}
BENCHMARK(BM_StornoOfAThousandItemDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OfficializeAnOrderOfTwoHundredDocuments(benchmark::State& state)
{
    Server& s = server();
    for (auto _ : state) {
        state.PauseTiming();
        {
            sql::Database db(QDir(s.process.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
            // Officializing changes the documents, so their status is emptied before each round;
            // otherwise later rounds would meet documents already processed. It is done with the
            // clock stopped, and the block closes this connection before the requests start.
            db.execute(QStringLiteral("UPDATE rob_dokumenti SET status = '' WHERE vnal = 'OTP' AND nalog = '6'"));
        }
        state.ResumeTiming();
        // The requests go one after another, each waiting for its answer, so a round includes 200
        // full round trips.
        for (int i = 1; i <= kDocuments; ++i)
            s.post(QStringLiteral("/rob/dokument/obrada"),
                   {{"mode", "OZV"}, {"vrsta", "OTP"}, {"sifoj", "   1"}, {"broj", QString::number(1000 + i)},
                    {"expected_order", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "6"}}}});
    }
}
BENCHMARK(BM_OfficializeAnOrderOfTwoHundredDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulkPriceChangeOfAThousandItemDocument(benchmark::State& state)
{
    Server& s = server();
    bool up = true;
    for (auto _ : state) {
        // Up by a tenth, then back down, so that the prices stay where they were.
        const QJsonObject body{{"source", QJsonObject{{"SIFOJ", "   1"}, {"VRSTA", "FAK"}, {"BROJ", "901"}}},
                               {"action", "price"},
                               {"selected_rbr", 1},
                               {"parameters", QJsonObject{{"coefficient", "1,1"}, {"mode", up ? "M" : "D"}, {"amount", "0"},
                                                          {"price_source", "entered"}, {"field", "cena"}}}};
        // Switched after the body has taken its mode, so this affects the next round: M in the
        // first, D in the second, and so on.
        up = !up;
        QJsonObject first = body;
        first.insert(QStringLiteral("preview"), true);
        QJsonObject apply = body;
        apply.insert(QStringLiteral("preview"), false);
        // As with the storno, the token of the preview goes into the request that applies it, and
        // a round measures the two together.
        apply.insert(QStringLiteral("preview_token"),
                     s.post(QStringLiteral("/rob/dokument/stavke/operation"), first).value(QStringLiteral("preview_token")));
        benchmark::DoNotOptimize(s.post(QStringLiteral("/rob/dokument/stavke/operation"), apply));
    }
}
// An even number of rounds makes three pairs of up and down; with an odd number the last rise
// would have no fall after it.
BENCHMARK(BM_BulkPriceChangeOfAThousandItemDocument)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
