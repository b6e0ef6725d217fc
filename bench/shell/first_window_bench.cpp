// zuv_web's start to its first window beside a bare Qt widget program's, on an Xvfb of the
// benchmark's own: whole processes started in turn, a pause before each (so that neither start
// absorbs what the process before it left), each timed from its start to the line it prints
// on its first paint (ZUV_FIRST_FRAME_PROBE). first_window_ratio is the median of zuv_web's times
// over the bare program's; its target is 1.5 at most.

#include "bench/bench_process.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

QByteArray besideThisProgram(const QString& relative)
{
    const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return QFile::encodeName(QFileInfo(self.dir().filePath(relative)).absoluteFilePath());
}

void BM_FirstWindowBesideBareQt(benchmark::State& state)
{
    static const QByteArray zuvWeb = besideThisProgram(QStringLiteral("../../host/zuv_web"));
    static const QByteArray bare = besideThisProgram(QStringLiteral("zuv_qtwidgets_bare"));
    if (!QFileInfo(QFile::decodeName(zuvWeb)).isExecutable() || !QFileInfo(QFile::decodeName(bare)).isExecutable()) {
        state.SkipWithError("zuv_web or the bare widget program is not built");
        return;
    }
    const bench::OwnXvfb xvfb;
    if (xvfb.display().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    // One home for every start, as a user's: the first start of each (untimed) fills its caches.
    QTemporaryDir home;
    std::vector<std::pair<QByteArray, QByteArray>> environment{
        {"QT_QPA_PLATFORM", "xcb"},
        {"DISPLAY", xvfb.display()},
        {"ZUV_FIRST_FRAME_PROBE", "1"},
        {"ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:9"},
    };
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"})
        environment.emplace_back(name, QFile::encodeName(home.path() + u'/' + QString::fromLatin1(name).toLower()));
    bool failed = !bench::msToFirstLine({bare}, environment) || !bench::msToFirstLine({zuvWeb}, environment);
    bench::SideBySide times;
    for (auto _ : state) {
        const auto startBare = [&] {
            bench::pauseBeforeStart();
            const auto run = bench::msToFirstLine({bare}, environment);
            failed = failed || !run;
            times.bare.push_back(run ? run->first : 0.0);
        };
        state.PauseTiming();
        const bool bareFirst = times.bareFirst();
        if (bareFirst)
            startBare();
        bench::pauseBeforeStart();
        state.ResumeTiming();
        const auto run = bench::msToFirstLine({zuvWeb}, environment);
        state.PauseTiming();
        failed = failed || !run || !run->second.startsWith("zuv-first-frame ");
        times.ours.push_back(run ? run->first : 0.0);
        if (!bareFirst)
            startBare();
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("a started process showed no window or failed");
            break;
        }
    }
    state.counters["bare_qt_ms"] = bench::medianOf(times.bare);
    state.counters["zuv_web_ms"] = bench::medianOf(times.ours);
    state.counters["first_window_ratio"] = times.ratio();
    state.counters["first_window_ratio_max"] = 1.5;
}
BENCHMARK(BM_FirstWindowBesideBareQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

BENCHMARK_MAIN();
