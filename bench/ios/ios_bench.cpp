// The open-item statements and the interest: the statements of 500 partners with 20 items each as
// one PDF (target 10 s, peak memory reported), 500 archive PDFs formed into a folder where each
// name already has 50 "(n)" copies (target 20 s), and the calculation of 1,000 entries over a
// rate list of ten years on the real zuv_server (target 300 ms).

#include "finance/ios/fin_ios_archive.h"
#include "finance/ios/fin_ios_documents.h"

#include "../server/zuv_server_bench_support.h"
#include "bench/bench_memory.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// 500 partners with 20 items each make 10,000 rows in one reply.
constexpr int kPartners = 500;
constexpr int kItems = 20;
constexpr int kCopies = 50;
// Used both to fill the entries and to check the reply, so the two can't drift apart.
constexpr int kEntries = 1000;

// Builds in memory the reply that iosPdf is given, so the PDF benchmarks need no server. The
// partner's number as text is the key everywhere: in the rows, in the partner list and in
// partner_info. codes() must produce the same texts.
QJsonObject statements()
{
    QJsonArray rows, partners;
    QJsonObject info;
    for (int p = 1; p <= kPartners; ++p) {
        const QString code = QString::number(p);
        for (int i = 0; i < kItems; ++i) {
            // The amounts differ but are the same on each run: partner 1, item 0 gives 1037.00 and
            // partner 500, item 19 gives 21419.19. The second argument pads the decimals to two
            // digits, so item 5 ends in .05.
            const QString amount = QStringLiteral("%1.%2").arg(1000 + (p * 37 + i * 101) % 90000).arg(i % 100, 2, 10, QChar(u'0'));
            rows.append(QJsonObject{{"subanal", code}, {"datum", "2026-02-10"}, {"datval", "2026-03-12"}, {"datupl", ""},
                                    {"brdok", QStringLiteral("F-%1/%2").arg(p).arg(i)}, {"dug", amount}, {"pot", "0.00"}, {"saldo", amount}});
        }
        partners.append(QJsonObject{{"subanal", code}, {"naziv", QStringLiteral("Partner %1 d.o.o.").arg(p)}});
        info.insert(code, QJsonObject{{"NAZIV", QStringLiteral("Partner %1 d.o.o.").arg(p)}, {"ADRESA", "Glavna 1"}, {"POSTA", "21000 Novi Sad"},
                                      {"PIB", QString::number(100000000 + p)}, {"EMAIL", QStringLiteral("p%1@example.invalid").arg(p)}});
    }
    return QJsonObject{{"konto", "2041"}, {"konto_naziv", "Kupci"}, {"options", QJsonObject{{"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"}}},
                       {"issuer", QJsonObject{{"NAZIV", "Demo Trgovina d.o.o."}}}, {"partner_info", info}, {"partners", partners}, {"rows", rows}};
}

// The codes "1" to "500", in the order statements() adds its partners.
QStringList codes()
{
    QStringList out;
    for (int p = 1; p <= kPartners; ++p)
        out << QString::number(p);
    return out;
}

void BM_IosPdf500Partners20Items(benchmark::State& state)
{
    const QJsonObject reply = statements();
    IosFormData data;
    data.issueDate = QStringLiteral("31.12.2026");
    qsizetype size = 0;
    // The reply is built before this point, so the work of building it counts neither in the time
    // nor as a new peak.
    bench::resetPeak();
    for (auto _ : state) {
        const QByteArray pdf = iosPdf(data, QStringLiteral("promet"), codes(), reply);
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["peak_mb"] = bench::peakMegabytes();
    state.counters["pdf_kb"] = double(size) / 1024;
    state.SetLabel("500 partners x 20 items, one PDF (target 10 s)");
}
BENCHMARK(BM_IosPdf500Partners20Items)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fills a new folder with 500 names and 50 numbered copies of each, 25,500 files, while the timer
// is paused. Then it forms one PDF per partner and archives it under a name that is already taken,
// which is the case being measured.
void BM_IosArchive500PdfsBeside50Copies(benchmark::State& state)
{
    const QJsonObject reply = statements();
    IosFormData data;
    data.issueDate = QStringLiteral("31.12.2026");
    IosArchiveSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        settings.directory = dir.path();
        const QString folder = settings.folder(QStringLiteral("Demo"), QStringLiteral("2026"), data.issueDate);
        QDir().mkpath(folder);
        const QJsonObject info = reply.value(QStringLiteral("partner_info")).toObject();
        for (const QString& code : codes()) {
            // The same call with the same arguments names the PDF in the timed part. If the two
            // differed, the new PDFs would meet no existing files.
            const QString name = settings.filename(info.value(code).toObject(), code, data.issueDate);
            QFile(QDir(folder).filePath(name)).open(QIODevice::WriteOnly);
            // chopped(4) takes off ".pdf" so the number goes before the extension: "X.pdf" gets "X
            // (1).pdf" to "X (50).pdf" beside it. The files are empty, since only their names
            // matter here. Each temporary QFile closes its file at the end of the statement.
            for (int n = 1; n <= kCopies; ++n)
                QFile(QDir(folder).filePath(name.chopped(4) + QStringLiteral(" (%1).pdf").arg(n))).open(QIODevice::WriteOnly);
        }
        state.ResumeTiming();
        for (const QString& code : codes()) {
            // Each call gets the whole reply of 10,000 rows and a list of one code, so picking out
            // the partner's 20 rows is part of the measured work.
            const QByteArray pdf = iosPdf(data, QStringLiteral("promet"), {code}, reply);
            const QString name = settings.filename(info.value(code).toObject(), code, data.issueDate);
            benchmark::DoNotOptimize(writeIosArchive(folder, name, pdf));
        }
    }
    state.SetLabel("500 PDFs, each name with 50 copies already (target 20 s)");
}
BENCHMARK(BM_IosArchive500PdfsBeside50Copies)->Unit(benchmark::kMillisecond)->Iterations(1);

