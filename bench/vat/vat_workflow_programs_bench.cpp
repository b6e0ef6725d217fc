// The recapitulation's compiled workflow programs against their interpretation, called by RUNCMD
// (or as the function X2CCC) from an interpreted loop in one recapitulation run: calls a second
// on each path, net of the loop itself, and the ratio. PDV_PRDE.CMD is measured when its source
// is in vat/legacy/workflow (the aim: at least 500,000 native calls a second, 4 times the
// interpreted rate); until then X2CCC, PDV_PRX.CMD and PDV_PRSM.CMD stand for the small programs.
// ZUV_WORKFLOW_CALLS sets the calls (20,000), ZUV_WORKFLOW_ONLY one program's row, ZUV_WORKFLOW_RUNS
// how many runs of each loop the fastest is taken of (3: the machine is shared).

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zuv;

namespace {

struct Measured
{
    double seconds = 0;
    QString failure;
    std::int64_t compiledCalls = 0;
};

// `times` passes of a loop whose body is `body` (empty: the loop alone), in a fresh run.
Measured once(const QString& setup, const QString& body, int times, bool compiled)
{
    pdv_workflow_test::Firm firm;
    for (auto it = pdvWorkflowPrograms().constBegin(); it != pdvWorkflowPrograms().constEnd(); ++it)
        firm.programs->files.insert(it.key(), it.value());
    firm.programs->files.insert(QStringLiteral("PDV_PRDE.CMD"), pdvWorkflowPrograms().value(QStringLiteral("PDV_PRDE.CMD"),
                                                                                            QString::fromLatin1(kPdvPrdeStandIn)));
    firm.programs->files.insert(QStringLiteral("T_BENCH.CMD"), setup + QStringLiteral("\nFOR __I := 1 TO %1\n%2\nNEXT\nRETURN .T.\n")
                                                                          .arg(times)
                                                                          .arg(body.isEmpty() ? QStringLiteral("__R := __I") : body));
    PdvWorkflowSetup s = firm.setup();
    s.compiledWorkflow = compiled;
    PdvWorkflowRuntime run(std::move(s));
    run.initialize();
    Measured m;
    QElapsedTimer clock;
    clock.start();
    try {
        run.command(QStringLiteral("T_BENCH.CMD"));
    } catch (const ZuvError& e) {
        m.failure = e.message();
    }
    m.seconds = clock.nsecsElapsed() / 1e9;
    m.compiledCalls = run.compiledWorkflowCalls();
    run.dispose();
    return m;
}

// The fastest of `runs` such runs.
Measured loop(const QString& setup, const QString& body, int times, bool compiled, int runs)
{
    Measured best = once(setup, body, times, compiled);
    for (int i = 1; i < runs && best.failure.isEmpty(); ++i) {
        Measured m = once(setup, body, times, compiled);
        if (!m.failure.isEmpty() || m.seconds < best.seconds)
            best = std::move(m);
    }
    return best;
}

struct Program
{
    const char* name;
    const char* setup;
    const char* call;
};

const Program kPrograms[] = {
    {"PDV_PRDE.CMD", "", "__R := RUNCMD('PDV_PRDE.CMD', 'A-1  ', 'A-1')"},
    // Six statements, about as many as PDV_PRDE.CMD has.
    {"X2CCC 12.5", "", "__R := X2CCC(12.5)"},
    {"X2CCC", "", "__R := X2CCC({1, 'a'}, .F.)"},
    {"PDV_PRX.CMD", "__PO := {{'3.2', {100, 20, 0, 0, 0, 0, 0, 0, 0}, .F.}}", "__R := RUNCMD('PDV_PRX.CMD', '3.2:1-3.2:2', __PO, {}, '')"},
    {"PDV_PRSM.CMD", "__M := {{'m', 'id', '8', '', '', {5}, {.T.}}}", "__R := RUNCMD('PDV_PRSM.CMD', __M, '8', 1)"},
};

void BM_WorkflowProgramsByRuncmd(benchmark::State& state)
{
    const int times = qEnvironmentVariableIsSet("ZUV_WORKFLOW_CALLS") ? qEnvironmentVariableIntValue("ZUV_WORKFLOW_CALLS") : 20000;
    const int runs = std::max(1, qEnvironmentVariableIsSet("ZUV_WORKFLOW_RUNS") ? qEnvironmentVariableIntValue("ZUV_WORKFLOW_RUNS") : 3);
    for (auto _ : state) {
        const bool prdeShipped = !pdvWorkflowProgramText(QStringLiteral("PDV_PRDE.CMD")).isEmpty();
        if (!prdeShipped)
            std::printf("PDV_PRDE.CMD is not in vat/legacy/workflow yet: its stand-in runs interpreted on both paths\n");
        const QString only = qEnvironmentVariable("ZUV_WORKFLOW_ONLY");
        for (const Program& p : kPrograms) {
            if (!only.isEmpty() && only != QLatin1String(p.name))
                continue;
            const QString setup = QString::fromLatin1(p.setup);
            const Measured emptyLoop = loop(setup, QString(), times, true, runs);
            const Measured interpreted = loop(setup, QString::fromLatin1(p.call), times, false, runs);
            const Measured native = loop(setup, QString::fromLatin1(p.call), times, true, runs);
            if (!interpreted.failure.isEmpty() || !native.failure.isEmpty()) {
                state.SkipWithError((QString::fromLatin1(p.name) + QStringLiteral(": ") + interpreted.failure + native.failure).toUtf8().constData());
                return;
            }
            const double interpretedNet = std::max(1e-9, interpreted.seconds - emptyLoop.seconds);
            const double nativeNet = std::max(1e-9, native.seconds - emptyLoop.seconds);
            std::printf("%-13s %d calls: interpreted %8.0f calls/s, native %8.0f calls/s (%lld compiled), ratio %5.2f; "
                        "with the loop %.3f s / %.3f s\n",
                        p.name, times, times / interpretedNet, times / nativeNet, static_cast<long long>(native.compiledCalls),
                        interpretedNet / nativeNet, interpreted.seconds, native.seconds);
            if (QLatin1String(p.name) == QLatin1String("PDV_PRDE.CMD"))
                std::printf("PDV_PRDE.CMD  aim: native at least 500,000 calls/s (%s) and 4 times the interpreted rate (%s)\n",
                            times / nativeNet >= 500000 ? "met" : "not met", interpretedNet / nativeNet >= 4 ? "met" : "not met");
            state.counters[std::string(p.name) + "_native_per_s"] = times / nativeNet;
            state.counters[std::string(p.name) + "_ratio"] = interpretedNet / nativeNet;
        }
    }
}

} // namespace

BENCHMARK(BM_WorkflowProgramsByRuncmd)->Unit(benchmark::kMillisecond)->Iterations(1);
