// The recapitulation run's stores: a result of 64 MiB saved and restored (the aim: under 2 s each,
// peak memory under four times the payload), and a saved array of 1,000,000 values encoded and
// decoded (under 1 s), the account balance of the period over 200,000 ledger items (under 0.3 s),
// and a filtered walk of a 50,000-row PDV_FLOW with a compiled filter block (under 0.5 s).

#include "bench/bench_memory.h"
#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_sources.h"
#include "vat/workflow/pdv_workflow_runtime.h"
#include "vat/workflow/pdv_workflow_test_support.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "vat/workflow/pdv_workflow_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

struct BenchRun : PdvWorkflowStoreRun
{
    PdvSavedArrays arrays;
    QString sourceHash() const override { return QStringLiteral("src"); }
    QString calculationHash() const override { return QStringLiteral("calc"); }
    QString contextKey() const override { return QStringLiteral("123456789|2026|M03|M"); }
    QString rulesHash() const override { return QStringLiteral("rules"); }
    QString helperHash() const override { return QStringLiteral("helper"); }
    QString inputDigest() const override { return QStringLiteral("none"); }
    std::vector<std::pair<QString, QString>> sourceFingerprints() override { return {}; }
    std::vector<std::pair<QString, QString>> binaryDigests() const override { return {}; }
    std::optional<QString> currentSource(const QString&) override { return std::nullopt; }
    std::optional<QByteArray> binarySource(const QString&) override { return std::nullopt; }
    PdvSavedArrays& files() override { return arrays; }
    // Left empty, as is addMessage, so the measured restore holds no rebuilding of the
    // recapitulation.
    void restoreRecapitulation(const ZuvArray&, const std::optional<QByteArray>&) override {}
    void addMessage(const QString&) override {}
};

