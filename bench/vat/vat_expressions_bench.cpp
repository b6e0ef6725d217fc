// A hit of the compiled VAT expressions beside a hit of the interpreter's parse cache, on short
// keys of the base derivation (the aim: a compiled hit, with its trim, lookup, counters and clock,
// under 150 ns, bench/run names a miss), with the key's routine and without it; and the shipped sub-programs PDV_UBAL.CMD
// and PDV_PPST.CMD run for each of 50,000 ledger items, interpreted, with and without the map
// (time, compiled hits, expressions counted).

#include "vat/engine/pdv_native_expressions.h"

#include "bench/bench_memory.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Each call makes a new array. The first two keys assign into __UTP, so it must not share its
// array with __UTB, __UTRATES or __UTBOOKED.
ZuvValue pair(std::int64_t a, std::int64_t b)
{
    return ZuvValue(zuvNewArray({ZuvValue(ZuvNumber::fromInt(a)), ZuvValue(ZuvNumber::fromInt(b))}));
}

// The benchmarks pick a key by its index here. The text has to be one the generated map holds, or
// the compiled benchmarks time a miss; compiled_hits shows which it was. The fourth key is false
// at either element of the pairs: the amount 200 has the rate 20, and the second amount is 0.
const char* const kKeys[] = {
    "__utP[__utI] := __utExpected",
    "__utP[__utI] := 0",
    "__utCheckTax := __utP[__utI]",
    "__utB[__utI]!=0 .and. __utRates[__utI]<=0",
    "!__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0",
};

// A runtime holding the variables the keys name and, when asked for, the compiled map. rt is
// declared first because helpers and context are built on it, and the map is made from context, so
// they are kept together. Each benchmark run makes a new Run, so the 40 that the first key writes
// into __UTP does not reach the next key.
struct Run
{
    explicit Run(bool compiled)
        : rt({}, {{QStringLiteral("__UTI"), ZuvValue(ZuvNumber::fromInt(1))},
                  {QStringLiteral("__UTEXPECTED"), ZuvValue(ZuvNumber::fromInt(40))},
                  {QStringLiteral("__UTP"), pair(0, 0)},
                  {QStringLiteral("__UTB"), pair(200, 0)},
                  {QStringLiteral("__UTRATES"), pair(20, 10)},
                  {QStringLiteral("__UTBOOKED"), pair(40, 0)},
                  {QStringLiteral("__UTKNOWN"), ZuvValue(zuvNewArray({ZuvValue(false), ZuvValue(false)}))},
                  {QStringLiteral("__UTCHECKTAX"), ZuvValue(ZuvNumber::fromInt(0))}})
        , helpers(rt)
        , context(rt)
    {
        rt.configureExecutionLimits(std::int64_t(1) << 60, std::int64_t(1) << 60);
        if (compiled)
            rt.compiledExpressions = pdvNativeExpressions(context);
    }
    ZuvRuntime rt;
    ZuvValueHelpers helpers;
    PdvNativeContext context;
};

// The loop that both hit benchmarks share. The assignments store the same value each time (40 or
// 0), so the iterations do equal work. compiled_hits is read from the runtime's running count,
// which takes in the call made ahead of the loop.
void BM_Expression(benchmark::State& state, bool compiled)
{
    Run run(compiled);
    const QString key = QString::fromLatin1(kKeys[state.range(0)]);
    run.rt.expression(key); // the parse cache filled, the literals made
    for (auto _ : state)
        benchmark::DoNotOptimize(run.rt.expression(key));
    state.counters["compiled_hits"] = double(run.rt.compiledExpressionCount);
    state.SetLabel(key.toStdString());
}

