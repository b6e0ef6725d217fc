// The partner reports' work: 100,000 receivables rows filtered, sorted, totalled and handed to the
// table's model; a 50,000-row partner workbook and a 5,000-row PDF with their peak memory; and
// "POTRAZIVANJA_OBAVEZE" over 200,000 items of one partner account on the real zuv_server.

#include "finance/partner_reports/fin_partner_rows.h"
#include "finance/report_output/fin_partner_report_excel.h"
#include "finance/report_output/fin_report_output.h"
#include "finance/reports/fin_table_model.h"

#include "../server/zuv_server_bench_support.h"
#include "bench/bench_memory.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include <functional>

using namespace zuv;

namespace {

// Builds synthetic rows in memory, or in the server's own database, and times what turns them into
// a screen table, a workbook, a PDF or a report reply. The first three benchmarks run in this
// process: receivables() feeds the screen and PDF cases, while the workbook case makes its own
// JSON rows. The last one goes over HTTP to the Server fixture, which must have started, logged in
// and filled its database before a request counts. Inputs are made before the timed loops, and
// figures that the loop time alone cannot show go out as counters.
constexpr int kRows = 100000;
constexpr int kWorkbookRows = 50000;
constexpr int kPdfRows = 5000;
constexpr int kLedgerItems = 200000;

// The rows depend on i alone, so every run measures the same data and figures can be compared
// between runs.
QList<FinPotrazivanjaObavezeRow> receivables()
{
    QList<FinPotrazivanjaObavezeRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        FinPotrazivanjaObavezeRow r;
        // Every tenth code is text, the others are scattered numbers: i = 10 gives "P10", i = 1
        // gives "7919", i = 127 gives 1005713 % 1000003 = "5710". 7919 and 1000003 share no
        // factor, so the numeric codes do not repeat within the 100,000 rows.
        r.sifra = i % 10 ? QString::number((i * 7919) % 1000003) : QStringLiteral("P%1").arg(i);
        r.subanal = r.sifra;
        r.naziv = QStringLiteral("Partner %1 d.o.o.").arg((i * 104729) % 99991);
        // The second part is padded to two digits, so i = 12305 gives "12305.05" and not
        // "12305.5".
        r.isteklaDug = ZuvDecimal::parse(QStringLiteral("%1.%2").arg(i % 90000).arg(i % 100, 2, 10, QChar(u'0')));
        r.isteklaPot = ZuvDecimal::parse(QStringLiteral("%1.50").arg(i % 3000));
        r.uValutiDug = ZuvDecimal::parse(QStringLiteral("%1.25").arg(i % 70000));
        r.uValutiPot = ZuvDecimal::parse(QStringLiteral("%1.00").arg(i % 500));
        rows.append(r);
    }
    return rows;
}

// Each step a user meets: a new result, another order (by name, by a remainder) and the short
// view, each with the model reset its table gets; the slowest step counts against the target.
void BM_ReceivablesSortFilterTotalsAndModelReset100000(benchmark::State& state)
{
    // Built once outside the loop, so parsing the decimals is not part of a step's time.
    const QList<FinPotrazivanjaObavezeRow> rows = receivables();
    FinTableModel model(nullptr);
    FinPoDisplay display;
    double slowest = 0;
    double steps[4] = {};
    for (auto _ : state) {
        // The order matters: setResult supplies the rows that the two sorts and the short view
        // then work on.
        const std::function<void()> step[] = {[&] { display.setResult(rows, true); }, [&] { display.setSort(FinPoSortField::Naziv, true); },
                                               [&] { display.setSort(FinPoSortField::IsteklaOstatak, false); }, [&] { display.setShort(true); }};
        for (int i = 0; i < 4; ++i) {
            QElapsedTimer timer;
            timer.start();
            step[i]();
            // The model reads its cells through this lambda, which holds display by reference, so
            // display must stay alive while the model may still ask for a cell.
            model.reset({}, display.size(), [&display](int r, int c) { return display.cells(r).value(c); }, {});
            // Nanoseconds to milliseconds: 12,500,000 becomes 12.5. The entry is overwritten in
            // each pass, so the step counters show the last pass, while slowest keeps the maximum
            // over all passes of the run.
            steps[i] = double(timer.nsecsElapsed()) / 1e6;
            slowest = std::max(slowest, steps[i]);
        }
        // Fetched outside the step timers, so the totals count in the benchmark's own time but not
        // in a step's counter.
        benchmark::DoNotOptimize(display.totals());
    }
    state.counters["result_ms"] = steps[0];
    state.counters["by_name_ms"] = steps[1];
    state.counters["by_remainder_ms"] = steps[2];
    state.counters["short_ms"] = steps[3];
    state.counters["slowest_ms"] = slowest;
    state.SetLabel("100,000 rows, four steps (target 150 ms each)");
}
BENCHMARK(BM_ReceivablesSortFilterTotalsAndModelReset100000)->Unit(benchmark::kMillisecond);