// Files of 1 MiB each whose Base64 fills just under 64 MiB of payload.
void fill(BenchRun& run)
{
    const qsizetype file = 1024 * 1024;
    // Each file is charged its Base64 length, 1,048,576 / 3 * 4 = 1,398,100 bytes, plus 64 for the
    // padding that the integer division drops and for its entry. With a limit of 64 MiB less the
    // 65,536 held back, that gives 47 files; a 48th would pass the limit.
    const qsizetype count = (PdvWorkflowStore::kPayloadLimit - 65536) / (file / 3 * 4 + 64);
    QByteArray bytes(file, '\0');
    // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 138, 13
    // and so on.
    for (qsizetype i = 0; i < file; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    for (qsizetype i = 0; i < count; ++i)
        run.arrays.writeBytes(QStringLiteral("/pdv/part%1.bin").arg(i), bytes);
}

// The nominal size, used as divisor for both peak ratios; the encoded files come to slightly less.
const double kPayloadMiB = 64.0;

void BM_StoreSave64MiB(benchmark::State& state)
{
    QTemporaryDir dir;
    PdvWorkflowStore store({{QStringLiteral("firm"), QStringLiteral("1")}}, dir.path());
    BenchRun run;
    // Filled before the peak is reset, so the run's own files belong to the baseline and the
    // counter shows what saving adds.
    fill(run);
    bench::resetPeak();
    const double before = bench::peakMegabytes();
    for (auto _ : state)
        store.save(run);
    state.counters["peak_over_payload"] = (bench::peakMegabytes() - before) / kPayloadMiB;
}
BENCHMARK(BM_StoreSave64MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StoreRestore64MiB(benchmark::State& state)
{
    QTemporaryDir dir;
    PdvWorkflowStore store({{QStringLiteral("firm"), QStringLiteral("1")}}, dir.path());
    {
        // The saving run lives only in this block: its files are released before the baseline is
        // taken and don't count towards the restore.
        BenchRun run;
        fill(run);
        store.save(run);
    }
    bench::resetPeak();
    const double before = bench::peakMegabytes();
    for (auto _ : state) {
        // A fresh run each pass, so that every restore starts from empty arrays; making and
        // destroying it is part of the measured time.
        BenchRun run;
        // A refused restore would be very quick, so it is reported as an error and not as a good
        // time.
        if (!store.restore(run))
            state.SkipWithError("not restored");
    }
    state.counters["peak_over_payload"] = (bench::peakMegabytes() - before) / kPayloadMiB;
}
BENCHMARK(BM_StoreRestore64MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SavedArrayMillionValues(benchmark::State& state)
{
    ZuvList items;
    // 999,999 items and the array that holds them make the million values.
    items.reserve(999999);
    // Every third item is a text (0 gives "PDV 0", 3 gives "PDV 3"), the rest are integers, so
    // both kinds are encoded.
    for (int i = 0; i < 999999; ++i)
        items.push_back(i % 3 ? ZuvValue(i) : ZuvValue(QStringLiteral("PDV %1").arg(i)));
    const ZuvValue array(zuvNewArray(std::move(items)));
    // One iteration is a round trip, so the reported time is encoding and decoding together.
    for (auto _ : state) {
        const QByteArray bytes = PdvSavedArrays::encode(array);
        benchmark::DoNotOptimize(PdvSavedArrays::decode(bytes));
    }
}
BENCHMARK(BM_SavedArrayMillionValues)->Unit(benchmark::kMillisecond);

void BM_AccountBalanceOver200000Items(benchmark::State& state)
{
    std::vector<ZuvRecord> headers, ledger;
    for (int o = 0; o < 20000; ++o) {
        // NALOG is unique and VNAL cycles through "10" to "14"; the ledger rows below repeat both,
        // so each finds its header. The dates run from 1 to 31 March, all inside the period asked
        // for.
        headers.push_back(zuvNewRecord({{QStringLiteral("VNAL"), ZuvValue(QStringLiteral("1%1").arg(o % 5))},
                                        {QStringLiteral("NALOG"), ZuvValue(QString::number(o))},
                                        {QStringLiteral("DATUM"), ZuvValue(QDate(2026, 3, 1 + o % 31))},
                                        {QStringLiteral("STATUS"), ZuvValue(QStringLiteral("K"))}}));
        // Ten items a header give the 200,000. KONTO is "4" followed by o % 300 + i, so o = 299
        // with i = 9 gives "4308" and many headers share an account. The amounts are integers with
        // two decimals: o = 3, i = 2 gives a DUG of 0.23.
        for (int i = 0; i < 10; ++i)
            ledger.push_back(zuvNewRecord({{QStringLiteral("VNAL"), ZuvValue(QStringLiteral("1%1").arg(o % 5))},
                                           {QStringLiteral("NALOG"), ZuvValue(QString::number(o))},
                                           {QStringLiteral("RBR"), ZuvValue(i + 1)},
                                           {QStringLiteral("KONTO"), ZuvValue(QStringLiteral("4%1").arg(o % 300 + i))},
                                           {QStringLiteral("DUG"), ZuvValue(ZuvNumber::fromInt(o * 7 + i, 2))},
                                           {QStringLiteral("POT"), ZuvValue(ZuvNumber::fromInt(i, 2))}}));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pdvCapturedAccountBalance(ledger, headers, QDate(2026, 3, 1), QStringLiteral("0"),
                                                           QStringLiteral("PS"), QDate(2026, 3, 31), QStringLiteral("9")));
    state.counters["items"] = double(ledger.size());
}
BENCHMARK(BM_AccountBalanceOver200000Items)->Unit(benchmark::kMillisecond);

// The run's DBSKIP under a filter, walking every row of the book area once: the filter a compiled
// block (as generated code installs it) that keeps every second row.
void BM_FilteredWalkOf50000Rows(benchmark::State& state)
{
    using namespace zuv::pdv_workflow_test;
    Firm firm;
    PdvWorkflowSetup setup = firm.setup();
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("RBR"), s("N"), 6, 0),
                           ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0)};
    std::vector<ZuvRecord> rows;
    // Even indexes are UR and odd ones IR, so the first row is one the filter rejects and 25,000
    // of the 50,000 pass.
    for (int i = 0; i < 50000; ++i)
        rows.push_back(zuvNewRecord({{s("TIP"), ZuvValue(i % 2 ? s("IR") : s("UR"))},
                                     {s("RBR"), ZuvValue(i + 1)},
                                     {s("SEF_VEZE"), ZuvValue(QString())}}));
    setup.result = std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                                QMap<QString, QString>{});
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    ZuvRuntime& rt = run.rt();
    auto block = std::make_shared<ZuvCompiledBlock>();
    // A row without TIP, or with a TIP that isn't text, is rejected; the pointer is tested before
    // it is read.
    block->handler = [](ZuvRuntime& r) -> ZuvValue {
        const ZuvValue* tip = r.currentRow()->find(u"TIP");
        return ZuvValue(tip && tip->isText() && tip->text() == QLatin1String("IR"));
    };
    // Set once, outside the timing; the filter stays in force for every walk below.
    rt.call(QStringLiteral("DBSETFILTER"), {ZuvValue(std::static_pointer_cast<ZuvBlock>(block))});
    std::int64_t visited = 0;
    for (auto _ : state) {
        // Reset for each walk, so the counter holds the rows of the last one and not a sum over
        // the iterations.
        visited = 0;
        // The previous walk left the area at its end; without going back to the top the next would
        // visit nothing.
        rt.call(QStringLiteral("DBGOTOP"), {});
        while (!rt.area().eof()) {
            ++visited;
            rt.call(QStringLiteral("DBSKIP"), {});
        }
    }
    // Should read 25,000; another number means the filter did not select as intended and the time
    // is not comparable.
    state.counters["accepted"] = double(visited);
}
BENCHMARK(BM_FilteredWalkOf50000Rows)->Unit(benchmark::kMillisecond);

} // namespace
