// The working copy of a local VAT calculation over a large ledger: 200,000 items over 20,000
// orders decoded from the snapshot's JSON and indexed (the aim: under 2 s on one core), and each
// order's items read by VNAL and NALOG five times over (under 1 s, examining only the items
// returned). The statement mark of generated code (under 30 ns), and the interpreted calculation
// over 50,000 items (time, steps per second and peak memory reported).

#include "bench/bench_memory.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_memory_data.h"
#include "vat/engine/pdv_native_context.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// The two multiply to 200,000 items. The item number also makes the cents of DUG as 10 + i, so up
// to 89 items an order keep the two decimals that decimal(15,2) declares.
constexpr int kOrders = 20000;
constexpr int kItemsPerOrder = 10;

// The snapshot as the VAT page receives it: the server's ledger columns, amounts as decimal text.
const QByteArray& snapshotJson()
{
    // Built on the first call and kept for the process, so both ledger benchmarks read the same
    // bytes. Each asks for it before its timed loop, which keeps the building out of the measured
    // time.
    static const QByteArray json = [] {
        QByteArray out;
        out.reserve(64 * 1024 * 1024);
        out += R"j({"schemas": {"GLK": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"},)j"
               R"j( "RBR": {"Type": "int(11)"}, "KONTO": {"Type": "varchar(10)"}, "SUBANAL": {"Type": "varchar(10)"},)j"
               R"j( "BRDOK": {"Type": "varchar(20)"}, "VD_ROB": {"Type": "varchar(2)"}, "DATUM": {"Type": "date"},)j"
               R"j( "DUG": {"Type": "decimal(15,2)"}, "POT": {"Type": "decimal(15,2)"}, "POPDV_STAV": {"Type": "varchar(10)"},)j"
               R"j( "NE_U_PDV": {"Type": "tinyint(1)"}},)j"
               R"j( "F_NALOG": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "DATUM": {"Type": "date"}}},)j";
        out += R"j( "ledger": [)j";
        for (int o = 0; o < kOrders; ++o) {
            for (int i = 1; i <= kItemsPerOrder; ++i) {
                if (o || i > 1)
                    out += ',';
                // Every value follows from o and i. Order 1234, item 3 gets VNAL 14 (1234 % 5 =
                // 4), KONTO 2040 because i is odd, SUBANAL P534, DATUM 2025-03-20 (10 + 1234 % 18)
                // and DUG 237.13. The day stays within 10 to 27, so it has two digits and is valid
                // in March.
                out += R"j({"VNAL": "1)j" + QByteArray::number(o % 5) + R"j(", "NALOG": ")j" + QByteArray::number(o)
                       + R"j(", "RBR": )j" + QByteArray::number(i) + R"j(, "KONTO": ")j" + (i % 2 ? "2040" : "4700")
                       + R"j(", "SUBANAL": "P)j" + QByteArray::number(o % 700) + R"j(", "BRDOK": "D-)j"
                       + QByteArray::number(o) + R"j(", "VD_ROB": "F", "DATUM": "2025-03-)j"
                       + QByteArray::number(10 + o % 18) + R"j(T10:00:00", "DUG": ")j" + QByteArray::number(o % 997)
                       + "." + QByteArray::number(10 + i) + R"j(", "POT": "0", "POPDV_STAV": "", "NE_U_PDV": 0})j";
            }
        }
        out += R"j(], "headers": [)j";
        for (int o = 0; o < kOrders; ++o) {
            if (o)
                out += ',';
            // The header repeats the VNAL and NALOG formula of its items, so the two have to
            // change together.
            out += R"j({"VNAL": "1)j" + QByteArray::number(o % 5) + R"j(", "NALOG": ")j" + QByteArray::number(o)
                   + R"j(", "DATUM": "2025-03-31"})j";
        }
        out += R"j(], "dictionaries": {}})j";
        return out;
    }();
    return json;
}

