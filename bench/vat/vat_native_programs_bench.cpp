// The VAT CMD sub-programs native against interpreted (both with the compiled expressions): each
// sub-program called many times from a small calculation with the arguments of a typical case,
// the time spent inside its calls on each path and the ratio (the aim for PDV_STSG.CMD: at least
// 3); then the synthetic firm-year (50,000 ledger items; ZUV_FIRM_YEAR_ITEMS for fewer) through
// the sub-programs on both paths, with both times, the ratio, the statements and the peak memory;
// last the same year through the shipped calculation program parsed, compiled and native.

#include "vat/generated/pdv_firm_year.h"
#include "vat/generated/pdv_native_programs.h"

#include "bench/bench_memory.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QElapsedTimer>
#include <QSet>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zuv;

namespace {

QString legacyProgram(const QString& name)
{
    QFile file(QStringLiteral(ZUV_SOURCE_DIR "/vat/legacy/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

const QStringList kPrograms = {QStringLiteral("PDV_STSG.CMD"), QStringLiteral("PDV_USRC.CMD"), QStringLiteral("PDV_UTOT.CMD"),
                               QStringLiteral("PDV_UBAL.CMD"), QStringLiteral("PDV_PPST.CMD"), QStringLiteral("PDV_SPOP.CMD"),
                               QStringLiteral("PDV_ZBIR.CMD")};

struct Timing
{
    double totalSeconds = 0;
    double programSeconds = 0; // inside the calls of the measured program
    std::int64_t calls = 0;
    std::int64_t steps = 0;
    QString failure;
};

// One calculation: `setup`, then `call` `times` times in a FOR loop, the measured program's own
// time read from the run's program statistics.
Timing runCalls(const QString& program, const QString& setup, const QString& call, int times, bool native,
                const std::function<void(PdvCalculationInput&)>& adjust = {})
{
    pdv_test::CalculationFixture firm;
    QTemporaryDir folder;
    firm.dir = folder.path();
    for (const QString& name : kPrograms)
        firm.sources->files.insert(name, legacyProgram(name));
    firm.sources->files.insert(QStringLiteral("PDV_OBR.IO"),
                               pdv_test::calculationProgram(QStringLiteral("<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}}\n") + setup
                                                                + QStringLiteral("<FOR> = {'_nB', 1, %1}\n<FN> = %2\n<NEXT>\n<CLOSE_BASE>\n")
                                                                      .arg(times)
                                                                      .arg(call),
                                                            QStringLiteral("Info('kraj')")));
    PdvCalculationInput in = firm.input();
    // The POPDV definitions the return totals' formulas name.
    in.popdvIni = QStringLiteral("= {'4.1', 'Zbir', 'PP', {{NIL, '[3.1]+[3.2]'}}}\n= {'3.2', 'Kolona', 'PP', {{'4.2:3', '[3.1]'}}}\n"
                                 "= {'3.1', 'Promet', 'PP', {}}\n= {'9a.4', 'Stav', 'PP', {}}\n= {'3.10', 'Stav', 'PP', {}}\n");
    if (adjust)
        adjust(in);
    if (native)
        pdvInstallNativePrograms(in.native);
    PdvCalculation calculation(std::move(in));
    Timing t;
    QElapsedTimer clock;
    clock.start();
    try {
        calculation.run();
    } catch (const ZuvError& e) {
        t.failure = e.message();
    }
    t.totalSeconds = double(clock.nsecsElapsed()) / 1e9;
    for (auto it = calculation.programStats().constBegin(); it != calculation.programStats().constEnd(); ++it) {
        if (it.key().section(QLatin1Char('/'), -1) == program) {
            t.programSeconds += double(it->micros) / 1e6;
            t.calls += it->calls;
        }
    }
    t.steps = calculation.engine().runtime().stepCount;
    return t;
}

struct Case
{
    const char* program;
    const char* setup;
    const char* call;
    int times;
};

// The arguments of a typical call of each sub-program (as in the comparisons of the tests).
const Case kCases[] = {
    {"PDV_PPST.CMD", "", "RunCMD('PDV_PPST.CMD', 'Avans {PpP:x} Kupac {PPP:2} kraj')", 20000},
    {"PDV_UBAL.CMD", "", "RunCMD('PDV_UBAL.CMD', 1200.01, {1000.00, 0}, {200.00, 0}, {20, 10}, 0.5, .T.)", 20000},
    {"PDV_SPOP.CMD", "<FN> = cPDV_sPOPDV := {'d 2040, p470:3.5', 'bez dvotacke', ':3.5', 'X22: 8a.1', 'd1,,p2,:4'}\n",
     "RunCMD('PDV_SPOP.CMD')", 10000},
    {"PDV_ZBIR.CMD",
     "<FN> = _aErr := {} ; _aYes0 := {} ; _aIKor_TOT := {{'3.2', 1, 0, 0, 0, 0, 0, 0, 0, 0}}\n",
     "_aZbir_PDV := {{'3.1', 100.4, 2.5, -2.5, 0, 0, 0, 0, 0, 1}, {'3.2', 10, 20, 0, 0, 0, 0, 0, 0, 0}, {'4.1', 0, 0, 0, 0, 0, 0, 0, 0, 0},"
     " {'4.2', 0, 0, 0, 0, 0, 0, 0, 0, 0}, {'9a.4', -1, 0, 0, 0, 0, 0, 0, 0, 0}, {'3.10', 0, -4, 0, 0, 0, 0, 0, 0, 0}} ;"
     " RunCMD('PDV_ZBIR.CMD')",
     1000},
};

void report(const char* what, const Timing& interpreted, const Timing& native)
{
    std::printf("%-14s calls %7lld  interpreted %8.3f s  native %8.3f s  ratio %5.2f  statements %lld/%lld%s%s\n", what,
                static_cast<long long>(native.calls), interpreted.programSeconds, native.programSeconds,
                native.programSeconds > 0 ? interpreted.programSeconds / native.programSeconds : 0.0,
                static_cast<long long>(interpreted.steps), static_cast<long long>(native.steps),
                interpreted.failure.isEmpty() ? "" : "  interpreted failed: ", qPrintable(interpreted.failure + native.failure));
}

void BM_SubProgramsNativeAgainstInterpreted(benchmark::State& state)
{
    for (auto _ : state) {
        for (const Case& c : kCases) {
            const QString program = QString::fromLatin1(c.program);
            const Timing interpreted = runCalls(program, QString::fromUtf8(c.setup), QString::fromUtf8(c.call), c.times, false);
            const Timing native = runCalls(program, QString::fromUtf8(c.setup), QString::fromUtf8(c.call), c.times, true);
            report(c.program, interpreted, native);
            state.counters[std::string(c.program) + "_ratio"] =
                native.programSeconds > 0 ? interpreted.programSeconds / native.programSeconds : 0.0;
        }
    }
}
BENCHMARK(BM_SubProgramsNativeAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(1);

// One PDV_STSG.CMD call on a book record (with PDV_PPST.CMD inside), as a book pass makes it.
void BM_StatementChoiceOnABookRecord(benchmark::State& state)
{
    const QString setup = QStringLiteral(
        "<FN> = a_GLK := 'GLK' ; cA_DBF := DBNAME ; mDatNal := I_DOD\n"
        "<FN> = x := {'Partner', 'Ulica 1', 'Novi Sad', '100000001', .T.}\n"
        "<FN> = _aSt_Dob := {} ; _aSt_Kup := {} ; aPDV_sPOPDV := {} ; i_XOsnov18 := 0 ; i_XOsnov8 := 0\n"
        "<FN> = l_SaiBezPP := .F. ; _aZbir_PDV := {}\n"
        "<CLOSE_BASE>\n"
        "<OPEN_BASE> = {DBNAME, .T., {'TIP','C',2,0}, {'KONTO','C',40,0}, {'POPDV_STAV','C',6,0}, {'SA_PDV','N',12,2},"
        " {'OSN18','N',12,2}, {'PDV18','N',12,2}, {'PDV_STP_1','C',8,0}, {'PDV_STI_1','N',12,2}, {'PDV_STP_2','C',8,0},"
        " {'PDV_STI_2','N',12,2}, {'PDV_STP_3','C',8,0}, {'PDV_STI_3','N',12,2}}\n"
        "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
        "<FN> = _aKn_ := {{'4350', 0, 1200, .F., '', ''}, {'2700', 200, 0, .F., '', ''}}\n"
        "<ADD_REC> = {{'TIP', 'UR'}, {'KONTO', KONTO}, {'SA_PDV', 1200}, {'OSN18', 1000}, {'PDV18', 200}}\n");
    const auto adjust = [](PdvCalculationInput& in) {
        for (const ZuvRecord& row : in.tables[QStringLiteral("GLK")]) {
            row->editFields().emplace_back(QStringLiteral("VK"), ZuvValue(QStringLiteral("racun")));
            row->editFields().emplace_back(QStringLiteral("BRDOK"), ZuvValue(QStringLiteral("R-17")));
            row->editFields().emplace_back(QStringLiteral("VD_ROB"), ZuvValue(QStringLiteral("V1")));
        }
        in.popdvIni = QStringLiteral("= {'8a.2', 'Nabavka', 'PP', {{NIL, 'OSN18'}, {'8a.2:3', 'PDV18'}}}\n");
    };
    for (auto _ : state) {
        const QString call = QStringLiteral("RunCMD('PDV_STSG.CMD')");
        const Timing interpreted = runCalls(QStringLiteral("PDV_STSG.CMD"), setup, call, 5000, false, adjust);
        const Timing native = runCalls(QStringLiteral("PDV_STSG.CMD"), setup, call, 5000, true, adjust);
        report("PDV_STSG.CMD", interpreted, native);
        if (!native.failure.isEmpty() || !interpreted.failure.isEmpty())
            state.SkipWithError("the statement choice failed");
        state.counters["interpreted_us_per_call"] = interpreted.programSeconds * 1e6 / double(std::max<std::int64_t>(1, interpreted.calls));
        state.counters["native_us_per_call"] = native.programSeconds * 1e6 / double(std::max<std::int64_t>(1, native.calls));
        state.counters["ratio"] = native.programSeconds > 0 ? interpreted.programSeconds / native.programSeconds : 0.0;
    }
}
BENCHMARK(BM_StatementChoiceOnABookRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

int itemCount()
{
    const int items = qEnvironmentVariableIntValue("ZUV_FIRM_YEAR_ITEMS");
    return items > 0 ? items : 50000;
}

struct YearOutcome
{
    double seconds = 0;
    std::int64_t steps = 0;
    double peak = 0;
    bool complete = false;
};

YearOutcome runYear(bool native)
{
    pdv_test::CalculationFixture firm;
    QTemporaryDir folder;
    firm.dir = folder.path();
    for (const QString& name : kPrograms)
        firm.sources->files.insert(name, legacyProgram(name));
    firm.sources->files.insert(QStringLiteral("PDV_OBR.IO"), pdv_test::calculationProgram(pdvFirmYearProgram(), QStringLiteral("Info('kraj')")));
    PdvCalculationInput in = firm.input();
    pdvUseFirmYear(in, pdvSyntheticFirmYear(itemCount()));
    if (native)
        pdvInstallNativePrograms(in.native);
    PdvCalculation calculation(std::move(in));
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    const PdvCalculationResult result = calculation.run();
    YearOutcome out;
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    out.peak = bench::peakMegabytes();
    out.complete = result.rows().size() >= static_cast<size_t>(itemCount());
    out.steps = calculation.engine().runtime().stepCount;
    return out;
}

void BM_FirmYearWithNativeSubPrograms(benchmark::State& state)
{
    YearOutcome interpreted;
    YearOutcome native;
    for (auto _ : state) {
        interpreted = runYear(false);
        native = runYear(true);
    }
    if (!interpreted.complete || !native.complete)
        state.SkipWithError("PDV_RESULT does not hold a record of every item");
    std::printf("firm-year %d items: interpreted sub-programs %.2f s, native %.2f s, ratio %.2f, statements %lld/%lld, peak %.0f MiB\n",
                itemCount(), interpreted.seconds, native.seconds, interpreted.seconds / native.seconds,
                static_cast<long long>(interpreted.steps), static_cast<long long>(native.steps), std::max(interpreted.peak, native.peak));
    state.counters["interpreted_s"] = interpreted.seconds;
    state.counters["native_s"] = native.seconds;
    state.counters["ratio"] = interpreted.seconds / native.seconds;
    state.counters["peak_MiB"] = std::max(interpreted.peak, native.peak);
}
BENCHMARK(BM_FirmYearWithNativeSubPrograms)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shipped calculation program itself over the synthetic year: every expression parsed, with
// the compiled expressions, and natively; the three times, the ratios, statements and expressions
// against the run's budget, the compiled hits, the peak memory and the longest wait between two
// progress texts.
struct WholeOutcome
{
    double seconds = 0;
    std::vector<std::pair<QString, double>> passes; // each "Proces (n/8)" text to the next one
    double scanSeconds = 0;                          // in the _aRepl_ and _aNeuPDV scans (mode 3)
    std::int64_t steps = 0;
    std::int64_t expressions = 0;
    std::int64_t compiledHits = 0; // expressions run by their compiled routine
    std::int64_t expressionLimit = 0;
    std::int64_t stepLimit = 0;
    double peak = 0;
    double longestGapMs = 0;
    size_t rows = 0;
    QString failure;
};

// The longest time between two cancellation checks: every yield to the host tests for a stop,
// and the runs yield at the first check after 11 ms.
struct GapHost : ZuvHost
{
    void yieldPoint(ZuvRuntime&) override
    {
        longestMs = std::max(longestMs, double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
    }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
    QElapsedTimer clock;
    double longestMs = 0;
};

// Mode 3 is the compiled run with the time of each statement that scans _aRepl_ or _aNeuPDV
// taken: the interpreter's statement hook marks where each statement starts. The scans are the
// same code on the compiled and the native path (the context's scan and equality scan).
WholeOutcome runWholeYear(int mode) // 0 parsed, 1 compiled, 2 native, 3 compiled with the scans timed
{
    pdv_test::CalculationFixture firm;
    QTemporaryDir folder;
    firm.dir = folder.path();
    for (const QString& name : kPrograms + QStringList{QStringLiteral("PDV_OBR.IO"), QStringLiteral("PDV_GET.IO")})
        firm.sources->files.insert(name, legacyProgram(name));
    PdvCalculationInput in = firm.input();
    const PdvFirmYear year = pdvSyntheticFirmYear(itemCount());
    pdvUseFirmYear(in, year);
    in.configText = QString(); // every parameter at its default
    // The whole year as the calculation's period, so that every item of it is taken.
    for (auto& [name, value] : in.variables) {
        if (name == u"I_DOD")
            value = ZuvValue(QDate(2024, 1, 1));
        else if (name == u"I_DDO")
            value = ZuvValue(QDate(2024, 12, 31));
    }
    // Every account of the year in the chart of accounts, without an analytics group.
    QSet<QString> accounts;
    std::vector<ZuvRecord> chart;
    for (const ZuvRecord& item : year.items) {
        const QString konto = item->find(u"KONTO") ? item->find(u"KONTO")->text() : QString();
        if (!accounts.contains(konto)) {
            accounts.insert(konto);
            chart.push_back(pdv_test::record({{"SIFRA", ZuvValue(konto)}, {"AMG", ZuvValue(QString())}, {"NAZIV", ZuvValue(konto)}}));
        }
    }
    in.tables.insert(QStringLiteral("S_KP"), chart);
    // Partners by account group and analytics: none of the year's, so every lookup gets the empty one.
    auto partner = [](const char* tip, const char* sifra) {
        return pdv_test::record({{"TIP", ZuvValue(QString::fromLatin1(tip))}, {"SIFRA", ZuvValue(QString::fromLatin1(sifra))},
                                 {"NAZIV", ZuvValue(QString())}, {"ADRESA", ZuvValue(QString())}, {"POSTA", ZuvValue(QString())},
                                 {"PIB", ZuvValue(QString())}, {"PDV", ZuvValue(false)}});
    };
    for (const char* table : {"S_SUB", "S_PP"}) {
        in.tables.insert(QString::fromLatin1(table), {partner("P", "-")});
        in.emptyRecords.insert(QString::fromLatin1(table), partner("", ""));
    }
    in.native.parseEveryExpression = mode == 0;
    if (mode == 2)
        pdvInstallNativePrograms(in.native);
    GapHost host;
    in.host = &host;
    WholeOutcome out;
    QElapsedTimer pass;
    PdvCalculation* running = nullptr;
    QElapsedTimer statement;
    bool inScan = false;
    bool hooked = false;
    in.onProgress = [&](const QString& text) {
        if (!text.startsWith(u"Proces ("))
            return;
        if (!out.passes.empty())
            out.passes.back().second = double(pass.nsecsElapsed()) / 1e9;
        out.passes.emplace_back(text.section(u')', 0, 0) + u')', 0.0);
        pass.restart();
        if (mode == 3 && running && !hooked) {
            hooked = true;
            // The calculation's own hook (its stop test) keeps running first.
            auto& hook = running->engine().runtime().stepHook;
            hook = [&, previous = hook](const QString& program, int line, const QString& text, ZuvRuntime& r) {
                if (previous)
                    previous(program, line, text, r);
                if (inScan)
                    out.scanSeconds += double(statement.nsecsElapsed()) / 1e9;
                inScan = text.contains(u"(_aRepl_,{|") || text.contains(u"(_aNeuPDV,{|");
                statement.restart();
            };
        }
    };
    PdvCalculation calculation(std::move(in));
    running = &calculation;
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    host.clock.start();
    pass.start();
    try {
        out.rows = calculation.run().rows().size();
    } catch (const ZuvError& e) {
        out.failure = e.message();
    }
    out.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!out.passes.empty())
        out.passes.back().second = double(pass.nsecsElapsed()) / 1e9;
    out.peak = bench::peakMegabytes();
    out.longestGapMs = std::max(host.longestMs, double(host.clock.nsecsElapsed()) / 1e6);
    const ZuvRuntime& rt = calculation.engine().runtime();
    out.steps = rt.stepCount;
    out.expressions = rt.expressionCount;
    out.compiledHits = rt.compiledExpressionCount;
    out.expressionLimit = rt.expressionLimit;
    out.stepLimit = rt.stepLimit;
    return out;
}

void BM_FirmYearThroughTheCalculationProgram(benchmark::State& state)
{
    WholeOutcome parsed;
    WholeOutcome compiled;
    WholeOutcome native;
    WholeOutcome timedScans;
    // ZUV_FIRM_YEAR_ONLY=native (or parsed, compiled) runs that one calculation alone, for a profile.
    const QByteArray only = qgetenv("ZUV_FIRM_YEAR_ONLY");
    // ZUV_FIRM_YEAR_RUNS=n runs each calculation n times and keeps its fastest run (wall times on a
    // shared machine).
    const int runs = std::max(1, qEnvironmentVariableIntValue("ZUV_FIRM_YEAR_RUNS"));
    auto fastest = [runs](int mode) {
        WholeOutcome best = runWholeYear(mode);
        for (int i = 1; i < runs; ++i) {
            WholeOutcome next = runWholeYear(mode);
            if (next.seconds < best.seconds)
                best = std::move(next);
        }
        return best;
    };
    for (auto _ : state) {
        if (only.isEmpty() || only == "parsed")
            parsed = fastest(0);
        if (only.isEmpty() || only == "compiled")
            compiled = fastest(1);
        if (only.isEmpty() || only == "native")
            native = fastest(2);
        if (only.isEmpty())
            timedScans = runWholeYear(3);
    }
    for (const auto& [name, o] : {std::pair{"parsed", &parsed}, std::pair{"compiled", &compiled}, std::pair{"native", &native}}) {
        std::printf("PDV_OBR.IO %-8s %d items: %7.2f s, %zu rows, statements %lld/%lld, expressions %lld/%lld, compiled hits %lld, "
                    "peak %.0f MiB, longest gap between cancellation checks %.0f ms%s%s\n",
                    name, itemCount(), o->seconds, o->rows, static_cast<long long>(o->steps), static_cast<long long>(o->stepLimit),
                    static_cast<long long>(o->expressions), static_cast<long long>(o->expressionLimit),
                    static_cast<long long>(o->compiledHits), o->peak, o->longestGapMs,
                    o->failure.isEmpty() ? "" : ", failed: ", qPrintable(o->failure));
        QString passes;
        for (const auto& [text, seconds] : o->passes)
            passes += QStringLiteral(" %1 %2 s,").arg(text).arg(seconds, 0, 'f', 2);
        std::printf("PDV_OBR.IO %-8s passes:%s\n", name, qPrintable(passes));
    }
    std::printf("PDV_OBR.IO ratios: parsed/compiled %.2f, compiled/native %.2f, parsed/native %.2f\n", parsed.seconds / compiled.seconds,
                compiled.seconds / native.seconds, parsed.seconds / native.seconds);
    // The one line of the aim (the map at least twice as fast as every expression parsed).
    std::printf("PDV_OBR.IO firm-year %d items: parsed %.2f s, compiled %.2f s, native %.2f s, parsed/compiled %.2f; compiled hits %lld; "
                "expressions parsed %lld, compiled %lld, native %lld of %lld allowed; peak %.0f MiB\n",
                itemCount(), parsed.seconds, compiled.seconds, native.seconds, parsed.seconds / compiled.seconds,
                static_cast<long long>(compiled.compiledHits), static_cast<long long>(parsed.expressions),
                static_cast<long long>(compiled.expressions), static_cast<long long>(native.expressions),
                static_cast<long long>(std::max({parsed.expressionLimit, compiled.expressionLimit, native.expressionLimit})),
                std::max({parsed.peak, compiled.peak, native.peak}));
    if (only.isEmpty())
        std::printf("PDV_OBR.IO the _aRepl_ and _aNeuPDV scans: %.2f s, %.0f %% of the compiled run, %.0f %% of the native run\n",
                    timedScans.scanSeconds, 100 * timedScans.scanSeconds / timedScans.seconds, 100 * timedScans.scanSeconds / native.seconds);
    if (native.failure != compiled.failure || native.rows != compiled.rows || native.steps != compiled.steps)
        state.SkipWithError("the native and the interpreted calculation differ");
    state.counters["parsed_s"] = parsed.seconds;
    state.counters["compiled_s"] = compiled.seconds;
    state.counters["native_s"] = native.seconds;
    state.counters["parsed_over_compiled"] = parsed.seconds / compiled.seconds;
    state.counters["compiled_hits"] = double(compiled.compiledHits);
    state.counters["compiled_over_native"] = compiled.seconds / native.seconds;
    state.counters["parsed_over_native"] = parsed.seconds / native.seconds;
    state.counters["peak_MiB"] = std::max({parsed.peak, compiled.peak, native.peak});
}
BENCHMARK(BM_FirmYearThroughTheCalculationProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
