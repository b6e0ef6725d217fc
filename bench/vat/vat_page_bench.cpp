// The VAT page's download: a month of 200,000 ledger items streamed by the real zuv_server on
// loopback, parsed line by line and typed into the calculation's tables (the aim: under 6 s, peak
// memory under four times the stream); and the books of 100,000 result rows with their exact
// totals (under 400 ms); a filter of a 50,000-row book with the totals of what it shows (under 30 ms);
// a draft of about 100 MB saved and loaded again (under 3 s each).

#include "bench/bench_memory.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "app/server/server_test_support.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"
#include "vat/pdv_api.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_draft_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Shared by the insert loop alone; the rows counter further down is read from the parsed tables
// instead, so it shows what really arrived.
constexpr int kRows = 200000;

// Builds the whole ledger in its constructor: demo data first, then the extra items in the firm's
// 2026 database, then the server on that directory and a login whose token the benchmark sends
// along. The order matters, since the database file must exist before it is opened and the items
// must be committed before the server is asked for them.
struct LargeLedger
{
    // Declared before the server because members are destroyed in reverse order: the server object
    // goes first, and only then is the directory under it removed.
    QTemporaryDir dir;
    std::unique_ptr<test::ZuvServerProcess> server;
    QString token;

    LargeLedger()
    {
        QString error;
        test::ZuvServerProcess::initDemo(dir.path(), 0, &error);
        {
            // The inner block ends the statement, the transaction and the connection before the
            // server process starts on the same directory.
            sql::Database db(dir.filePath(QStringLiteral("firms/00123/2026.db")));
            // One transaction around all the inserts; without it SQLite would commit each row by
            // itself, which makes filling the table far slower.
            sql::Transaction tx(db);
            sql::Statement insert(db, QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, brdok, datum, dug, pot, izvor) "
                                                     "VALUES('bench', '30', ?, ?, ?, ?, ?, ?, ?, 'bench')"));
            for (int i = 0; i < kRows; ++i) {
                // Three consecutive items share a document number: two debits of 1200.00 on 2020
                // and one credit of 200.00 on 4700. For i = 5 the remainder is 2, so it is the tax
                // line of document B-1.
                const bool tax = i % 3 == 2;
                // The values follow the seven placeholders in order. Fifty items go to each nalog,
                // so i = 125 gives nalog 1002 and rbr 26. Days run from 01 to 28, which keeps each
                // item inside the January range that the download asks for.
                insert.bindAll({QString::number(1000 + i / 50), i % 50 + 1, tax ? QStringLiteral("4700") : QStringLiteral("2020"),
                            QStringLiteral("B-%1").arg(i / 3), QStringLiteral("2026-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                            tax ? QStringLiteral("0.00") : QStringLiteral("1200.00"), tax ? QStringLiteral("200.00") : QStringLiteral("0.00")});
                insert.exec();
            }
            tx.commit();
        }
        test::ZuvServerProcess::Options options;
        options.dataDir = dir.path();
        server = std::make_unique<test::ZuvServerProcess>(options);
        token = server::test::login(*server);
    }
};

// Measures one download and the typing of its tables as a single manual time, and reports the
// download alone, the first rows and the memory ratios as counters.
void BM_StreamAMonthOf200000Items(benchmark::State& state)
{
    LargeLedger& ledger = bench::benchFixture<LargeLedger>();
    const PdvApi::Scope scope{test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), ledger.server->url(), ledger.token};
    PdvApi api([scope] { return scope; });
    ZuvJsonMap body;
    body.set(QStringLiteral("date_from"), QStringLiteral("2026-01-01"));
    body.set(QStringLiteral("date_to"), QStringLiteral("2026-01-31"));
    for (auto _ : state) {
        bench::resetPeak();
        // The peak is a high-water mark, so what the process already held is noted here and
        // subtracted from both later readings.
        const double before = bench::peakMegabytes();
        QElapsedTimer clock;
        clock.start();
        PdvCancellation token;
        qint64 received = 0;
        // Minus one means that no receiving stage has been reported yet. The callback sets the
        // value once, at the first such report, and later reports leave it alone.
        qint64 firstRows = -1;
        const PdvSnapshot snapshot = api.downloadSnapshot(body, token, [&](const ZuvJsonMap& p) {
            if (firstRows < 0 && p.find(QStringLiteral("stage"))->text() == u"receiving")
                firstRows = clock.elapsed();
            ++received;
        });
        // Time and peak are taken before PdvInput is built, so these two figures cover the
        // download without the typing of the tables.
        const qint64 downloaded = clock.elapsed();
        const double downloadPeak = bench::peakMegabytes() - before;
        const PdvInput input(snapshot);
        state.counters["first_rows_ms"] = double(firstRows);
        state.counters["download_ms"] = double(downloaded);
        // The clock is still the one started before the download, so the reported time is download
        // plus typing. The size and ratio work below stays outside it.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The peak is read before the snapshot's text is made for its size, which would count too.
        const double peak = bench::peakMegabytes() - before;
        const double streamMiB = double(snapshot.json().size()) / (1024.0 * 1024.0);
        state.counters["rows"] = double(input.tables.value(QStringLiteral("GLK")).size());
        state.counters["stream_MiB"] = streamMiB;
        // Growth of the peak divided by the size of the snapshot's JSON text; a result of 3 means
        // that the run needed three times the stream on top of what was held before.
        state.counters["peak_over_stream"] = peak / streamMiB;
        state.counters["download_peak_over_stream"] = downloadPeak / streamMiB;
    }
}
// Manual time depends on the SetIterationTime call in the loop body; if that call is dropped, the
// benchmark has no time to report.
BENCHMARK(BM_StreamAMonthOf200000Items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Builds the input rows once and times the construction of the books together with the totals of
// one book.
void BM_BooksOf100000Rows(benchmark::State& state)
{
    std::vector<ZuvRecord> rows;
    rows.reserve(100000);
    // Odd rows go to IR and even rows to UR, 50,000 each. RBR falls from 100000 to 1, so the input
    // is in descending order. The amounts agree in every row: for i = 5, 120005 equals 100005 plus
    // 20000.
    for (int i = 0; i < 100000; ++i)
        rows.push_back(std::make_shared<ZuvRecordData>(std::vector<ZuvRecordData::Field>{
            {QStringLiteral("TIP"), ZuvValue(i % 2 ? QStringLiteral("IR") : QStringLiteral("UR"))},
            {QStringLiteral("RBR"), ZuvValue(ZuvNumber::fromInt(100000 - i))},
            {QStringLiteral("SA_PDV"), ZuvValue(ZuvNumber::fromInt(120000 + i, 2))},
            {QStringLiteral("OSN18"), ZuvValue(ZuvNumber::fromInt(100000 + i, 2))},
            {QStringLiteral("PDV18"), ZuvValue(ZuvNumber::fromInt(20000, 2))}}));
    const PdvCalculationResult result(QList<ZuvField>{}, std::move(rows), {}, {}, {});
    for (auto _ : state) {
        // Constructed inside the loop on purpose, so that each iteration pays for building the
        // books again and not just for reading totals.
        const PdvBooks books(result);
        benchmark::DoNotOptimize(books.totals(QStringLiteral("IR")));
    }
}
BENCHMARK(BM_BooksOf100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// What one key of the row menu costs: the rows of one POPDV position out of 50,000 and their sums.
void BM_FilterAKeyIn50000RowBook(benchmark::State& state)
{
    std::vector<ZuvRecord> rows;
    rows.reserve(50000);
    // Every fourth row, starting with the first, is at position 3.4, which makes 12,500 rows; the
    // others are at 3.2. Every third row carries PE in SEF_BOX, which makes 16,667.
    for (int i = 0; i < 50000; ++i)
        rows.push_back(std::make_shared<ZuvRecordData>(std::vector<ZuvRecordData::Field>{
            {QStringLiteral("TIP"), ZuvValue(QStringLiteral("IR"))},
            {QStringLiteral("RBR"), ZuvValue(ZuvNumber::fromInt(i + 1))},
            {QStringLiteral("POPDV_STAV"), ZuvValue(i % 4 ? QStringLiteral("3.2") : QStringLiteral("3.4"))},
            {QStringLiteral("SEF_BOX"), ZuvValue(i % 3 ? QString() : QStringLiteral("PE"))},
            {QStringLiteral("SA_PDV"), ZuvValue(ZuvNumber::fromInt(120000 + i, 2))},
            {QStringLiteral("OSN18"), ZuvValue(ZuvNumber::fromInt(100000 + i, 2))},
            {QStringLiteral("PDV18"), ZuvValue(ZuvNumber::fromInt(20000, 2))}}));
    const PdvCalculationResult result(QList<ZuvField>{}, std::move(rows), {}, {}, {});
    // The books are built once, outside the loop, so the time covers only filtering and summing.
    // The object must outlive the loop because the rows and columns are used from it there.
    const PdvBooks books(result);
    const auto& book = books.rows(QStringLiteral("IR"));
    const auto& columns = books.columns(QStringLiteral("IR"));
    // Alternates the two filters: turn 0 filters by position, turn 1 by without-sef, and so on.
    // Twenty iterations give ten of each, so the reported time is a mean over both; keep the
    // iteration count even.
    int turn = 0;
    for (auto _ : state) {
        const bool bySef = turn++ % 2;
        const std::vector<ZuvRecord> shown = pdvFilteredBookRows(book, bySef ? QStringLiteral("without-sef") : QStringLiteral("position"),
                                                                 QStringLiteral("3.4"));
        benchmark::DoNotOptimize(pdvBookFooter(columns, shown));
    }
}
BENCHMARK(BM_FilterAKeyIn50000RowBook)->Unit(benchmark::kMillisecond)->Iterations(20);

// A month's draft of about 100 MB: the result's rows and a snapshot of long ledger items.
void BM_DraftOf100MBSavedAndLoaded(benchmark::State& state)
{
    // Bulk for the draft: with 64 characters of fingerprint, each ledger item brings 244
    // characters, about 68 million over 280,000 items before keys and other values are counted.
    const QString pad(180, u'x');
    std::vector<ZuvRecord> rows;
    for (int i = 0; i < 100000; ++i)
        rows.push_back(std::make_shared<ZuvRecordData>(std::vector<ZuvRecordData::Field>{
            {QStringLiteral("TIP"), ZuvValue(QStringLiteral("IR"))}, {QStringLiteral("RBR"), ZuvValue(ZuvNumber::fromInt(i + 1))}}));
    // The fields name the same two keys that the rows above carry; a key added to the rows needs
    // its field here too.
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("TIP"), QStringLiteral("C"), 2, 0),
                                 ZuvField::from(QStringLiteral("RBR"), QStringLiteral("N"), 6, 0)};
    const PdvCalculationResult result(fields, std::move(rows), {}, {}, {});
    ZuvJsonList ledger, fingerprints;
    // Ten items per NALOG, so i = 25 becomes NALOG 3 with RBR 6 and no pair repeats. RBR is stored
    // as a number, the other values as text.
    for (int i = 0; i < 280000; ++i) {
        ZuvJsonMap item;
        item.set(QStringLiteral("VNAL"), QStringLiteral("30"));
        item.set(QStringLiteral("NALOG"), QString::number(i / 10 + 1));
        item.set(QStringLiteral("RBR"), qint64(i % 10 + 1));
        item.set(QStringLiteral("POPDV_STAV"), QStringLiteral("3.2"));
        item.set(QStringLiteral("OSN_POR"), QStringLiteral("1234.56"));
        item.set(QStringLiteral("OPIS"), pad);
        ledger.push_back(ZuvJsonValue(std::move(item)));
        // One fingerprint per ledger item, in the same order: the index in hexadecimal, padded
        // with zeros to 64 characters. For i = 255 that is 62 zeros and ff, so all of them differ.
        fingerprints.push_back(ZuvJsonValue(QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'))));
    }
    ZuvJsonMap parameters;
    parameters.set(QStringLiteral("date_from"), QStringLiteral("2026-01-01"));
    parameters.set(QStringLiteral("date_to"), QStringLiteral("2026-01-31"));
    ZuvJsonMap snapshot;
    snapshot.set(QStringLiteral("ok"), true);
    snapshot.set(QStringLiteral("firm_id"), QStringLiteral("00123"));
    snapshot.set(QStringLiteral("pos_god"), QStringLiteral("2026"));
    snapshot.set(QStringLiteral("parameters"), parameters);
    snapshot.set(QStringLiteral("row_fingerprints"), std::move(fingerprints));
    snapshot.set(QStringLiteral("ledger"), std::move(ledger));
    const PdvSnapshot kept = PdvSnapshot::fromMap(std::move(snapshot));
    // The same scope is handed to save and to load, which is how the load asks for the draft just
    // written.
    const PdvScope scope{{QStringLiteral("database"), QStringLiteral("r|db")}, {QStringLiteral("firm"), QStringLiteral("00123")},
                         {QStringLiteral("year"), QStringLiteral("2026")},     {QStringLiteral("user"), QStringLiteral("10001")},
                         {QStringLiteral("operator"), QStringLiteral("00")},  {QStringLiteral("from"), QStringLiteral("2026-01-01")},
                         {QStringLiteral("to"), QStringLiteral("2026-01-31")}};
    QTemporaryDir dir;
    for (auto _ : state) {
        const PdvDraftStore store(dir.filePath(QStringLiteral("drafts")));
        QElapsedTimer clock;
        clock.start();
        const QString path = store.save(scope, result, kept, {}, std::nullopt);
        // restart returns the time of the save and sets the clock back to zero, so the load is
        // timed on its own.
        const qint64 saved = clock.restart();
        const PdvDraftStore::Loaded loaded = store.load(scope);
        const qint64 read = clock.elapsed();
        if (!loaded.draft)
            state.SkipWithError("the draft did not load");
        state.counters["save_ms"] = double(saved);
        state.counters["load_ms"] = double(read);
        // Decimal megabytes, unlike the MiB of the download benchmark. The size has to be read
        // before the file is removed below.
        state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
        // Removed so that the next iteration writes a new file. The benchmark's own time includes
        // this step and the save and load together; the separate figures are in the counters,
        // which keep the values of the last iteration.
        QFile::remove(path);
    }
}
BENCHMARK(BM_DraftOf100MBSavedAndLoaded)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
