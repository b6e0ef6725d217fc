// A synthetic firm-year (50,000 ledger items, about 7,700 documents of every kind) through the
// shipped VAT sub-programs as the calculation runs them: PDV_USRC.CMD and PDV_UTOT.CMD once a
// document, a book record and PDV_STSG.CMD (with PDV_PPST.CMD inside) for every item, PDV_ZBIR.CMD
// at the end; interpreted with every expression parsed, then as the workstation's page and the
// server's recalculation run it: the generated programs installed (pdvInstallNativePrograms), so
// that a sub-program whose text is the shipped one runs natively, with the compiled expressions.
// Each path's fastest time of the rounds, their ratio (the aim: at least 2, bench/run names a
// miss), the sub-program calls run natively, the compiled hits, the expressions counted on each
// path beside the calculation's budget (50,000 an item plus 5,000,000) and the peak memory. Every
// run must leave the same result rows and ledger marks, else the benchmark fails.

#include "vat/generated/pdv_firm_year.h"

#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_native_programs.h"

#include "bench/bench_memory.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// ZUV_FIRM_YEAR_ITEMS sets a smaller year and ZUV_FIRM_YEAR_ONLY=parsed|compiled runs one path
// only, for counting instructions under a profiler.
int itemCount()
{
    const int items = qEnvironmentVariableIntValue("ZUV_FIRM_YEAR_ITEMS");
    return items > 0 ? items : 50000;
}
const int kItems = itemCount();

// Both paths run this many times, one after the other (ZUV_FIRM_YEAR_ROUNDS sets it), and each
// keeps its fastest time: the ratio of a single pair moved by a tenth from one run to the next on
// a quiet machine.
int roundCount()
{
    const int rounds = qEnvironmentVariableIntValue("ZUV_FIRM_YEAR_ROUNDS");
    return rounds > 0 ? rounds : 3;
}