// A running server whose demo firm has been given a rate list, one interest document and its
// entries, written straight into the firm's year database. ready turns true only on the last line
// of the constructor, so a server that didn't start or a login without a token leaves it false and
// the benchmark is skipped.
struct Server
{
    Server()
    {
        if (!server.isRunning())
            return;
        token = bench::demoLogin(server);
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // One transaction spans more than 1,000 inserts, which spares SQLite a commit for each.
        // The rows become visible to the server's own connection only after commit().
        sql::Transaction tx(db);
        // A rate list of ten years, a new rate every half year.
        db.execute(QStringLiteral("INSERT INTO s_ks(auto, tip, sifra, naziv, dt_last, datum, porez, tel, _rev) VALUES(9000, ' ', 'B10', 'Deset godina', '', '', '', '', 1)"));
        // Rate i starts 6 * i months after 1 January 2016, so the last one, i = 19, starts on 1
        // July 2025. The rates run from 8.2500 to 14.2500 and begin again at i = 7. The keys 9001
        // to 9020 follow the list's heading, 9000.
        for (int i = 0; i < 20; ++i)
            db.execute(QStringLiteral("INSERT INTO s_ks(auto, tip, sifra, naziv, dt_last, datum, porez, tel, _rev) VALUES(?, 'D', 'B10', '', '', ?, ?, 'G', 1)"),
                       {9001 + i, QDate(2016, 1, 1).addMonths(6 * i).toString(Qt::ISODate), QStringLiteral("%1.2500").arg(8 + i % 7)});
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_kamate(auto INTEGER PRIMARY KEY AUTOINCREMENT, broj TEXT NOT NULL UNIQUE, "
                                  "konto TEXT NOT NULL DEFAULT '', subanal TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
                                  "adresa TEXT NOT NULL DEFAULT '', posta TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '', datdok TEXT NOT NULL, "
                                  "datval TEXT NOT NULL, vrsta TEXT NOT NULL, metod TEXT NOT NULL, brdok TEXT NOT NULL DEFAULT '', dp TEXT NOT NULL, "
                                  "iznos TEXT NOT NULL DEFAULT '0', l_negkam INTEGER NOT NULL DEFAULT 0, l_kamkam INTEGER NOT NULL DEFAULT 0, "
                                  "l_presek INTEGER NOT NULL DEFAULT 0, l_obrview INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                                  "changed_at TEXT NOT NULL DEFAULT '')"));
        // The document's number B1 ties it to the entries below and to the request's "broj"; B10
        // is the code of the rate list above.
        db.execute(QStringLiteral("INSERT INTO fin_kamate(broj, datdok, datval, vrsta, metod, brdok, dp, iznos) VALUES('B1', '2016-01-01', '2025-12-31', '1', 'K', 'B10', 'V', '20')"));
        // The entries are three days apart and fall due 14 days after their date. The last, i =
        // 999, is dated 16 March 2024, so the entries spread over most of the rate list. Each
        // fifth one is "P", giving 800 "D" and 200 "P", with amounts from 1000.55 to 13987.55.
        for (int i = 0; i < kEntries; ++i)
            db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos) VALUES('B1', ?, ?, ?, ?, ?)"),
                       {QDate(2016, 1, 1).addDays(i * 3).toString(Qt::ISODate), QDate(2016, 1, 15).addDays(i * 3).toString(Qt::ISODate),
                        QStringLiteral("F-%1").arg(i), i % 5 == 4 ? QStringLiteral("P") : QStringLiteral("D"), QStringLiteral("%1.55").arg(1000 + i * 13)});
        tx.commit();
        ready = !token.isEmpty();
    }
    test::ZuvServerProcess server;
    QString token;
    bool ready = false;
};

// The function shares its name with the namespace zuv::server. server::HttpRequest still finds the
// namespace, because a name before :: is never looked up as a function.
Server& server()
{
    return bench::benchFixture<Server>();
}

void BM_Obracun1000EntriesTenYearRates(benchmark::State& state)
{
    // The first use of the fixture falls before the loop, so starting and filling the server isn't
    // timed.
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    double slowest = 0;
    for (auto _ : state) {
        bool ok = false;
        const double ms = bench::timedRequest([&] {
            server::HttpRequest r;
            r.method = "POST";
            r.url = QUrl(server().server.url() + QStringLiteral("/fin/kamate/obracun"));
            r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + server().token.toUtf8()));
            r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            r.body = R"({"firm_id":"00123","pos_god":"2026","broj":"B1","zameni_dp":false,"decimale":2})";
            r.timeoutMs = 60000;
            const server::HttpResponse response = server::HttpClient::perform(r);
            // A reply counts only with status 200 and one row for each entry; a shorter answer
            // would otherwise pass for a fast one. Parsing the JSON happens inside the loop, so it
            // is part of the benchmark's own time.
            return response.status == 200 && QJsonDocument::fromJson(response.body).object().value(QStringLiteral("rows")).toArray().size() == kEntries;
        }, ok);
        if (!ok)
            return state.SkipWithError("the calculation failed");
        // The slowest of the five requests is kept because an average could hide one that misses
        // the target.
        slowest = std::max(slowest, ms);
    }
    state.counters["slowest_ms"] = slowest;
    state.SetLabel("1,000 entries, conformal, 20 rates over ten years (target 300 ms)");
}
BENCHMARK(BM_Obracun1000EntriesTenYearRates)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
