// zuv_web's start to its first window beside a bare Qt widget program's that shows the same, on an
// Xvfb of the benchmark's own: whole processes started in turn, a pause before each (so that no
// start absorbs what the process before it left), each timed from its start to the line it prints
// on its first paint (ZUV_FIRST_FRAME_PROBE). The bare program (zuv_qtwidgets_bare) shows a window
// of the first window's size with the same kinds of widgets and texts; first_window_ratio is the
// median of zuv_web's times over its, at most 1.2. The same program with an empty window is timed
// in the same rounds (empty_qt_ms) to show what drawing the texts and widgets costs by itself.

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
    const QByteArray emptyFlag = "--empty";
    bool failed = !bench::msToFirstLine({bare}, environment) || !bench::msToFirstLine({zuvWeb}, environment)
        || !bench::msToFirstLine({bare, emptyFlag}, environment);
    bench::SideBySide times;
    std::vector<double> empty;
    const auto startBare = [&](std::vector<QByteArray> argv, std::vector<double>& into) {
        bench::pauseBeforeStart();
        const auto run = bench::msToFirstLine(argv, environment);
        failed = failed || !run;
        into.push_back(run ? run->first : 0.0);
    };
    for (auto _ : state) {
        state.PauseTiming();
        // The three take turns at going first, second and last.
        const size_t round = times.ours.size() % 3;
        if (round == 0) {
            startBare({bare}, times.bare);
            startBare({bare, emptyFlag}, empty);
        } else if (round == 1) {
            startBare({bare, emptyFlag}, empty);
        }
        bench::pauseBeforeStart();
        state.ResumeTiming();
        const auto run = bench::msToFirstLine({zuvWeb}, environment);
        state.PauseTiming();
        failed = failed || !run || !run->second.startsWith("zuv-first-frame ");
        times.ours.push_back(run ? run->first : 0.0);
        if (round == 1) {
            startBare({bare}, times.bare);
        } else if (round == 2) {
            startBare({bare}, times.bare);
            startBare({bare, emptyFlag}, empty);
        }
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("a started process showed no window or failed");
            break;
        }
    }
    state.counters["bare_qt_ms"] = bench::medianOf(times.bare);
    state.counters["empty_qt_ms"] = bench::medianOf(empty);
    state.counters["zuv_web_ms"] = bench::medianOf(times.ours);
    state.counters["first_window_ratio"] = times.ratio();
    state.counters["first_window_ratio_max"] = 1.2;
}
BENCHMARK(BM_FirstWindowBesideBareQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

BENCHMARK_MAIN();