QString legacyProgram(const char* name)
{
    QFile file(QStringLiteral(ZUV_SOURCE_DIR "/vat/legacy/") + QString::fromLatin1(name));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

struct Outcome
{
    double seconds = 0;
    std::int64_t hits = 0;
    std::int64_t expressions = 0;
    double peak = 0;
    bool complete = false;
    std::int64_t nativeCalls = 0;
    // Every result row and the ledger's VAT marks as text, for comparing the two paths.
    QStringList made;
};

QStringList madeText(const PdvCalculationResult& result)
{
    QStringList made;
    for (const ZuvRecord& row : result.rows()) {
        QStringList fields;
        for (const auto& [name, value] : row->fields())
            fields << name + QLatin1Char('=') + pdvCaseText(value);
        made << fields.join(QLatin1Char('|'));
    }
    for (const ZuvRecord& row : result.ledger()) {
        QStringList marks;
        for (const char16_t* name : {u"IOS_DUG", u"POPDV_STAV", u"OSN_POR", u"OSN_PORP", u"SEF"}) {
            const ZuvValue* value = row->find(QStringView(name));
            marks << (value ? pdvCaseText(*value) : QStringLiteral("-"));
        }
        made << marks.join(QLatin1Char('|'));
    }
    return made;
}

// compiled: the product's path (the generated programs and the compiled expressions); else the
// interpreter alone, every expression parsed.
Outcome runYear(bool compiled, int items = kItems)
{
    pdv_test::CalculationFixture firm;
    QTemporaryDir folder;
    firm.dir = folder.path();
    for (const char* name : {"PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_STSG.CMD", "PDV_PPST.CMD", "PDV_ZBIR.CMD"})
        firm.sources->files.insert(QString::fromLatin1(name), legacyProgram(name));
    firm.sources->files.insert(QStringLiteral("PDV_OBR.IO"), pdv_test::calculationProgram(pdvFirmYearProgram(), QStringLiteral("Info('kraj')")));
    PdvCalculationInput in = firm.input();
    pdvUseFirmYear(in, pdvSyntheticFirmYear(items));
    in.native.parseEveryExpression = !compiled;
    if (compiled)
        pdvInstallNativePrograms(in.native);
    PdvCalculation calculation(std::move(in));
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    const PdvCalculationResult result = calculation.run();
    Outcome out;
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    out.peak = bench::peakMegabytes();
    out.complete = result.rows().size() >= static_cast<size_t>(items);
    out.hits = calculation.engine().runtime().compiledExpressionCount;
    out.expressions = calculation.engine().runtime().expressionCount;
    for (const PdvCalculation::ProgramStats& stats : calculation.programStats())
        out.nativeCalls += stats.nativeCalls;
    out.made = madeText(result);
    return out;
}

void BM_FirmYearThroughTheSubPrograms(benchmark::State& state)
{
    Outcome parsed;
    Outcome compiled;
    const QByteArray only = qgetenv("ZUV_FIRM_YEAR_ONLY");
    // The first calculation of a process also makes what every later one shares (the print faces,
    // about 170 million instructions): a small year first (500 items), so that the path timed
    // first does not pay it alone. A single path
    // (a profiler's run) pays it in its own process anyway.
    if (only.isEmpty())
        runYear(true, 500);
    // A result that differs in any round fails the benchmark below: each run's rows are compared
    // with the first parsed run's and then let go, so that no run is measured beside the rows of
    // earlier ones (the peak memory is each run's own).
    bool same = true;
    QStringList expected;
    auto keepFastest = [&](Outcome& best, Outcome ran) {
        if (only.isEmpty()) {
            if (expected.isEmpty())
                expected = std::move(ran.made);
            else if (ran.made != expected)
                same = false;
        }
        ran.made.clear();
        // The peak memory of the path's first run: later ones start in a process that has already
        // grown to hold earlier years.
        const double peak = best.seconds == 0 ? ran.peak : best.peak;
        if (best.seconds == 0 || ran.seconds < best.seconds)
            best = std::move(ran);
        best.peak = peak;
    };
    const int rounds = only.isEmpty() ? roundCount() : 1;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (only != "compiled")
                keepFastest(parsed, runYear(false));
            if (only != "parsed")
                keepFastest(compiled, runYear(true));
        }
    }
    if (!only.isEmpty()) {
        const Outcome& ran = only == "parsed" ? parsed : compiled;
        if (!ran.complete)
            state.SkipWithError("PDV_RESULT does not hold a record of every item");
        state.counters[only == "parsed" ? "parsed_s" : "compiled_s"] = ran.seconds;
        return;
    }
    if (!parsed.complete || !compiled.complete)
        state.SkipWithError("PDV_RESULT does not hold a record of every item");
    else if (!same)
        state.SkipWithError("the product's path and the interpreter leave different results");
    else if (parsed.nativeCalls != 0 || compiled.nativeCalls == 0)
        state.SkipWithError("the interpreter's run called a native program, or the product's run none");
    const double budget = 50000.0 * kItems + 5000000.0;
    state.counters["rounds"] = rounds;
    state.counters["parsed_s"] = parsed.seconds;
    state.counters["compiled_s"] = compiled.seconds;
    state.counters["ratio"] = parsed.seconds / compiled.seconds;
    // bench/run prints a miss when the ratio falls under it.
    state.counters["ratio_min"] = 2;
    state.counters["native_calls"] = double(compiled.nativeCalls);
    state.counters["compiled_hits"] = double(compiled.hits);
    state.counters["expressions_parsed"] = double(parsed.expressions);
    state.counters["expressions_compiled"] = double(compiled.expressions);
    state.counters["budget_share_parsed"] = double(parsed.expressions) / budget;
    state.counters["budget_share_compiled"] = double(compiled.expressions) / budget;
    state.counters["peak_MiB"] = std::max(parsed.peak, compiled.peak);
}
BENCHMARK(BM_FirmYearThroughTheSubPrograms)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