void BM_DecodeAndInitialise(benchmark::State& state)
{
    const QByteArray& json = snapshotJson();
    bench::resetPeak();
    for (auto _ : state) {
        // Parsing, building the tables and initialize() are all timed, and so is freeing them,
        // since both objects end with each pass of the loop.
        const PdvInput input(zuvParseJson(json).map());
        PdvMemoryData data(input.tables, input.emptyRecords);
        data.initialize();
        benchmark::DoNotOptimize(data.tables().size());
    }
    state.counters["items"] = kOrders * kItemsPerOrder;
    state.counters["peak_MiB"] = bench::peakMegabytes();
}
BENCHMARK(BM_DecodeAndInitialise)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EachOrderByVnalAndNalogFiveTimes(benchmark::State& state)
{
    const PdvInput input(zuvParseJson(snapshotJson()).map());
    PdvMemoryData data(input.tables, input.emptyRecords);
    data.initialize();
    std::vector<QString> statements;
    statements.reserve(kOrders);
    for (int o = 0; o < kOrders; ++o) {
        // Order 7 gives VNAL='12' AND NALOG='7'. The digit after the 1 is o % 5 as in the
        // snapshot, so that a statement finds its order's ten items.
        statements.push_back(QStringLiteral("SELECT * FROM GLK WHERE VNAL='1%1' AND NALOG='%2' ORDER BY RBR")
                                 .arg(o % 5)
                                 .arg(o));
    }
    std::int64_t returned = 0;
    for (auto _ : state) {
        // The count runs on over the life of data, so only its growth within this iteration is
        // compared. returned starts again at 0 to match, and items_returned shows the last
        // iteration: 5 passes of 20,000 statements with 10 items each, 1,000,000.
        const std::int64_t examinedBefore = data.rowsExamined();
        returned = 0;
        for (int pass = 0; pass < 5; ++pass) {
            for (const QString& statement : statements)
                returned += static_cast<std::int64_t>(data.executeSql(statement).rows.size());
        }
        // Walking the whole table would examine 200,000 items for a statement that returns ten,
        // and this test would fail even though the rows were right.
        if (data.rowsExamined() - examinedBefore != returned)
            state.SkipWithError("rowsExamined differs from the items returned");
    }
    state.counters["selections"] = 5.0 * kOrders;
    state.counters["items_returned"] = static_cast<double>(returned);
}
BENCHMARK(BM_EachOrderByVnalAndNalogFiveTimes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

namespace {

void BM_StatementMark(benchmark::State& state)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(std::int64_t(1) << 62, 1000000);
    PdvNativeContext ctx(rt);
    rt.callStack.push_back(ZuvCallFrame{QStringLiteral("PDV_ZBIR.CMD"), QStringLiteral("PDV_ZBIR.CMD"), 0});
    int line = 0;
    for (auto _ : state) {
        // The mask applies after the increment, so the number changes on every mark and goes from
        // 1023 to 0.
        ctx.line(++line & 1023);
        if (ctx.yieldNow())
            ctx.yieldFrame();
    }
    benchmark::DoNotOptimize(rt.stepCount);
}
BENCHMARK(BM_StatementMark)->Unit(benchmark::kNanosecond);

// The test firm's calculation over 50,000 items of 5,000 orders, every program interpreted.
void BM_InterpretedCalculationOverFiftyThousandItems(benchmark::State& state)
{
    bench::resetPeak();
    std::int64_t steps = 0;
    std::int64_t expressions = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration makes its own firm, folder and calculation while the library's clock is
        // paused. They end in reverse order, so the folder is removed only after the calculation
        // is gone.
        pdv_test::CalculationFixture firm;
        QTemporaryDir folder;
        firm.dir = folder.path();
        PdvCalculationInput in = firm.input();
        std::vector<ZuvRecord> items;
        std::vector<ZuvRecord> headers;
        items.reserve(50000);
        for (int o = 1; o <= 5000; ++o) {
            const QByteArray order = QByteArray::number(o);
            headers.push_back(pdv_test::record({{"VNAL", ZuvValue(QStringLiteral("10"))}, {"NALOG", ZuvValue(QString::fromLatin1(order))}}));
            // Odd items go to 2700, even ones to 4700. Order 1000, item 4 has the amount 3.14
            // (1000 % 997 = 3). The temporary byte arrays last until push_back returns, and their
            // constData() pointers are valid no longer than that.
            for (int i = 1; i <= 10; ++i)
                items.push_back(pdv_test::glkItem("10", order.constData(), i, i % 2 ? "2700" : "4700",
                                                  QByteArray::number(o % 997).append(".").append(QByteArray::number(10 + i)).constData(), "0"));
        }
        in.tables.insert(QStringLiteral("GLK"), items);
        in.tables.insert(QStringLiteral("F_NALOG"), headers);
        in.native.parseEveryExpression = true;
        PdvCalculation calculation(std::move(in));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const PdvCalculationResult result = calculation.run();
        // expressions_per_s divides by this sum, which covers run() alone. The library's own time
        // also takes in the row check and the freeing of the result, the calculation and the
        // folder.
        seconds += double(clock.nsecsElapsed()) / 1e9;
        if (result.rows().size() != 50000)
            state.SkipWithError("PDV_RESULT does not hold every item");
        steps += calculation.engine().runtime().stepCount;
        expressions += calculation.engine().runtime().expressionCount;
    }
    state.counters["expressions_per_s"] = double(expressions) / seconds;
    state.counters["expressions"] = double(expressions) / double(state.iterations());
    state.counters["cmd_steps"] = double(steps) / double(state.iterations());
    state.counters["peak_MiB"] = bench::peakMegabytes();
}
BENCHMARK(BM_InterpretedCalculationOverFiftyThousandItems)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