void BM_CompiledHit(benchmark::State& state)
{
    BM_Expression(state, true);
    // The time of one hit beside its aim, for bench/run to name a miss.
    state.counters["hit_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Both counters are in seconds. kIsRate divides the iterations by the time and kInvert turns
    // that over: 5,000,000 hits in 0.5 s are 1e7 a second, hence 1e-7 s a hit, within the 150e-9
    // set here.
    state.counters["hit_s_max"] = 150e-9;
}
// The range ends at the last index of kKeys. A key added there is measured only when this range
// and the two like it below are widened.
BENCHMARK(BM_CompiledHit)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

void BM_ParseCacheHit(benchmark::State& state)
{
    BM_Expression(state, false);
}
BENCHMARK(BM_ParseCacheHit)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

// The hit alone (trim, lookup, counters, clock): every key of the generated map with a routine
// that does nothing, so the key's own work is left out.
void BM_CompiledHitWithoutTheRoutine(benchmark::State& state)
{
    Run run(false);
    auto keys = std::make_shared<PdvExpressionMap>();
    const std::shared_ptr<const PdvExpressionMap> generated = pdvGeneratedExpressions();
    // The generated map is shared and const, so its keys are copied into a new one. All of them
    // are taken, not just the five timed, so that the lookup works in a map of the same size.
    for (auto it = generated->constBegin(); it != generated->constEnd(); ++it)
        keys->insert(it.key(), [](ZuvRuntime&) { return ZuvValue(); });
    run.rt.compiledExpressions = keys;
    const QString key = QString::fromLatin1(kKeys[state.range(0)]);
    run.rt.expression(key);
    for (auto _ : state)
        benchmark::DoNotOptimize(run.rt.expression(key));
    state.counters["compiled_hits"] = double(run.rt.compiledExpressionCount);
    state.SetLabel(key.toStdString());
}
BENCHMARK(BM_CompiledHitWithoutTheRoutine)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

// The directory is fixed at build time but the file is read at run time, so an edited program is
// measured without rebuilding.
QString legacyProgram(const char* name)
{
    QFile file(QStringLiteral(ZUV_SOURCE_DIR "/vat/legacy/") + QString::fromLatin1(name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void BM_SubProgramsOverFiftyThousandItems(benchmark::State& state)
{
    const bool compiled = state.range(0) != 0;
    bench::resetPeak();
    double seconds = 0;
    std::int64_t hits = 0;
    std::int64_t expressions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pdv_test::CalculationFixture firm;
        QTemporaryDir folder;
        firm.dir = folder.path();
        firm.sources->files.insert(QStringLiteral("PDV_UBAL.CMD"), legacyProgram("PDV_UBAL.CMD"));
        firm.sources->files.insert(QStringLiteral("PDV_PPST.CMD"), legacyProgram("PDV_PPST.CMD"));
        // Adds one record per item, which the row check after the run relies on. For DUG 3.20 the
        // first call gets the total 3.85, the base 3.20 and the tax 0.64, so the total is 0.01
        // over base plus tax. aB[1] is stored in IZNOS, while c goes into no record.
        firm.sources->files.insert(
            QStringLiteral("PDV_OBR.IO"),
            pdv_test::calculationProgram(QStringLiteral(
                "<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}, {'IZNOS','N',15,2}}\n"
                "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
                "<DO> = {'GLK', 0}\n"
                "<FN> = aB := RunCMD('PDV_UBAL.CMD', DUG * 1.2 + 0.01, {DUG, 0}, {DUG * 0.2, 0}, {20, 10}, 0.5, .T.)\n"
                "<FN> = c := RunCMD('PDV_PPST.CMD', 'uplata {PPP:' + KONTO + '} po racunu')\n"
                "<ADD_REC> = {{'KONTO', KONTO}, {'IZNOS', aB[1]}}\n"
                "<ENDDO>\n"
                "<CLOSE_BASE>\n")));
        PdvCalculationInput in = firm.input();
        std::vector<ZuvRecord> items;
        std::vector<ZuvRecord> headers;
        for (int o = 1; o <= 5000; ++o) {
            const QByteArray order = QByteArray::number(o);
            headers.push_back(pdv_test::record({{"VNAL", ZuvValue(QStringLiteral("10"))}, {"NALOG", ZuvValue(QString::fromLatin1(order))}}));
            for (int i = 1; i <= 10; ++i)
                items.push_back(pdv_test::glkItem("10", order.constData(), i, i % 2 ? "2700" : "4700",
                                                  QByteArray::number(o % 997).append(".").append(QByteArray::number(10 + i)).constData(), "0"));
        }
        in.tables.insert(QStringLiteral("GLK"), items);
        in.tables.insert(QStringLiteral("F_NALOG"), headers);
        // This benchmark installs no native programs, so the two arguments differ only in how
        // expressions are run.
        in.native.parseEveryExpression = !compiled;
        PdvCalculation calculation(std::move(in));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const PdvCalculationResult result = calculation.run();
        seconds += double(clock.nsecsElapsed()) / 1e9;
        if (result.rows().size() != 50000)
            state.SkipWithError("PDV_RESULT does not hold every item");
        hits += calculation.engine().runtime().compiledExpressionCount;
        expressions += calculation.engine().runtime().expressionCount;
    }
    // Dividing by the iterations keeps these figures per run if Iterations(1) is raised. The peak
    // is not divided: it is reset once before the loop, so it also covers making the items.
    state.counters["seconds"] = seconds / double(state.iterations());
    state.counters["compiled_hits"] = double(hits) / double(state.iterations());
    state.counters["expressions"] = double(expressions) / double(state.iterations());
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.SetLabel(compiled ? "with the map" : "every expression parsed");
}
BENCHMARK(BM_SubProgramsOverFiftyThousandItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
