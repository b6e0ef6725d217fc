// Speed of the legacy interpreter on fixed CMD workloads, in this process and as whole processes
// of the workload runner with --file PATH [--dir FOLDER] (the folder of its tables and called
// programs); this program runs one the same way when given --file.

#include "bench/bench_process.h"
#include "bench/interpreter/zuv_workload_run.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace zuv;
using bench::BenchRuntime;
using bench::FolderRun;
using bench::peakRssKb;
using bench::readText;
using bench::runToEnd;

namespace {

// Freed heap goes back to the system first, or the peak of a later run would start at the
// resident size an earlier one left behind.
void resetPeakRss()
{
    bench::releaseFreedMemory();
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void runLoop(benchmark::State& state, const QString& program, std::int64_t iterationsPerRun)
{
    resetPeakRss();
    BenchRuntime b;
    b.rt.context().setPublic(QStringLiteral("N"), ZuvValue(static_cast<long long>(iterationsPerRun)));
    const std::int64_t stepsBefore = b.rt.stepCount;
    const std::int64_t exprsBefore = b.rt.expressionCount;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rt.run(QStringLiteral("BENCH.CMD"), {}, program));
    state.SetItemsProcessed(state.iterations() * iterationsPerRun);
    state.counters["statements_per_run"] = static_cast<double>(b.rt.stepCount - stepsBefore) / static_cast<double>(state.iterations());
    state.counters["expressions_per_run"] = static_cast<double>(b.rt.expressionCount - exprsBefore) / static_cast<double>(state.iterations());
    state.counters["peak_rss_kb"] = static_cast<double>(peakRssKb());
}

void BM_ForIntegerSum(benchmark::State& state)
{
    runLoop(state, QStringLiteral("s := 0\nFOR i := 1 TO N\n  s := s + i\nNEXT\nRETURN s"), 1000000);
}
BENCHMARK(BM_ForIntegerSum)->Unit(benchmark::kMillisecond);

void BM_ForDecimalSum(benchmark::State& state)
{
    runLoop(state, QStringLiteral("s := 0\nFOR i := 1 TO N\n  s := s + 0.01\nNEXT\nRETURN s"), 1000000);
}
BENCHMARK(BM_ForDecimalSum)->Unit(benchmark::kMillisecond);

void BM_StringFunctions(benchmark::State& state)
{
    runLoop(state,
            QStringLiteral("FOR i := 1 TO N\n  s := PADR(ALLTRIM(STR(i)), 10) + SUBSTR(\"abcdef\", 2, 3)\nNEXT\nRETURN s"),
            200000);
}
BENCHMARK(BM_StringFunctions)->Unit(benchmark::kMillisecond);

void BM_ArrayFillAndScan(benchmark::State& state)
{
    // One item is one element written and read back.
    runLoop(state,
            QStringLiteral("a := ARRAY(10000)\ns := 0\nFOR r := 1 TO N / 10000\n"
                           "  FOR i := 1 TO 10000\n    a[i] := i\n  NEXT\n"
                           "  FOR i := 1 TO 10000\n    s := s + a[i]\n  NEXT\nNEXT\nRETURN s"),
            200000);
}
BENCHMARK(BM_ArrayFillAndScan)->Unit(benchmark::kMillisecond);

void BM_UserFunctionCalls(benchmark::State& state)
{
    runLoop(state,
            QStringLiteral("s := 0\nFOR i := 1 TO N\n  s := ADD1(s)\nNEXT\nRETURN s\n"
                           "FUNCTION ADD1(x)\nRETURN x + 1"),
            200000);
}
BENCHMARK(BM_UserFunctionCalls)->Unit(benchmark::kMillisecond);

void BM_DoCaseChain(benchmark::State& state)
{
    runLoop(state,
            QStringLiteral("s := 0\nFOR i := 1 TO N\n  k := i % 5\n  DO CASE\n  CASE k == 0\n    s := s + 1\n"
                           "  CASE k == 1\n    s := s + 2\n  CASE k == 2\n    s := s + 3\n  CASE k == 3\n    s := s + 4\n"
                           "  OTHERWISE\n    s := s + 5\n  ENDCASE\nNEXT\nRETURN s"),
            500000);
}
BENCHMARK(BM_DoCaseChain)->Unit(benchmark::kMillisecond);

QString bigProgram(int lines)
{
    QStringList text;
    text.reserve(lines);
    for (int i = 0; text.size() < lines; ++i) {
        text.append(QStringLiteral("* step %1").arg(i));
        text.append(QStringLiteral("nIznos%1 := ROUND(nKol * nCena * (1 + nPdv / 100), 2) // amount").arg(i % 50));
        text.append(QStringLiteral("IF nIznos%1 > 1000 .AND. !EMPTY(cNaziv)").arg(i % 50));
        text.append(QStringLiteral("  cRed := PADR(ALLTRIM(cNaziv), 30) + STR(nIznos%1, 12, 2) + ' din.'").arg(i % 50));
        text.append(QStringLiteral("ELSE"));
        text.append(QStringLiteral("  aRed := {'x', 1.5, {|a, b| a + b}, IIF(lOk, 'D', 'N')}"));
        text.append(QStringLiteral("ENDIF"));
        text.append(QStringLiteral("DO WHILE i < 10 .AND. ART->KOL >= 0 ;"));
        text.append(QStringLiteral("   .OR. nPom == 2"));
        text.append(QStringLiteral("  i++"));
        text.append(QStringLiteral("ENDDO"));
    }
    return text.mid(0, lines).join(QLatin1Char('\n'));
}

void BM_Parse5000Lines(benchmark::State& state)
{
    resetPeakRss();
    const QString text = bigProgram(5000);
    for (auto _ : state) {
        const QList<ZuvLine> lines = zuvLines(text);
        for (const ZuvLine& line : lines) {
            QString expr = line.text;
            for (const char* keyword : {"IF ", "DO WHILE ", "ELSE", "ENDIF", "ENDDO"}) {
                if (expr.startsWith(QLatin1String(keyword))) {
                    expr = expr.mid(static_cast<qsizetype>(std::strlen(keyword))).trimmed();
                    break;
                }
            }
            if (!expr.isEmpty())
                benchmark::DoNotOptimize(ZuvParser(expr).parse());
        }
    }
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["peak_rss_kb"] = static_cast<double>(peakRssKb());
}
BENCHMARK(BM_Parse5000Lines)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the measured workloads
//
// Each iteration runs its program as a whole run (runtime construction included) in a fresh
// temporary folder; a setup program (the ledger table of totals.cmd) runs untimed before it.
// peak_rss_kb is the process's VmHWM from /proc/self/status, reset before each timed run (the
// largest of the runs).

QString workloadText(const char* name)
{
    const std::optional<QString> text = readText(QStringLiteral(ZUV_WORKLOADS_DIR "/") + QString::fromUtf8(name));
    return text ? *text : QString();
}

// A fresh folder for one timed run, with the setup program (if any) run in it first.
struct WorkloadFolder
{
    WorkloadFolder(const char* setup, const QString& setupText)
    {
        if (setup)
            FolderRun(QDir(dir.path())).run(QString::fromUtf8(setup), setupText, failed);
    }
    QTemporaryDir dir;
    bool failed = false;
};

void runWorkload(benchmark::State& state, const QString& name, const QString& text, const char* setup = nullptr)
{
    if (text.isEmpty()) {
        state.SkipWithError("the workload program is missing");
        return;
    }
    const QString setupText = setup ? workloadText(setup) : QString();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WorkloadFolder folder(setup, setupText);
        QTemporaryDir& dir = folder.dir;
        bool& failed = folder.failed;
        resetPeakRss();
        state.ResumeTiming();
        QString shown = FolderRun(QDir(dir.path())).run(name, text, failed);
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        peak = std::max(peak, peakRssKb());
        if (failed) {
            // Skipped with the timer paused: the benchmark library refuses a timer resumed after a
            // skip (it aborts the whole program, and the run's failure is never shown).
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(shown));
            state.SkipWithError(qPrintable(shown));
            break;
        }
        state.ResumeTiming();
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

void BM_Workload(benchmark::State& state, const char* program, const char* setup)
{
    runWorkload(state, QString::fromUtf8(program), workloadText(program), setup);
}
BENCHMARK_CAPTURE(BM_Workload, loop, "loop.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, loop2, "loop2.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, dbf, "dbf.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, report, "report.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, arrsort, "arrsort.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, totals, "totals.cmd", "mkstavke.cmd")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, append, "append.cmd", nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Workload, export, "export.cmd", nullptr)->Unit(benchmark::kMillisecond);

void BM_Append100000(benchmark::State& state)
{
    runWorkload(state, QStringLiteral("APPEND100K.CMD"),
                QStringLiteral("s := ''\nFOR i := 1 TO 100000\n  s := s + 'abcdefghij'\nNEXT\nRETURN LEN(s)"));
}
BENCHMARK(BM_Append100000)->Unit(benchmark::kMillisecond);

// A walk in key order over the 100,000-record ledger of totals.cmd that replaces each record's
// amount: the order stays as it is, since the key does not read the amount.
void BM_KeyOrderWalkWithReplace(benchmark::State& state)
{
    runWorkload(state, QStringLiteral("REPLWALK.CMD"),
                QStringLiteral("n := 0\nDBF_OPEN 'stavke.dbf'\nDBF_INDEX 'KONTO'\nDBGOTOP()\nDO WHILE !EOF()\n"
                               "  DBF_REPL {'IZNOS', IZNOS + 1}\n  n := n + 1\n  DBSKIP()\nENDDO\nDBF_CLOSE\nRETURN n"),
                "mkstavke.cmd");
}
BENCHMARK(BM_KeyOrderWalkWithReplace)->Unit(benchmark::kMillisecond);

// Construction of a runtime with the standard libraries and an empty program run on it.
void BM_StartUp(benchmark::State& state)
{
    const QDir dir(QDir::tempPath());
    for (auto _ : state) {
        bool failed = false;
        benchmark::DoNotOptimize(FolderRun(dir).run(QStringLiteral("EMPTY.CMD"), QString(), failed));
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- whole processes
//
// A workload as a firm's machine runs one: the workload runner started with --file in a fresh
// folder (the setup program run there first, untimed), timed from its start to its end, loading of
// the libraries and the runtime's construction included. peak_rss_kb is the largest peak resident
// memory the started processes report of themselves (the rusage of a child would count this
// process's own memory, which the child starts from).

// The workload runner built beside this program (this program itself, run with --file, when it
// is not there): a host's run loads the interpreter's libraries, not the benchmark library.
QByteArray runnerPath()
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QFileInfo runner(self.dir().filePath(QStringLiteral("zuv_workload_runner")));
    return QFile::encodeName(runner.isExecutable() ? runner.filePath() : self.filePath());
}

// The program beside it that links only QtCore and makes its application object: how soon a Qt
// program can start on this machine, for the runner's start to be measured against.
QByteArray barePath()
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return QFile::encodeName(self.dir().filePath(QStringLiteral("zuv_qtcore_bare")));
}

// The runner run on the file in the folder to its end, what it prints going to `output`: whether
// it started and ended well.
bool runRunner(const QString& file, const QString& folder, const QString& output)
{
    static const QByteArray self = runnerPath();
    const QByteArray fileArg = QFile::encodeName(file);
    const QByteArray folderArg = QFile::encodeName(folder);
    char fileOption[] = "--file";
    char folderOption[] = "--dir";
    char* const argv[] = {const_cast<char*>(self.constData()), fileOption, const_cast<char*>(fileArg.constData()),
                          folderOption, const_cast<char*>(folderArg.constData()), nullptr};
    return runToEnd(argv, output);
}

// The peak resident memory in KiB that a run of the runner printed to `output`, or nothing when
// it printed none.
std::optional<long> printedPeak(const QString& output)
{
    const std::optional<QString> printed = readText(output);
    static const QRegularExpression peak(QStringLiteral("vršna memorija: (\\d+) KiB"));
    const QRegularExpressionMatch m = peak.match(printed.value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLong();
}

// The peak resident memory in KiB of the runner run on the file in the folder, or nothing when
// it could not be started or failed. What it prints goes to `output`.
std::optional<long> runWholeProcess(const QString& file, const QString& folder, const QString& output)
{
    if (!runRunner(file, folder, output))
        return std::nullopt;
    return printedPeak(output);
}

// program null: an empty program.
void BM_WholeProcess(benchmark::State& state, const char* program, const char* setup)
{
    const QString name = program ? QString::fromUtf8(program) : QStringLiteral("empty.cmd");
    const QString text = program ? workloadText(program) : QString();
    if (program && text.isEmpty()) {
        state.SkipWithError("the workload program is missing");
        return;
    }
    const QString setupText = setup ? workloadText(setup) : QString();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WorkloadFolder folder(setup, setupText);
        QTemporaryDir& dir = folder.dir;
        bool failed = folder.failed;
        QFile file(dir.filePath(name));
        failed = failed || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size();
        file.close();
        state.ResumeTiming();
        const std::optional<long> childPeak
            = failed ? std::nullopt : runWholeProcess(file.fileName(), dir.path(), dir.filePath(QStringLiteral("output.txt")));
        state.PauseTiming();
        if (!childPeak) {
            // Skipped with the timer paused, as runWorkload skips.
            state.SkipWithError("the workload's process failed");
            break;
        }
        peak = std::max(peak, *childPeak);
        state.ResumeTiming();
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
    // A whole export's time (20,000 records written, read back into one text); its target is the
    // ratio beside the same export in a Qt Core program (BM_WholeProcessBesideQtCore/export).
    if (program && std::strcmp(program, "export.cmd") == 0)
        state.counters["process_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_WholeProcess, empty, nullptr, nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeProcess, export, "export.cmd", nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeProcess, report, "report.cmd", nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeProcess, arrsort, "arrsort.cmd", nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeProcess, dbf, "dbf.cmd", nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WholeProcess, totals, "totals.cmd", "mkstavke.cmd")->Unit(benchmark::kMillisecond)->UseRealTime();

// The runner's median time (runner_ms) and the other program's beside it, and the ratio of the
// two beside the most it may be (RATIO_max, bench/check_targets.awk).
void besideCounters(benchmark::State& state, const bench::SideBySide& times, const std::string& other,
                    const std::string& ratio, double most)
{
    state.counters[other] = bench::medianOf(times.bare);
    state.counters["runner_ms"] = bench::medianOf(times.ours);
    state.counters[ratio] = times.ratio();
    state.counters[ratio + "_max"] = most;
}

// The peer: a compiled runtime of the legacy language, built outside the project, whose command
// line ZUV_BENCH_PEER gives as beside_peer.py's --peer does ({program} the workload's path, {dir}
// its folder, where it runs). Nothing when it is not given or its program is not found.
std::optional<QStringList> peerCommand()
{
    QStringList parts = QProcess::splitCommand(qEnvironmentVariable("ZUV_BENCH_PEER"));
    if (parts.isEmpty())
        return std::nullopt;
    const QString found = parts[0].contains(u'/') ? parts[0] : QStandardPaths::findExecutable(parts[0]);
    if (found.isEmpty() || !QFileInfo(found).isExecutable())
        return std::nullopt;
    parts[0] = QFileInfo(found).absoluteFilePath();
    return parts;
}

// The one-minute load average as /proc/loadavg gives it: the figures beside the peer are taken
// at a load and given with it.
double loadAverage()
{
    const std::optional<QString> text = readText(QStringLiteral("/proc/loadavg"));
    return text ? text->section(u' ', 0, 0).toDouble() : 0.0;
}

// One whole run of a workload, in a fresh folder of its own, by the runner or by the peer: its
// wall milliseconds, or nothing when it failed.
std::optional<double> runBesidePeer(const QString& name, const QString& text, const QStringList* peer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
        return std::nullopt;
    file.close();
    std::vector<QByteArray> arguments;
    if (peer) {
        for (QString part : *peer)
            arguments.push_back(QFile::encodeName(part.replace(QStringLiteral("{program}"), path).replace(QStringLiteral("{dir}"), dir.path())));
    } else {
        arguments = {runnerPath(), "--file", QFile::encodeName(path), "--dir", QFile::encodeName(dir.path())};
    }
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    bench::pauseBeforeStart();
    QElapsedTimer clock;
    clock.start();
    if (!runToEnd(argv.data(), dir.filePath(QStringLiteral("output.txt")), dir.path()))
        return std::nullopt;
    return double(clock.nsecsElapsed()) / 1e6;
}

// The workload run as whole processes by the runner and by the other program in turn, which one
// first alternating, each in a fresh folder with a pause before every start; `failure` is what the
// benchmark is skipped with when one of them fails.
bench::SideBySide runInTurns(benchmark::State& state, const QString& name, const QString& text,
                             const QStringList& other, const char* failure)
{
    // One untimed start of each fills the caches as a user's earlier runs would have.
    bool failed = !runBesidePeer(name, text, nullptr) || !runBesidePeer(name, text, &other);
    bench::SideBySide times;
    for (auto _ : state) {
        const bool otherFirst = times.bareFirst();
        for (int turn = 0; turn < 2 && !failed; ++turn) {
            const bool ours = (turn == 0) != otherFirst;
            const std::optional<double> ms = runBesidePeer(name, text, ours ? nullptr : &other);
            failed = !ms;
            (ours ? times.ours : times.bare).push_back(ms.value_or(0.0));
        }
        if (failed) {
            state.SkipWithError(failure);
            break;
        }
    }
    return times;
}

// A workload run as a whole process by the runner and by the peer in turn, which one first
// alternating, each in a fresh folder with a pause before every start, as beside_peer.py runs them:
// peer_ratio is the median of the runner's wall times over the median of the peer's, at most 0.5
// (a workload in at most half the compiled runtime's time), load the one-minute load average at
// the end. Without a peer (ZUV_BENCH_PEER) it is skipped, saying so.
void BM_BesidePeer(benchmark::State& state, const char* program)
{
    static const std::optional<QStringList> peer = peerCommand();
    if (!peer) {
        state.SkipWithError("no peer: ZUV_BENCH_PEER names the compiled runtime's command line ({program}, {dir})");
        return;
    }
    const QString name = QString::fromUtf8(program);
    const QString text = workloadText(program);
    if (text.isEmpty()) {
        state.SkipWithError("the workload program is missing");
        return;
    }
    const bench::SideBySide times = runInTurns(state, name, text, *peer, "the runner or the peer failed");
    besideCounters(state, times, "peer_ms", "peer_ratio", 0.5);
    state.counters["load"] = loadAverage();
}
// Fifteen rounds, as beside_peer.py's: the pauses make a count chosen by time far too long.
BENCHMARK_CAPTURE(BM_BesidePeer, report, "report.cmd")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK_CAPTURE(BM_BesidePeer, export, "export.cmd")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK_CAPTURE(BM_BesidePeer, mkstavke, "mkstavke.cmd")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK_CAPTURE(BM_BesidePeer, dbf, "dbf.cmd")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// The runner's start beside the QtCore-only program's (which links QtCore alone, not even the
// process allocator), the two started in turn in one run (so a busy machine slows both alike) with a
// pause before each: the runner on a program of `text`, each time in a fresh folder.
// start_ratio is the median of the runner's times over the median of the bare program's; its
// target is 1.15 at most.
void BM_StartBesideQtCore(benchmark::State& state, const char* text)
{
    static const QByteArray bare = barePath();
    if (!QFileInfo(QFile::decodeName(bare)).isExecutable()) {
        state.SkipWithError("the QtCore-only program is missing");
        return;
    }
    bench::SideBySide times;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("start.cmd")));
        const QByteArray program(text);
        bool failed = !file.open(QIODevice::WriteOnly) || file.write(program) != program.size();
        file.close();
        const QString output = dir.filePath(QStringLiteral("output.txt"));
        char* const bareArgv[] = {const_cast<char*>(bare.constData()), nullptr};
        const auto startBare = [&] {
            bench::pauseBeforeStart();
            QElapsedTimer clock;
            clock.start();
            failed = failed || !runToEnd(bareArgv, output);
            times.bare.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        const bool bareFirst = times.bareFirst();
        if (bareFirst)
            startBare();
        bench::pauseBeforeStart();
        state.ResumeTiming();
        // Timed as the bare program is, from its start to its end; what it printed is read after.
        QElapsedTimer clock;
        clock.start();
        failed = failed || !runRunner(file.fileName(), dir.path(), output);
        times.ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        failed = failed || !printedPeak(output);
        if (!bareFirst) {
            state.PauseTiming();
            startBare();
            state.ResumeTiming();
        }
        if (failed) {
            state.SkipWithError("a started process failed");
            break;
        }
    }
    besideCounters(state, times, "qtcore_only_ms", "start_ratio", 1.15);
}
// A fixed number of rounds: the pauses before the starts are not timed, so a count chosen by the
// timed part would make the benchmark run for minutes.
BENCHMARK_CAPTURE(BM_StartBesideQtCore, empty, "")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_CAPTURE(BM_StartBesideQtCore, two_lines, "x := 1\ny := x + 1\n")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// The runner's whole export (export.cmd) beside the same export written with Qt Core alone
// (zuv_export_bare: the same records in the same table layout, read back into the same text), run
// as runInTurns runs them: export_ratio is the median of the runner's wall times over the median of
// the Qt Core program's, at most 3 (the 30 ms a whole export was once to take, over the Qt Core
// program's 9-10 ms on this machine at rest).
void BM_WholeProcessBesideQtCore(benchmark::State& state, const char* program, const char* bareProgram)
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QString bare = self.dir().filePath(QString::fromUtf8(bareProgram));
    const QString text = workloadText(program);
    if (!QFileInfo(bare).isExecutable() || text.isEmpty()) {
        state.SkipWithError("the Qt Core program or the workload program is missing");
        return;
    }
    const bench::SideBySide times
        = runInTurns(state, QString::fromUtf8(program), text, {bare}, "the runner or the Qt Core program failed");
    besideCounters(state, times, "qtcore_export_ms", "export_ratio", 3.0);
    state.counters["load"] = loadAverage();
}
BENCHMARK_CAPTURE(BM_WholeProcessBesideQtCore, export, "export.cmd", "zuv_export_bare")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    if (const auto option = bench::fileOption(argc, argv))
        return bench::runFile(option->first, option->second);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