void BM_PartnerWorkbookOf50000Rows(benchmark::State& state)
{
    // The keys must match those of the row objects below. "saldo" is numeric but names no
    // decimals, so a column without that setting is measured too.
    const QJsonArray columns{QJsonObject{{"key", "sifra"}, {"title", "Šifra"}},
                             QJsonObject{{"key", "naziv"}, {"title", "Naziv"}},
                             QJsonObject{{"key", "datum"}, {"title", "Datum"}},
                             QJsonObject{{"key", "dug"}, {"title", "Duguje"}, {"numeric", true}, {"decimals", 2}},
                             QJsonObject{{"key", "pot"}, {"title", "Potražuje"}, {"numeric", true}, {"decimals", 2}},
                             QJsonObject{{"key", "saldo"}, {"title", "Saldo"}, {"numeric", true}}};
    QJsonArray rows;
    for (int i = 0; i < kWorkbookRows; ++i)
        rows.append(QJsonObject{{"sifra", QString::number(i)},
                                {"naziv", QStringLiteral("Partner %1 & sin").arg(i)},
                                {"datum", QStringLiteral("2026-%1-15").arg(i % 12 + 1, 2, 10, QChar(u'0'))},
                                {"dug", QStringLiteral("%1.%2").arg(i % 90000).arg(i % 100, 2, 10, QChar(u'0'))},
                                {"pot", QStringLiteral("%1.50").arg(i % 3000)},
                                {"saldo", QStringLiteral("-%1.25").arg(i % 700)}});
    // Only two of the six columns have a total here; the other keys are simply absent.
    const QJsonObject totals{{"naziv", "UKUPNO"}, {"dug", "123456789.00"}};
    // Reset after the JSON rows are built, so that a peak reached while building them is not taken
    // for the workbook's.
    bench::resetPeak();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray xlsx = finPartnerExcel(QStringLiteral("PREGLED"), QStringLiteral("Demo d.o.o."), columns, rows, totals);
        size = xlsx.size();
        benchmark::DoNotOptimize(xlsx);
    }
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.counters["bytes"] = double(size);
    state.SetLabel("50,000 rows of six columns (target 2 s)");
}
// Three fixed passes, because one pass is long enough to measure and the library need not search
// for a count.
BENCHMARK(BM_PartnerWorkbookOf50000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReceivablesPdfOf5000Rows(benchmark::State& state)
{
    FinPoDisplay display;
    QList<FinPotrazivanjaObavezeRow> rows = receivables();
    // Keeps the first 5,000 of the 100,000 generated rows; the rest are dropped before the display
    // sees them.
    rows.resize(kPdfRows);
    display.setResult(rows, true);
    FinLedgerReport report;
    report.title = QStringLiteral("NENAPLAĆENA POTRAŽIVANJA");
    report.headerLines = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("Konto: 2040   Period: 01.01.2026 - 31.12.2026")};
    const QStringList headers = display.headers();
    // The code column is 70 wide, the name 260 and the others 110, and the last flag is set from
    // the third column on. Six headers, for example, would add up to 70 + 260 + 4 * 110 = 770.
    for (int i = 0; i < headers.size(); ++i)
        report.columns.append({headers.at(i), i == 0 ? 70.0 : i == 1 ? 260.0 : 110.0, i >= 2});
    // Copied by display index, so the PDF has the rows in the order and form the screen shows.
    for (int r = 0; r < display.size(); ++r) {
        FinLedgerRow line;
        line.cells = display.cells(r);
        report.rows.append(line);
    }
    bench::resetPeak();
    for (auto _ : state) {
        const QByteArray pdf = finLedgerPdf(report);
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.SetLabel("5,000 rows, A4 landscape, \"Strana x/y\" (target 3 s)");
}
BENCHMARK(BM_ReceivablesPdfOf5000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The demo firm with 200,000 items more on 2040: 2,000 partners' invoices and half of them paid.
struct Server
{
    // Fills the database once the server runs and a login has succeeded. If the server is not
    // running it returns early with ready still false, which the benchmark must check.
    Server()
    {
        if (!server.isRunning())
            return;
        token = bench::demoLogin(server);
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // One transaction for all the inserts: without it SQLite would commit, and usually sync to
        // disk, after every row.
        sql::Transaction tx(db);
        sql::Statement line(db, QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, vk, datum, datval, "
                                               "dug, pot, status) VALUES('bench', '70', '95', ?, '2040', ?, ?, '', ?, ?, ?, ?, '*')"));
        for (int i = 1; i <= kLedgerItems; ++i) {
            // Every fourth row is a payment, so 200,000 rows hold 150,000 invoices and 50,000
            // payments.
            const bool payment = i % 4 == 0;
            // Days stop at 28, so the date exists in every month: i = 40 gives "2026-05-13".
            const QString day = QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0'));
            // The values follow the order of the question marks, and day stands twice, for datum
            // and datval. The partner code is right-aligned to five characters and cycles through
            // 300 values: i = 299 gives "  300", i = 300 gives "    1". Payment row 8 carries the
            // number "B-7" of row 7.
            line.bindAll({i, QStringLiteral("%1").arg(i % 300 + 1, 5), QStringLiteral("B-%1").arg(payment ? i - 1 : i), day, day,
                          payment ? QStringLiteral("0.00") : QStringLiteral("%1.40").arg(i % 9000),
                          payment ? QStringLiteral("%1.00").arg(i % 5000) : QStringLiteral("0.00")});
            line.exec();
        }
        tx.commit();
        // Must come after the commit. It moves the write-ahead log into the database file and
        // empties it, so the server's reads do not have to go through a log of 200,000 inserts.
        db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // Set last, so true means that the login and the inserts are done.
        ready = true;
    }
    test::ZuvServerProcess server;
    QString token;
    bool ready = false;
};

// Called again in every pass of the loop below, which relies on benchFixture giving back the same
// object.
Server& server()
{
    return bench::benchFixture<Server>();
}

void BM_PotrazivanjaObavezeOver200000Items(benchmark::State& state)
{
    // This first use also builds the fixture, so starting the server and inserting the rows stay
    // out of the timed loop.
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    // The request takes its dates as dd.mm.yyyy, while the rows above are stored as yyyy-mm-dd.
    // The period covers the whole of 2026, so no inserted row falls outside it.
    const QByteArray body = QJsonDocument(QJsonObject{{"izvestaj", "POTRAZIVANJA_OBAVEZE"}, {"firm_id", "00123"}, {"pos_god", "2026"},
                                                      {"konto", "2040"}, {"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"},
                                                      {"datum_valute", "30.06.2026"}, {"povezi_brojeve_racuna", true}})
                                .toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        // Here server:: is the namespace and server() the function above; a name before :: is
        // never looked up as a function.
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(server().server.url() + QStringLiteral("/fin/izvestaj?firm_id=00123&pos_god=2026"));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + server().token.toUtf8()));
        r.body = body;
        const server::HttpResponse response = server::HttpClient::perform(r);
        // A refused request would otherwise count as a very fast one. SkipWithError does not leave
        // the loop by itself, hence the return.
        if (response.status != 200)
            return state.SkipWithError(response.body.left(200).constData());
        benchmark::DoNotOptimize(response);
    }
    state.SetLabel("200,000 items of 2040 besides the demo year, payments linked by number (target 1 s)");
}
BENCHMARK(BM_PotrazivanjaObavezeOver200000Items)->Unit(benchmark::kMillisecond);

} // namespace
